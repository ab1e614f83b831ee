# The desktop program: wxWidgets 3.2 + wxWebView (WebKitGTK 4.0 on Linux).
find_package(wxWidgets REQUIRED COMPONENTS webview core base)

# Compile settings of wx for one target, without wx's global include file.
function(brimor_use_wx target)
  target_include_directories(${target} PRIVATE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${target} PRIVATE ${wxWidgets_DEFINITIONS}
    $<$<CONFIG:Debug>:${wxWidgets_DEFINITIONS_DEBUG}>)
  target_compile_options(${target} PRIVATE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${target} PRIVATE ${wxWidgets_LIBRARIES})
  if(BRIMOR_SANITIZE AND NOT WIN32)
    # A program exports the inline library functions the shared libraries it loads also define,
    # and those libraries then call the program's sanitized copies. WebKit's JavaScript engine is
    # built without RTTI, so the undefined-behaviour check of the dynamic type fails on its objects
    # (releasing one of its shared pointers). Exporting nothing leaves each library its own copy.
    target_link_options(${target} PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/sanitized-program.map)
  endif()
endfunction()

# The web-view engine has one file per engine (engine_*.cpp): WebKitGTK's own API on Linux;
# elsewhere, until the engine has a file of its own, wx's common interface.
set(desktop_dir ${CMAKE_SOURCE_DIR}/src/shell/desktop)
file(GLOB desktop_srcs CONFIGURE_DEPENDS ${desktop_dir}/*.cpp)
list(FILTER desktop_srcs EXCLUDE REGEX "/engine_[^/]*\\.cpp$")
if(NOT BRIMOR_BENCH_STAGES)
  list(REMOVE_ITEM desktop_srcs ${desktop_dir}/stage_marks.cpp)
endif()
if(WIN32)
  list(APPEND desktop_srcs ${desktop_dir}/engine_wx.cpp)
else()
  pkg_check_modules(WEBKIT2GTK REQUIRED IMPORTED_TARGET webkit2gtk-4.0)
  list(APPEND desktop_srcs ${desktop_dir}/engine_webkitgtk.cpp)
endif()
# The engine test's probe (tests/shell) builds the same web view from these, less the program itself.
set(BRIMOR_DESKTOP_VIEW_SRCS ${desktop_srcs})
list(FILTER BRIMOR_DESKTOP_VIEW_SRCS EXCLUDE REGEX "/(main|desktop_shell|stage_marks)\\.cpp$")
add_executable(zelvane-brimor ${desktop_srcs})
target_link_libraries(zelvane-brimor PRIVATE brimor_base brimor_lib brimor_log brimor_os brimor_shell)
brimor_graph_node(desktop shell/desktop base lib log os shell)
brimor_use_wx(zelvane-brimor)
if(BRIMOR_BENCH_STAGES)
  target_compile_definitions(zelvane-brimor PRIVATE BRIMOR_BENCH_STAGES=1)
endif()
if(WIN32)
  # A GUI program (no console) with its icons, version block and manifest.
  set_target_properties(zelvane-brimor PROPERTIES WIN32_EXECUTABLE ON)
  target_sources(zelvane-brimor PRIVATE ${BRIMOR_WINDOWS_RC})
else()
  target_link_libraries(zelvane-brimor PRIVATE PkgConfig::WEBKIT2GTK)
endif()
