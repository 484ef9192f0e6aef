# SPDX-FileCopyrightText: 2026 команда Цифролова
#
# SPDX-License-Identifier: GPL-3.0-or-later

# 64-bit Windows from Debian's MinGW-w64 cross compilers, the POSIX-threads
# flavour: std::thread and std::mutex need it. Libraries and headers are
# looked for only under the cross prefixes given in CMAKE_FIND_ROOT_PATH
# (scripts/windows adds its cache's), never in this machine's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TSIFROLOV_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TSIFROLOV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TSIFROLOV_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TSIFROLOV_MINGW}-windres)
set(CMAKE_AR /usr/bin/${TSIFROLOV_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${TSIFROLOV_MINGW}-ranlib CACHE FILEPATH "")

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TSIFROLOV_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
