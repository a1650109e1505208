# Cross-compiling for 64-bit Windows with Debian's mingw-w64 posix-thread
# toolchain (std::thread and std::mutex need it); programs run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZN_MINGW_TRIPLET}-windres)
# ZN_WINDOWS_DEPS: the folders of the cross-built libraries (";"-separated).
set(CMAKE_FIND_ROOT_PATH /usr/${ZN_MINGW_TRIPLET} ${ZN_WINDOWS_DEPS})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZN_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
