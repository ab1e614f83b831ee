# The page's build output (ui/dist) compiled into the program as a Brotli-compressed asset table,
# with the shell's channel code that needs no GUI toolkit (the module `shell`). The desktop
# program and the test host both link brimor_shell.
set(BRIMOR_UI_DIST ${CMAKE_SOURCE_DIR}/ui/dist)
set(asset_gen_args)
if(EXISTS ${BRIMOR_UI_DIST}/index.html)
  file(GLOB_RECURSE ui_dist_files CONFIGURE_DEPENDS ${BRIMOR_UI_DIST}/*)
  list(APPEND asset_gen_args --dist ${BRIMOR_UI_DIST})
elseif(BRIMOR_BUILD_SHELL)
  message(FATAL_ERROR
    "The page is not built: ${BRIMOR_UI_DIST}/index.html is missing.\n"
    "Run `npm ci && npm run build` in ui/ first (scripts/run and scripts/test do this).")
else()
  # Without the desktop program only the test host's serve mode needs the page; module builds
  # go on with an empty table.
  message(WARNING "ui/dist is missing: the test host serves no page (run `npm run build` in ui/)")
  set(ui_dist_files)
endif()

add_executable(brimor_asset_gen src/shell/asset_gen/asset_gen.cpp)
target_link_libraries(brimor_asset_gen PRIVATE PkgConfig::BROTLI)
brimor_graph_node(asset_gen shell/asset_gen)

set(asset_scripts ${CMAKE_SOURCE_DIR}/src/shell/bridge.js ${CMAKE_SOURCE_DIR}/src/shell/link_handlers.js)
set(asset_cpp ${CMAKE_BINARY_DIR}/generated/brimor_assets.cpp)
add_custom_command(
  OUTPUT ${asset_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND brimor_asset_gen ${asset_cpp} ${asset_gen_args}
          --text kBridgeScript=${CMAKE_SOURCE_DIR}/src/shell/bridge.js
          --text kLinkHandlersScript=${CMAKE_SOURCE_DIR}/src/shell/link_handlers.js
  DEPENDS brimor_asset_gen ${ui_dist_files} ${asset_scripts}
  COMMENT "Embedding the page's build output"
  VERBATIM)

brimor_module(shell DEPS base json lib net os EXTRA ${asset_cpp})
if(BRIMOR_DEV_SERVER)
  target_compile_definitions(brimor_shell PRIVATE BRIMOR_DEV_SERVER=1)
endif()
