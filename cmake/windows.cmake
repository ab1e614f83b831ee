# The Windows cross build's targets below the window: the lower modules (os, json, net) and
# their tests, which CTest runs under Wine (CMAKE_CROSSCOMPILING_EMULATOR). Included by the
# top-level CMakeLists.txt after those modules are defined.
if(BRIMOR_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)

  file(GLOB support_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  add_library(brimor_testsupport STATIC ${support_srcs})
  target_include_directories(brimor_testsupport PUBLIC ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(brimor_testsupport PUBLIC brimor_os brimor_log GTest::gtest ws2_32)
  target_compile_options(brimor_testsupport PUBLIC -Wno-missing-field-initializers)
  target_compile_definitions(brimor_testsupport PUBLIC
    BRIMOR_TESTHOST="brimor-testhost.exe"  # the test host is not part of this build yet
    BRIMOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

  function(brimor_test_dir)
    cmake_parse_arguments(T "HOST" "" "DEPS" ${ARGN})
    get_filename_component(tname ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(test_${tname} ${tsrcs})
    target_link_libraries(test_${tname} PRIVATE ${T_DEPS} brimor_testsupport GTest::gtest_main)
    # Discovery runs each program once under Wine; a cold Wine prefix takes a while to start.
    gtest_discover_tests(test_${tname} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  endfunction()

  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/helpers ${CMAKE_BINARY_DIR}/tests/helpers)
  foreach(dir os json net)
    add_subdirectory(${CMAKE_SOURCE_DIR}/tests/${dir} ${CMAKE_BINARY_DIR}/tests/${dir})
  endforeach()
endif()

# Known folders and COM (shell32, ole32), Winsock.
target_link_libraries(brimor_os PUBLIC shell32 ole32 ws2_32)
