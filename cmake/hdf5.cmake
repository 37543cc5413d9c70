# HDF5's C library and its high-level library, for orvane-log export --hdf5: found through
# pkg-config (Debian names it hdf5-serial; other systems hdf5), then checked by linking a small
# program for the target.
# A cross build for Windows finds Debian's Linux library but cannot link it; ORVANE_HDF5_LINKS
# tells which (PkgConfig::HDF5 is the target when it does).
include(CheckCSourceCompiles)

set(ORVANE_HDF5_LINKS OFF)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_search_module(HDF5 QUIET IMPORTED_TARGET GLOBAL hdf5-serial hdf5)
endif()
# The export's time axis is a dimension scale, from HDF5's high-level library (H5DS), which
# lies beside the C library (Debian: hdf5_serial_hl, or hdf5_hl in the serial folder).
if(TARGET PkgConfig::HDF5)
  find_library(ORVANE_HDF5_HL_LIBRARY NAMES hdf5_hl hdf5_serial_hl
    HINTS ${HDF5_LIBRARY_DIRS} NO_CMAKE_SYSTEM_PATH)
  if(NOT ORVANE_HDF5_HL_LIBRARY)
    find_library(ORVANE_HDF5_HL_LIBRARY NAMES hdf5_serial_hl hdf5_hl HINTS ${HDF5_LIBRARY_DIRS})
  endif()
endif()
if(TARGET PkgConfig::HDF5 AND ORVANE_HDF5_HL_LIBRARY)
  set_property(TARGET PkgConfig::HDF5 APPEND PROPERTY INTERFACE_LINK_LIBRARIES
    ${ORVANE_HDF5_HL_LIBRARY})
  set(CMAKE_REQUIRED_LIBRARIES PkgConfig::HDF5)
  set(CMAKE_REQUIRED_QUIET ON)
  check_c_source_compiles([[
#include <hdf5.h>
#include <hdf5_hl.h>
int main(void) {
    unsigned major = 0, minor = 0, release = 0;
    return H5get_libversion(&major, &minor, &release) < 0 || H5DSis_scale(-1) > 0 ? 1 : 0;
}
]] ORVANE_HDF5_LINKS_FOR_TARGET)
  unset(CMAKE_REQUIRED_LIBRARIES)
  unset(CMAKE_REQUIRED_QUIET)
  if(ORVANE_HDF5_LINKS_FOR_TARGET)
    set(ORVANE_HDF5_LINKS ON)
  endif()
endif()
