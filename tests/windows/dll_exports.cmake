# Compares the export table of the built DLL with its export list (the .def file the
# linker took it from): the same names, no more, no fewer. Run as
#   cmake -DDLL=OrvaneLogger.dll -DLIST=OrvaneLogger.def -DOBJDUMP=objdump -P dll_exports.cmake

# The names of the list: the words after EXPORTS, one per line, without comment lines and
# without the DATA keyword.
file(STRINGS ${LIST} lines)
set(listed "")
set(inExports FALSE)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^;")
    continue()
  endif()
  if(line STREQUAL "EXPORTS")
    set(inExports TRUE)
    continue()
  endif()
  if(inExports)
    string(REGEX REPLACE "[ \t].*$" "" name "${line}")
    list(APPEND listed ${name})
  endif()
endforeach()

# The names of the export table: objdump's "[Ordinal/Name Pointer] Table" rows.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(.*)" table "${dump}")
set(table "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n.*$" "" table "${table}")
string(REPLACE "\n" ";" rows "${table}")
set(exported "")
foreach(row IN LISTS rows)
  if(row MATCHES "^[ \t]*\\[[ 0-9]+\\] ([^ \t]+)")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()

list(LENGTH listed listedCount)
list(LENGTH exported exportedCount)
set(missing ${listed})
list(REMOVE_ITEM missing ${exported})
set(extra ${exported})
list(REMOVE_ITEM extra ${listed})
if(listedCount EQUAL 0 OR missing OR extra OR NOT listedCount EQUAL exportedCount)
  message(FATAL_ERROR "The DLL's exports differ from its export list ${LIST}:\n"
                      "  listed ${listedCount}, exported ${exportedCount}\n"
                      "  listed but not exported: ${missing}\n"
                      "  exported but not listed: ${extra}")
endif()
message(STATUS "${exportedCount} exports, as listed")
