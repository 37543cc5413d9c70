# cpp-httplib, the HTTP client of the live view's tests: found through pkg-config, then
# checked by linking a small server for the target. Debian's package holds a declarations
# header and a Linux library only, so a cross build for Windows finds it but cannot link it;
# ORVANE_CPP_HTTPLIB_LINKS tells which (PkgConfig::CPP_HTTPLIB is the target when it does).
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

set(ORVANE_CPP_HTTPLIB_LINKS OFF)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(CPP_HTTPLIB QUIET IMPORTED_TARGET GLOBAL cpp-httplib)
endif()
if(TARGET PkgConfig::CPP_HTTPLIB)
  set(CMAKE_REQUIRED_LIBRARIES PkgConfig::CPP_HTTPLIB)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
#include <httplib.h>
int main() {
    httplib::Server server;
    return server.is_running() ? 1 : 0;
}
]] ORVANE_CPP_HTTPLIB_LINKS_FOR_TARGET)
  unset(CMAKE_REQUIRED_LIBRARIES)
  unset(CMAKE_REQUIRED_QUIET)
  if(ORVANE_CPP_HTTPLIB_LINKS_FOR_TARGET)
    set(ORVANE_CPP_HTTPLIB_LINKS ON)
  endif()
endif()
