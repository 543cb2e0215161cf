# Cross-compiles the core and quorvex-cli for 64-bit Windows with Debian's
# MinGW-w64 (g++-mingw-w64-x86-64). scripts/check-windows-build.sh uses it:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake
#
# - The posix thread model (x86_64-w64-mingw32-g++-posix): gcc 12's win32
#   model has no std::thread, std::mutex or std::condition_variable.
# - Linked -static, so each .exe needs only the system's own DLLs (no
#   libstdc++, libgcc or winpthread DLL beside it).
# - The header-only JSON library from Debian's package (nlohmann-json3-dev) is
#   reached through a folder that holds only a link to its header folder and a
#   copy of its CMake package files: /usr/include itself must never be on this
#   compiler's path, or glibc's headers would shadow MinGW's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORVEX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVEX_MINGW_TRIPLE}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The folder of header links. Made here, so any configure with this file has
# it; try_compile projects read this file again and get the folder passed on.
if(NOT QUORVEX_MINGW_DEPS)
  set(QUORVEX_MINGW_DEPS "${CMAKE_BINARY_DIR}/mingw-deps")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVEX_MINGW_DEPS)
foreach(headers nlohmann)
  if(EXISTS /usr/include/${headers} AND NOT EXISTS ${QUORVEX_MINGW_DEPS}/include/${headers})
    file(MAKE_DIRECTORY ${QUORVEX_MINGW_DEPS}/include)
    file(CREATE_LINK /usr/include/${headers} ${QUORVEX_MINGW_DEPS}/include/${headers} SYMBOLIC)
  endif()
endforeach()
# The package files find their headers relative to where they stand
# (<prefix>/share/cmake/<name>/ -> <prefix>/include), so copies in the folder
# point at its links.
foreach(package nlohmann_json)
  if(EXISTS /usr/share/cmake/${package} AND NOT EXISTS ${QUORVEX_MINGW_DEPS}/share/cmake/${package})
    file(COPY /usr/share/cmake/${package} DESTINATION ${QUORVEX_MINGW_DEPS}/share/cmake)
  endif()
endforeach()
# Code that includes the headers without asking for the packages finds them too.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${QUORVEX_MINGW_DEPS}/include")

# Libraries, headers and packages from MinGW's own tree and the folder above;
# programs (gzip, objcopy's host tools) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEX_MINGW_TRIPLE} ${QUORVEX_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
