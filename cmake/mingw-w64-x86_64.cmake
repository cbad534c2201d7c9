# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads flavour),
# statically linked. Target-side dependencies come from scripts/install-deps-mingw,
# which builds them into build-deps-mingw/ at the repository root.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RTCMSCOPE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RTCMSCOPE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RTCMSCOPE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RTCMSCOPE_MINGW_TRIPLE}-windres)

get_filename_component(_rtcmscope_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(RTCMSCOPE_MINGW_DEPS "${_rtcmscope_root}/build-deps-mingw/prefix"
    CACHE PATH "Target-side dependencies (GoogleTest, {fmt} and Boost headers)")

set(CMAKE_FIND_ROOT_PATH /usr/${RTCMSCOPE_MINGW_TRIPLE} ${RTCMSCOPE_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must never hand the host's libraries to the target.
set(ENV{PKG_CONFIG_LIBDIR} "${RTCMSCOPE_MINGW_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the target's programs here (test discovery, ctest).
find_program(RTCMSCOPE_WINE NAMES wine)
if(RTCMSCOPE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RTCMSCOPE_WINE})
endif()
