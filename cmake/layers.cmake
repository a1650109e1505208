# The library's folders, lowest first, each with the folders it uses
# directly; a folder may also use whatever those use. The build makes one
# static library zn_<folder> of each, and cmake/check_layers.cmake fails on
# any include that reaches outside this table.
set(ZN_LAYERS types platform base documents io rtserver rtdata device fpmate driver)
set(ZN_USES_types "")
set(ZN_USES_platform types)
set(ZN_USES_base platform)
set(ZN_USES_documents platform)
set(ZN_USES_io base)
set(ZN_USES_rtserver documents)
set(ZN_USES_rtdata io documents)
set(ZN_USES_device io documents rtserver)
set(ZN_USES_fpmate device rtdata)
set(ZN_USES_driver fpmate)

# Folders every library folder may include: the public header.
set(ZN_SHARED_INCLUDES znrp)

# Each third-party or OS header (a regular expression over the include) and
# the one source of the library that may include it.
set(ZN_SEAMS
  "curl/=io/http_session.cpp"
  "ft2build\\.h|freetype/=platform/text_raster_posix.cpp"
  "fontconfig/=platform/text_raster_posix.cpp"
  "jpeglib\\.h=platform/jpeg_encoder.cpp"
  "termios\\.h=platform/com_port_posix.cpp"
  "cups/=platform/print_spooler_posix.cpp"
  "dlfcn\\.h=platform/dynamic_library_posix.cpp"
  "sys/socket\\.h|netdb\\.h|netinet/|arpa/inet\\.h=platform/tcp_socket_posix.cpp"
  "iconv\\.h=platform/code_page_posix.cpp")

# ZN_REACH_<folder>: the folder itself and everything it may use.
foreach(layer ${ZN_LAYERS})
  set(reach ${layer})
  foreach(used ${ZN_USES_${layer}})
    list(APPEND reach ${ZN_REACH_${used}})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set(ZN_REACH_${layer} ${reach})
endforeach()
