# The shared library exports its surface and nothing else, and can be unloaded.
#
# Hidden visibility keeps our own internals out of the dynamic symbol table, but template
# instances from the standard library's headers keep default visibility; the version
# script src/frame/exports.map makes everything outside the surface local. (GCC's GNU "unique"
# symbols, which keep a library mapped after dlclose, are turned off for the whole build in
# the top-level CMakeLists.txt, since static libraries are linked into this one.)
if(NOT WIN32 AND NOT APPLE)
  set(ORVANE_EXPORT_MAP ${PROJECT_SOURCE_DIR}/src/frame/exports.map)
  target_link_options(OrvaneLogger PRIVATE "LINKER:--version-script=${ORVANE_EXPORT_MAP}")
  set_property(TARGET OrvaneLogger APPEND PROPERTY LINK_DEPENDS ${ORVANE_EXPORT_MAP})
endif()
