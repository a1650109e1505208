# Installation and packages: the library with its headers, pkg-config file,
# CMake package configuration, znfp and the examples; the emulator; the
# separated debug information. `cmake --install build` or `cpack` in build/.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The release is the last version of the library's release table.
file(STRINGS ${CMAKE_SOURCE_DIR}/base/release_info.cpp zn_release_versions REGEX "\\$VERSION=[0-9.]+")
list(GET zn_release_versions -1 zn_last_release)
string(REGEX REPLACE ".*\\$VERSION=([0-9.]+).*" "\\1" ZN_RELEASE "${zn_last_release}")
# The major number changes only when the exports' signatures or their memory
# rules change; hosts bind to it through the SONAME.
set(ZN_ABI_VERSION 1)
set(ZN_LIBRARY_NAME ZNRP_EPSFPXML_20)
set(ZN_PACKAGE_NAME znrp-epsfpxml-20)
set(ZN_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ZN_PACKAGE_NAME})

if(NOT WIN32)
  set_target_properties(ZNRP_EPSFPXML_20 PROPERTIES
    VERSION ${ZN_ABI_VERSION}.${ZN_RELEASE} SOVERSION ${ZN_ABI_VERSION})
  set(zn_export_map ${CMAKE_CURRENT_LIST_DIR}/exports.map)
  target_link_options(ZNRP_EPSFPXML_20 PRIVATE -Wl,--version-script=${zn_export_map})
  set_property(TARGET ZNRP_EPSFPXML_20 APPEND PROPERTY LINK_DEPENDS ${zn_export_map})
endif()
target_include_directories(ZNRP_EPSFPXML_20 INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# Installs TARGET's file of COMPONENT without its debug information, which
# goes to .debug/ beside it (where debuggers look) in the debug component.
function(zn_install_stripped target component)
  install(TARGETS ${target} ${ARGN}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${component}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  if(WIN32)
    return()
  endif()
  set(destination ${CMAKE_INSTALL_LIBDIR})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(destination ${CMAKE_INSTALL_BINDIR})
  endif()
  set(debug_file ${CMAKE_BINARY_DIR}/debug/${target}.debug)
  add_custom_command(OUTPUT ${debug_file}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
    DEPENDS ${target} VERBATIM)
  add_custom_target(${target}_debug_info ALL DEPENDS ${debug_file})
  install(FILES ${debug_file} DESTINATION ${destination}/.debug COMPONENT debug)
  install(CODE "
    set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-debug --strip-unneeded \"\${installed}\"
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" \"--add-gnu-debuglink=${debug_file}\" \"\${installed}\"
      COMMAND_ERROR_IS_FATAL ANY)" COMPONENT ${component})
endfunction()

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/debug ${CMAKE_BINARY_DIR}/man)
zn_install_stripped(ZNRP_EPSFPXML_20 library EXPORT ${ZN_LIBRARY_NAME}Targets)
zn_install_stripped(znfp library)
if(TARGET fpmate-sim)
  zn_install_stripped(fpmate-sim emulator)
endif()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/znrp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT library FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples DESTINATION ${ZN_DOC_DIR} COMPONENT library)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/requests.md
  DESTINATION ${ZN_DOC_DIR} COMPONENT library)

# find_package(ZNRP_EPSFPXML_20) gives the imported target ZNRP::ZNRP_EPSFPXML_20.
set(zn_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${ZN_LIBRARY_NAME})
install(EXPORT ${ZN_LIBRARY_NAME}Targets NAMESPACE ZNRP:: DESTINATION ${zn_cmake_dir} COMPONENT library)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/config.cmake.in
  ${CMAKE_BINARY_DIR}/package/${ZN_LIBRARY_NAME}Config.cmake INSTALL_DESTINATION ${zn_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/${ZN_LIBRARY_NAME}ConfigVersion.cmake
  VERSION ${ZN_ABI_VERSION}.${ZN_RELEASE} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/${ZN_LIBRARY_NAME}Config.cmake
  ${CMAKE_BINARY_DIR}/package/${ZN_LIBRARY_NAME}ConfigVersion.cmake
  DESTINATION ${zn_cmake_dir} COMPONENT library)

if(WIN32)
  return()
endif()

# The pkg-config file finds its prefix from its own folder, so an unpacked
# package works wherever it lies.
set(zn_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH ZN_PKGCONFIG_TO_PREFIX /prefix/${zn_pkgconfig_dir} /prefix)
string(REGEX REPLACE "/$" "" ZN_PKGCONFIG_TO_PREFIX "${ZN_PKGCONFIG_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/pkgconfig.pc.in ${CMAKE_BINARY_DIR}/package/${ZN_LIBRARY_NAME}.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/${ZN_LIBRARY_NAME}.pc DESTINATION ${zn_pkgconfig_dir} COMPONENT library)

# Manual pages from the tools' --help.
option(ZN_MANPAGES "Generate the manual pages with help2man" ON)
if(ZN_MANPAGES)
  find_program(ZN_HELP2MAN help2man)
  if(NOT ZN_HELP2MAN)
    message(FATAL_ERROR "help2man is missing: install it (scripts/deps) or configure with -DZN_MANPAGES=OFF")
  endif()
  set(zn_man_pages)
  # Writes the page of TOOL, described by NAME, into the manual of COMPONENT.
  function(zn_manual_page tool name component)
    set(page ${CMAKE_BINARY_DIR}/man/${tool}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${ZN_HELP2MAN} --no-info --no-discard-stderr --version-string=${ZN_RELEASE}
        --name=${name} --section=1 --output=${page} $<TARGET_FILE:${tool}>
      DEPENDS ${tool} VERBATIM)
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
    set(zn_man_pages ${zn_man_pages} ${page} PARENT_SCOPE)
  endfunction()
  zn_manual_page(znfp "call one export of the ZNRP_EPSFPXML_20 fiscal-printer driver" library)
  if(TARGET fpmate-sim)
    zn_manual_page(fpmate-sim "virtual RT fiscal printer answering the fpmate protocol over HTTP" emulator)
  endif()
  add_custom_target(manual_pages ALL DEPENDS ${zn_man_pages})
endif()

# Debian packages: the library with headers and znfp, the emulator, and the
# debug information of both.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZN_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${ZN_RELEASE})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library emulator debug)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Fiscal printer driver maintainers <drivers@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${ZN_PACKAGE_NAME})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "Fiscal-printer driver library for RT printers speaking the fpmate XML protocol
 The shared library a point-of-sale host loads, its C headers, pkg-config
 file and CMake package configuration, and the znfp command-line host.")
set(CPACK_DEBIAN_EMULATOR_PACKAGE_NAME fpmate-sim)
set(CPACK_DEBIAN_EMULATOR_PACKAGE_SECTION devel)
set(CPACK_COMPONENT_EMULATOR_DESCRIPTION "Virtual RT fiscal printer answering the fpmate XML protocol
 A printer emulator on loopback for testing point-of-sale hosts.")
set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME ${ZN_PACKAGE_NAME}-dbg)
set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
set(CPACK_DEBIAN_DEBUG_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "${ZN_PACKAGE_NAME} (= ${ZN_RELEASE})")
set(CPACK_COMPONENT_DEBUG_DESCRIPTION "Debug information of the ZNRP_EPSFPXML_20 library and its tools")
include(CPack)
