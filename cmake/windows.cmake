# The Windows build: ZNRP_EPSFPXML_20.dll, znfp.exe and the tests of the
# Windows platform backends, with the static libraries scripts/deps-windows
# cross-builds (see cmake/mingw-*.cmake).

find_package(pugixml CONFIG REQUIRED)
find_package(CURL CONFIG REQUIRED)
# The names the rest of the build links on every platform.
add_library(PkgConfig::PUGIXML INTERFACE IMPORTED)
target_link_libraries(PkgConfig::PUGIXML INTERFACE pugixml::pugixml)
add_library(PkgConfig::CURL INTERFACE IMPORTED)
target_link_libraries(PkgConfig::CURL INTERFACE CURL::libcurl)

# winspool.drv is delay-loaded: a host that never prints through the spooler
# does not load it (under wine, its load also brings the prefix's printers in
# line with CUPS, which would drop a test's private queue).
find_program(ZN_DLLTOOL ${ZN_MINGW_TRIPLET}-dlltool REQUIRED)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/winspool.def)
file(READ ${CMAKE_SOURCE_DIR}/cmake/winspool.def winspool_def)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  string(REGEX REPLACE "@[0-9]+" "" winspool_def "${winspool_def}")
endif()
file(WRITE ${CMAKE_BINARY_DIR}/winspool-delay.def "${winspool_def}")
execute_process(COMMAND ${ZN_DLLTOOL} --kill-at --input-def winspool-delay.def
                        --output-delaylib libwinspool-delay.a
                WORKING_DIRECTORY ${CMAKE_BINARY_DIR} COMMAND_ERROR_IS_FATAL ANY)
set(ZN_PLATFORM_LIBRARIES oleaut32 gdi32 ole32 user32 ws2_32 ${CMAKE_BINARY_DIR}/libwinspool-delay.a delayimp)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 ZN_BUILDING_LIBRARY)
# Self-contained programs and DLL: no mingw runtime DLLs beside them.
add_link_options(-static)

function(zn_windows_targets)
  # Exactly the 22 plain names, stdcall on 32-bit; the fixup binds each plain
  # name of the .def file to its decorated stdcall symbol.
  target_sources(ZNRP_EPSFPXML_20 PRIVATE ${CMAKE_SOURCE_DIR}/driver/ZNRP_EPSFPXML_20.def)
  target_link_options(ZNRP_EPSFPXML_20 PRIVATE $<$<STREQUAL:${CMAKE_SIZEOF_VOID_P},4>:-Wl,--enable-stdcall-fixup>)
  set_target_properties(ZNRP_EPSFPXML_20 PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

  zn_platform_sources(test_sources ${CMAKE_SOURCE_DIR}/tests/platform)
  list(FILTER test_sources EXCLUDE REGEX "(com_port_test|opos_control_test|fake_opos_control|print_spooler_test)_win\\.cpp$")
  add_executable(test_platform ${test_sources})
  target_compile_options(test_platform PRIVATE ${ZN_WARNINGS})
  target_include_directories(test_platform PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_platform PRIVATE znrp_core GTest::gtest GTest::gtest_main)
  gtest_discover_tests(test_platform DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

  # The serial port against a pseudo-terminal that socat links as the wine
  # prefix's COM9; one test at a time, since the port is held exclusively.
  add_executable(test_com_port ${CMAKE_SOURCE_DIR}/tests/platform/com_port_test_win.cpp)
  target_compile_options(test_com_port PRIVATE ${ZN_WARNINGS})
  target_include_directories(test_com_port PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_com_port PRIVATE znrp_core GTest::gtest GTest::gtest_main)
  set(serial_line ${CMAKE_SOURCE_DIR}/tests/platform/serial_line.sh)
  add_test(NAME serial_line_start COMMAND sh ${serial_line} start ${CMAKE_BINARY_DIR}/serial_line)
  add_test(NAME serial_line_stop COMMAND sh ${serial_line} stop ${CMAKE_BINARY_DIR}/serial_line)
  set_tests_properties(serial_line_start PROPERTIES FIXTURES_SETUP serial_line)
  set_tests_properties(serial_line_stop PROPERTIES FIXTURES_CLEANUP serial_line)
  gtest_discover_tests(test_com_port DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED serial_line RESOURCE_LOCK serial_line)

  # The OPOS control against a fake automation server: a DLL the tests
  # register as the control for the current user while they run, one test at
  # a time. Its COM entry points keep their plain names on 32-bit too.
  add_library(fake_opos_control SHARED ${CMAKE_SOURCE_DIR}/tests/platform/fake_opos_control_win.cpp)
  set_target_properties(fake_opos_control PROPERTIES PREFIX "")
  target_compile_options(fake_opos_control PRIVATE ${ZN_WARNINGS})
  target_link_options(fake_opos_control PRIVATE $<$<STREQUAL:${CMAKE_SIZEOF_VOID_P},4>:-Wl,--kill-at>)
  target_link_libraries(fake_opos_control PRIVATE oleaut32 ole32)
  add_executable(test_opos_control ${CMAKE_SOURCE_DIR}/tests/platform/opos_control_test_win.cpp)
  target_compile_options(test_opos_control PRIVATE ${ZN_WARNINGS})
  target_include_directories(test_opos_control PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_opos_control PRIVATE znrp_core fake_opos_control GTest::gtest GTest::gtest_main)
  gtest_discover_tests(test_opos_control DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 RESOURCE_LOCK opos_control_registration)

  # The spooler against a private CUPS scheduler, whose queue wine's spooler
  # reaches through CUPS_SERVER; one test at a time, since every job replaces
  # the queue's output file.
  add_executable(test_print_spooler ${CMAKE_SOURCE_DIR}/tests/platform/print_spooler_test_win.cpp)
  target_compile_options(test_print_spooler PRIVATE ${ZN_WARNINGS})
  target_include_directories(test_print_spooler PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_print_spooler PRIVATE znrp_core GTest::gtest GTest::gtest_main)
  set(print_queue ${CMAKE_SOURCE_DIR}/tests/platform/print_queue.sh)
  add_test(NAME print_queue_start COMMAND sh ${print_queue} start ${CMAKE_BINARY_DIR}/print_queue)
  add_test(NAME print_queue_stop COMMAND sh ${print_queue} stop ${CMAKE_BINARY_DIR}/print_queue)
  set_tests_properties(print_queue_start PROPERTIES FIXTURES_SETUP print_queue)
  set_tests_properties(print_queue_stop PROPERTIES FIXTURES_CLEANUP print_queue)
  gtest_discover_tests(test_print_spooler DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED print_queue RESOURCE_LOCK print_queue
                       ENVIRONMENT CUPS_SERVER=${CMAKE_BINARY_DIR}/print_queue/cups.sock)

  # A host that loads and unloads the DLL with devices open (scripts/test
  # runs it against the emulator).
  add_executable(unload_host ${CMAKE_SOURCE_DIR}/tests/unload_host/unload_host_win.cpp)
  target_compile_options(unload_host PRIVATE ${ZN_WARNINGS})
  target_link_libraries(unload_host PRIVATE oleaut32)
  add_dependencies(unload_host ZNRP_EPSFPXML_20)

  # The test plugins as DLLs (scripts/windows-shop-day's RT server day).
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/plugins ${CMAKE_BINARY_DIR}/tests/plugins)
endfunction()
