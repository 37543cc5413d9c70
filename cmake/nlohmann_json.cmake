# nlohmann-json, the JSON reader and writer of orvane-log (the library has none): its CMake
# package where it is installed with one, else the bare header (it is header-only). Either
# way the target is nlohmann_json::nlohmann_json. Included by the tool's folder only.
include_guard(GLOBAL)
find_package(nlohmann_json 3 CONFIG QUIET)
if(NOT TARGET nlohmann_json::nlohmann_json)
  find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp REQUIRED)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${NLOHMANN_JSON_INCLUDE_DIR})
endif()
