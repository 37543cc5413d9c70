# The programs beside the library (the simulated module, the tool, the examples, the
# benchmarks) see only the public headers and the platform's programs' interface: none of
# their targets has src/, the root of the library's internal headers, on its include path,
# whatever it links. Included at the end of the top CMakeLists.txt, when every target is
# known; the test reads what the build gives each target's compile, usage requirements of
# what it links included.
function(orvane_program_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(below DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS below)
    orvane_program_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

set(program_targets)
get_property(top_folders DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
foreach(folder IN LISTS top_folders)
  if(folder MATCHES "^${PROJECT_SOURCE_DIR}/(sim|tools|examples|bench)$")
    orvane_program_targets(${folder} found)
    list(APPEND program_targets ${found})
  endif()
endforeach()

# One line per target that compiles: its name, a tab, its include folders.
function(orvane_include_lines targets out)
  set(lines "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      string(APPEND lines "${target}\t$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;>\n")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

orvane_include_lines("${program_targets}" program_lines)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/layering/program_includes.txt CONTENT "${program_lines}")
add_test(NAME layering.ProgramIncludes.NoProgramBesideTheLibrarySeesItsInternalHeaders
  COMMAND ${CMAKE_COMMAND} -DLINES=${PROJECT_BINARY_DIR}/layering/program_includes.txt
          -DINTERNAL=${PROJECT_SOURCE_DIR}/src
          -P ${CMAKE_CURRENT_LIST_DIR}/program_includes_check.cmake)
# A test program does see them: the check must find it.
if(TARGET test_frame)
  orvane_include_lines(test_frame test_lines)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/layering/test_includes.txt CONTENT "${test_lines}")
  add_test(NAME layering.ProgramIncludes.ATargetThatSeesThemIsFound
    COMMAND ${CMAKE_COMMAND} -DLINES=${PROJECT_BINARY_DIR}/layering/test_includes.txt
            -DINTERNAL=${PROJECT_SOURCE_DIR}/src
            -P ${CMAKE_CURRENT_LIST_DIR}/program_includes_check.cmake)
  set_tests_properties(layering.ProgramIncludes.ATargetThatSeesThemIsFound PROPERTIES
    PASS_REGULAR_EXPRESSION "test_frame includes from ")
endif()
