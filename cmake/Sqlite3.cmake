# SPDX-FileCopyrightText: 2026 команда Цифролова
#
# SPDX-License-Identifier: GPL-3.0-or-later

# SQLite, for whatever keeps the history, as the imported target
# Tsifrolov::SQLite3: include this file and link the target. On Linux
# Debian's libsqlite3 through pkg-config. For Windows the library that
# scripts/windows cross-builds into its cache carries no pkg-config data
# pointing into its own prefix, so its header and import library are found
# on the toolchain's search path (CMAKE_FIND_ROOT_PATH), as SDL2's and
# libmpg123's headers are; the DLL it names, libsqlite3-0.dll, goes into the
# Windows folder with the other imported DLLs.
include_guard(GLOBAL)

if(WIN32)
    find_path(SQLITE3_INCLUDE_DIR sqlite3.h REQUIRED)
    find_library(SQLITE3_LIBRARY NAMES sqlite3 REQUIRED)
    add_library(Tsifrolov::SQLite3 UNKNOWN IMPORTED GLOBAL)
    set_target_properties(Tsifrolov::SQLite3 PROPERTIES
        IMPORTED_LOCATION ${SQLITE3_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${SQLITE3_INCLUDE_DIR})
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET GLOBAL sqlite3)
    add_library(Tsifrolov::SQLite3 INTERFACE IMPORTED GLOBAL)
    target_link_libraries(Tsifrolov::SQLite3 INTERFACE PkgConfig::SQLITE3)
endif()
