# What the Windows cross build adds to the common module and test definitions: the system
# libraries the Win32 layer calls, and the asset-table generator built for the build machine
# (a generator run under Wine would tie the build to it). Included after the modules.

# Known folders and COM (shell32, ole32), Winsock (ws2_32).
target_link_libraries(brimor_os PUBLIC shell32 ole32 ws2_32)

include(cmake/windows-resources.cmake)

# The generator as a host program: its own small project, built with the machine's compiler.
include(ExternalProject)
set(BRIMOR_HOST_TOOLS ${CMAKE_BINARY_DIR}/host-tools)
ExternalProject_Add(brimor_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/host-tools
  BINARY_DIR ${BRIMOR_HOST_TOOLS}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBRIMOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}
             -DCMAKE_C_COMPILER=cc -DCMAKE_CXX_COMPILER=c++
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${BRIMOR_HOST_TOOLS}/brimor_asset_gen)
add_executable(brimor_asset_gen IMPORTED GLOBAL)
set_target_properties(brimor_asset_gen PROPERTIES IMPORTED_LOCATION ${BRIMOR_HOST_TOOLS}/brimor_asset_gen)
add_dependencies(brimor_asset_gen brimor_host_tools)
