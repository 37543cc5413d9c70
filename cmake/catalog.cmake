# SQLite and libpq for orvane-log's catalog: found through pkg-config, then checked by linking
# a small program for the target. A cross build for Windows finds Debian's Linux libraries but
# cannot link them; ORVANE_CATALOG_LINKS tells which (PkgConfig::SQLITE3 and PkgConfig::LIBPQ
# are the targets when it does).
include(CheckCSourceCompiles)

set(ORVANE_CATALOG_LINKS OFF)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(SQLITE3 QUIET IMPORTED_TARGET GLOBAL sqlite3)
  pkg_check_modules(LIBPQ QUIET IMPORTED_TARGET GLOBAL libpq)
endif()
if(TARGET PkgConfig::SQLITE3 AND TARGET PkgConfig::LIBPQ)
  set(CMAKE_REQUIRED_LIBRARIES PkgConfig::SQLITE3 PkgConfig::LIBPQ)
  set(CMAKE_REQUIRED_QUIET ON)
  check_c_source_compiles([[
#include <libpq-fe.h>
#include <sqlite3.h>
int main(void) {
    return sqlite3_libversion_number() > 0 && PQlibVersion() > 0 ? 0 : 1;
}
]] ORVANE_CATALOG_LINKS_FOR_TARGET)
  unset(CMAKE_REQUIRED_LIBRARIES)
  unset(CMAKE_REQUIRED_QUIET)
  if(ORVANE_CATALOG_LINKS_FOR_TARGET)
    set(ORVANE_CATALOG_LINKS ON)
  endif()
endif()
