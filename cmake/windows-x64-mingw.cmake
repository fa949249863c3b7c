# Cross-building for 64-bit Windows on Debian: MinGW-w64 (posix threads) and
# a Qt 5.15 prefix built with it (tools/build-qt-windows makes one).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x64-mingw.cmake \
#         -DCHATSWEEP_QT_PREFIX=<the unpacked Qt prefix>
#
# CHATSWEEP_QT_PREFIX may also come from the environment.  Programs built
# here run under Wine through tools/wine-run, for CTest and build-time tools.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix-thread compilers, as the Qt DLLs were built with them: both link
# libwinpthread-1.dll, and mixing thread models breaks std::thread and
# exceptions across the DLL boundary.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT CHATSWEEP_QT_PREFIX AND DEFINED ENV{CHATSWEEP_QT_PREFIX})
    set(CHATSWEEP_QT_PREFIX "$ENV{CHATSWEEP_QT_PREFIX}")
endif()
if(NOT CHATSWEEP_QT_PREFIX)
    message(FATAL_ERROR "Set CHATSWEEP_QT_PREFIX to a Qt 5.15 prefix built for MinGW-w64")
endif()
get_filename_component(CHATSWEEP_QT_PREFIX "${CHATSWEEP_QT_PREFIX}" ABSOLUTE)
set(CHATSWEEP_QT_PREFIX "${CHATSWEEP_QT_PREFIX}" CACHE PATH "Qt 5.15 prefix for MinGW-w64")
# Compiler checks configure projects of their own with this file.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CHATSWEEP_QT_PREFIX)

# Headers, libraries and CMake packages from the MinGW sysroot and the Qt
# prefix only, never from the Linux system; programs (the prefix's moc, rcc
# and uic are Linux ones) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${CHATSWEEP_QT_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_PREFIX_PATH "${CHATSWEEP_QT_PREFIX}")

# Build-time tools and tests run in a Wine prefix of the build tree, each
# with a home and a trash of its own.
# lrelease, which compiles the translations, is a host tool that such a
# prefix may lack: then the Linux system's (qttools5-dev), which reads the
# same catalogues.
if(NOT Qt5LinguistTools_DIR AND NOT EXISTS "${CHATSWEEP_QT_PREFIX}/lib/cmake/Qt5LinguistTools")
    file(GLOB host_linguist /usr/lib/*/cmake/Qt5LinguistTools)
    if(host_linguist)
        list(GET host_linguist 0 host_linguist)
        set(Qt5LinguistTools_DIR "${host_linguist}")
    endif()
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run;--default-prefix;${CMAKE_BINARY_DIR}/wine;--private-home;${CHATSWEEP_QT_PREFIX}")
