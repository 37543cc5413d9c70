# CLI11, the command-line parser of the two programs (orvane-sim, orvane-log), found one way
# for the whole build: its CMake package where it is installed with one, else the bare
# header (it is header-only). Either way the target is CLI11::CLI11. Included once, by the
# top-level CMakeLists.txt, so every folder below sees the same target.
find_package(CLI11 CONFIG QUIET)
if(NOT TARGET CLI11::CLI11)
  find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 INTERFACE ${CLI11_INCLUDE_DIR})
endif()
