# The library exports its surface and nothing else, and can be unloaded.
#
# One list, src/exports.txt, names every export. From it this file writes, at
# configure time, the two lists the linkers read: a version script for the shared library
# (every name of the list global, everything else local) and a module-definition file for
# the DLL (it exports what it lists and nothing else). Both go into the build tree
# (ORVANE_EXPORT_VERSION_SCRIPT, ORVANE_EXPORT_DEFINITIONS); a change of the list
# configures again.
#
# Hidden visibility keeps our own internals out of the dynamic symbol table, but template
# instances from the standard library's headers keep default visibility; the version
# script's "local: *" keeps them out as well, and any GNU "unique" object among them (one
# such symbol keeps the library mapped after dlclose; GCC's are turned off for the whole
# build in the top-level CMakeLists.txt, since static libraries are linked into this one).

set(ORVANE_EXPORT_LIST ${PROJECT_SOURCE_DIR}/src/exports.txt)
set(ORVANE_EXPORT_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/exports/OrvaneLogger.map)
set(ORVANE_EXPORT_DEFINITIONS ${PROJECT_BINARY_DIR}/exports/OrvaneLogger.def)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVANE_EXPORT_LIST})

# Reads the list into the variables ${prefix}_NAMES (in the list's order) and, per name,
# ${prefix}_KIND_<name> (function or data). A line that does not read stops the configure.
function(orvane_read_export_list list prefix)
  file(STRINGS ${list} lines)
  set(names "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^(function|data)[ \t]+(C|C\\+\\+)[ \t]+([A-Za-z_][A-Za-z0-9_]*)([ \t]+(.*))?$")
      message(FATAL_ERROR "${list}:${number}: not KIND LANGUAGE NAME [SIGNATURE]: ${line}")
    endif()
    set(kind ${CMAKE_MATCH_1})
    set(language ${CMAKE_MATCH_2})
    set(name ${CMAKE_MATCH_3})
    set(signature "${CMAKE_MATCH_5}")
    set(decorated FALSE)
    if(name MATCHES "^_Z")
      set(decorated TRUE)
    endif()
    if(language STREQUAL "C" AND decorated)
      message(FATAL_ERROR "${list}:${number}: ${name} is decorated: its language is C++")
    endif()
    if(language STREQUAL "C++" AND kind STREQUAL "function" AND (NOT decorated OR signature STREQUAL ""))
      message(FATAL_ERROR "${list}:${number}: a C++ function is listed by its decorated name and its signature")
    endif()
    if(name IN_LIST names)
      message(FATAL_ERROR "${list}:${number}: ${name} is listed twice")
    endif()
    list(APPEND names ${name})
    set(${prefix}_KIND_${name} ${kind} PARENT_SCOPE)
  endforeach()
  set(${prefix}_NAMES ${names} PARENT_SCOPE)
endfunction()

orvane_read_export_list(${ORVANE_EXPORT_LIST} ORVANE_EXPORTED)

set(script "/* Generated from src/exports.txt by cmake/OrvaneExports.cmake: edit that list. */\n{\n  global:\n")
set(definitions "; Generated from src/exports.txt by cmake/OrvaneExports.cmake: edit that list.\nLIBRARY OrvaneLogger.dll\nEXPORTS\n")
foreach(name IN LISTS ORVANE_EXPORTED_NAMES)
  string(APPEND script "    ${name};\n")
  if(ORVANE_EXPORTED_KIND_${name} STREQUAL "data")
    string(APPEND definitions "    ${name} DATA\n")
  else()
    string(APPEND definitions "    ${name}\n")
  endif()
endforeach()
string(APPEND script "  local: *;\n};\n")
# Written only when they change, so that a new configure relinks nothing.
file(CONFIGURE OUTPUT ${ORVANE_EXPORT_VERSION_SCRIPT} CONTENT "${script}" @ONLY)
file(CONFIGURE OUTPUT ${ORVANE_EXPORT_DEFINITIONS} CONTENT "${definitions}" @ONLY)

if(WIN32)
  target_sources(OrvaneLogger PRIVATE ${ORVANE_EXPORT_DEFINITIONS})
elseif(NOT APPLE)
  target_link_options(OrvaneLogger PRIVATE "LINKER:--version-script=${ORVANE_EXPORT_VERSION_SCRIPT}")
  set_property(TARGET OrvaneLogger APPEND PROPERTY LINK_DEPENDS ${ORVANE_EXPORT_VERSION_SCRIPT})
endif()
