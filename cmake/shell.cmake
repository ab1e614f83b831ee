# The desktop program: wxWidgets 3.2 + wxWebView (WebKitGTK 4.0 on Linux).
find_package(wxWidgets REQUIRED COMPONENTS webview core base)
pkg_check_modules(WEBKIT2GTK REQUIRED IMPORTED_TARGET webkit2gtk-4.0)

# Compile settings of wx for one target, without wx's global include file.
function(brimor_use_wx target)
  target_include_directories(${target} PRIVATE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${target} PRIVATE ${wxWidgets_DEFINITIONS}
    $<$<CONFIG:Debug>:${wxWidgets_DEFINITIONS_DEBUG}>)
  target_compile_options(${target} PRIVATE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(${target} PRIVATE ${wxWidgets_LIBRARIES} PkgConfig::WEBKIT2GTK)
endfunction()

file(GLOB desktop_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/desktop/*.cpp)
add_executable(zelvane-brimor ${desktop_srcs})
target_link_libraries(zelvane-brimor PRIVATE brimor_shellcore)
brimor_use_wx(zelvane-brimor)
if(WIN32)
  set_target_properties(zelvane-brimor PROPERTIES WIN32_EXECUTABLE ON)
endif()
