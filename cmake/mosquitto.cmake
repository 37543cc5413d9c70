# libmosquitto, the MQTT client of orvane-log's broker link (serve --broker, fleet): found
# through pkg-config, then checked by linking a small client for the target. Debian ships it
# for Linux; a cross build for Windows does not link it, so ORVANE_MOSQUITTO_LINKS tells
# which (PkgConfig::MOSQUITTO is the target when it does).
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

set(ORVANE_MOSQUITTO_LINKS OFF)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(MOSQUITTO QUIET IMPORTED_TARGET GLOBAL libmosquitto)
endif()
if(TARGET PkgConfig::MOSQUITTO)
  set(CMAKE_REQUIRED_LIBRARIES PkgConfig::MOSQUITTO)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
#include <mosquitto.h>
int main() {
    int major = 0, minor = 0, revision = 0;
    mosquitto_lib_version(&major, &minor, &revision);
    return major >= 2 ? 0 : 1;
}
]] ORVANE_MOSQUITTO_LINKS_FOR_TARGET)
  unset(CMAKE_REQUIRED_LIBRARIES)
  unset(CMAKE_REQUIRED_QUIET)
  if(ORVANE_MOSQUITTO_LINKS_FOR_TARGET)
    set(ORVANE_MOSQUITTO_LINKS ON)
  endif()
endif()
