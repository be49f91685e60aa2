# Cross-compiling for Windows x64 on Debian with mingw-w64, against the libraries that
# scripts/windows_deps.sh builds from Debian's sources:
#   cmake -S . -B build-windows/release -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The POSIX-threads variant of the compiler: std::thread and std::mutex need it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

get_filename_component(windows_deps_default "${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps/prefix" ABSOLUTE)
set(WINDOWS_DEPS_PREFIX "${windows_deps_default}" CACHE PATH "Prefix of the cross-built libraries (scripts/windows_deps.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WINDOWS_DEPS_PREFIX)

# Libraries and headers only from mingw-w64 and that prefix, never from the host; programs
# (pkg-config, the compilers) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${WINDOWS_DEPS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config knows nothing of the find root: without this it would offer the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${WINDOWS_DEPS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# libstdc++, libgcc and winpthreads linked in, so that the programs need only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# ICU is a static library here; without this its headers declare its functions dllimport.
set(CMAKE_C_FLAGS_INIT "-DU_STATIC_IMPLEMENTATION")
set(CMAKE_CXX_FLAGS_INIT "-DU_STATIC_IMPLEMENTATION")

# The same bytes from the same sources, wherever the checkout lies and whenever it is built: the
# checkout's path becomes "." in __FILE__ and in the debug information (the libraries' sources and
# build folders lie inside it too), and the linker leaves out the time stamp of a PE file. Options
# of the directory rather than *_FLAGS_INIT, so that a build folder made before them gets them too.
get_filename_component(checkout "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
get_filename_component(checkout_real "${checkout}" REALPATH)
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${checkout}=.>")
if(NOT checkout_real STREQUAL checkout)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${checkout_real}=.>")
endif()
add_link_options(LINKER:--no-insert-timestamp)

# The tests run under Wine, in a Wine prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine_run.sh;${CMAKE_BINARY_DIR}/wine")
