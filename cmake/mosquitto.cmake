# libmosquitto, the MQTT client of orvane-log's broker link (serve --broker, fleet), and
# libcrypto for the files' SHA-256: found through pkg-config, then checked by linking a
# small client for the target. Debian ships both for Linux; a cross build for Windows links
# neither, so ORVANE_MOSQUITTO_LINKS tells which (PkgConfig::MOSQUITTO and
# PkgConfig::LIBCRYPTO are the targets when it does).
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

set(ORVANE_MOSQUITTO_LINKS OFF)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(MOSQUITTO QUIET IMPORTED_TARGET GLOBAL libmosquitto)
  pkg_check_modules(LIBCRYPTO QUIET IMPORTED_TARGET GLOBAL libcrypto)
endif()
if(TARGET PkgConfig::MOSQUITTO AND TARGET PkgConfig::LIBCRYPTO)
  set(CMAKE_REQUIRED_LIBRARIES PkgConfig::MOSQUITTO PkgConfig::LIBCRYPTO)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
#include <mosquitto.h>
#include <openssl/evp.h>
int main() {
    int major = 0, minor = 0, revision = 0;
    mosquitto_lib_version(&major, &minor, &revision);
    return EVP_sha256() != nullptr && major >= 2 ? 0 : 1;
}
]] ORVANE_MOSQUITTO_LINKS_FOR_TARGET)
  unset(CMAKE_REQUIRED_LIBRARIES)
  unset(CMAKE_REQUIRED_QUIET)
  if(ORVANE_MOSQUITTO_LINKS_FOR_TARGET)
    set(ORVANE_MOSQUITTO_LINKS ON)
  endif()
endif()
