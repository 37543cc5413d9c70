# libmicrohttpd, the HTTP server of orvane-log's live view: found through pkg-config, then
# checked by linking a small server for the target. Debian's package is built for Linux
# only, so a cross build for Windows does not link it; ORVANE_MICROHTTPD_LINKS tells which
# (PkgConfig::MICROHTTPD is the target when it does).
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

set(ORVANE_MICROHTTPD_LINKS OFF)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(MICROHTTPD QUIET IMPORTED_TARGET GLOBAL libmicrohttpd)
endif()
if(TARGET PkgConfig::MICROHTTPD)
  set(CMAKE_REQUIRED_LIBRARIES PkgConfig::MICROHTTPD)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
#include <microhttpd.h>
int main() {
    return MHD_is_feature_supported(MHD_FEATURE_EPOLL) == MHD_YES ? 0 : 1;
}
]] ORVANE_MICROHTTPD_LINKS_FOR_TARGET)
  unset(CMAKE_REQUIRED_LIBRARIES)
  unset(CMAKE_REQUIRED_QUIET)
  if(ORVANE_MICROHTTPD_LINKS_FOR_TARGET)
    set(ORVANE_MICROHTTPD_LINKS ON)
  endif()
endif()
