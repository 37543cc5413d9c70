# The Windows suite under Wine: every test runs through the cross-compiling emulator in the
# build's own Wine prefix (ORVANE_WINEPREFIX, from the toolchain file).
#
# The first program of a Wine server starts the server and its services, and they inherit
# that program's output streams: ctest would then wait for each test's pipe until the
# server ends. The fixture `wine` therefore starts a persistent server (unless one runs
# already) and the services with their streams on /dev/null before any test, and ends the
# server after the last.
# It also maps the drive D: to the build folder's wine-drive-d (with D:\Debug in it) for
# the programs that use the real drive (the tests themselves give each process a drive
# root of its own through ORVANE_DRIVE_ROOT).
set(ORVANE_WINE_DRIVE_D ${PROJECT_BINARY_DIR}/wine-drive-d)
set(_wine_env "WINEPREFIX='${ORVANE_WINEPREFIX}' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='")
add_test(NAME wine.start COMMAND sh -c
  "export ${_wine_env}; { [ -f \"$WINEPREFIX/system.reg\" ] || wineboot -i; mkdir -p '${ORVANE_WINE_DRIVE_D}/Debug' && ln -sfn '${ORVANE_WINE_DRIVE_D}' \"$WINEPREFIX/dosdevices/d:\" && { wineserver -p || true; } && wine wineboot; } </dev/null >/dev/null 2>&1")
add_test(NAME wine.stop COMMAND env WINEPREFIX=${ORVANE_WINEPREFIX} wineserver -k)
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
set(ORVANE_TEST_PROPERTIES FIXTURES_REQUIRED wine)

# The test programs list their tests through Wine at build time: the prefix is made first,
# with its streams on /dev/null, so that parallel builds do not race to make it. wineboot
# returns while the prefix's server and services still write it; a test program started
# then can fail without a word, so the build waits for that server to end.
add_custom_command(OUTPUT ${ORVANE_WINEPREFIX}/system.reg
  COMMAND env WINEPREFIX=${ORVANE_WINEPREFIX} WINEDEBUG=-all sh -c "{ wineboot -i; wineserver -w; } </dev/null >/dev/null 2>&1; true"
  COMMENT "Making the Wine prefix ${ORVANE_WINEPREFIX}"
  VERBATIM)
add_custom_target(orvane_wineprefix ALL DEPENDS ${ORVANE_WINEPREFIX}/system.reg)

# The DLL's export table (read with objdump) holds exactly the names of the module-definition
# file generated from the export list.
add_test(NAME windows.DllExports.MatchTheExportList COMMAND ${CMAKE_COMMAND}
  -DDLL=$<TARGET_FILE:OrvaneLogger>
  -DLIST=${ORVANE_EXPORT_DEFINITIONS}
  -DOBJDUMP=${CMAKE_OBJDUMP}
  -P ${CMAKE_CURRENT_LIST_DIR}/dll_exports.cmake)

# A host in C that loads the DLL at run time, logs two seconds from the simulated module
# and checks the files and the diagnostic log on the real drive D: (the mapped folder).
add_executable(orvane_dll_host ${CMAKE_CURRENT_LIST_DIR}/dll_host.c)
set_target_properties(orvane_dll_host PROPERTIES OUTPUT_NAME dll_host C_STANDARD 99)
add_dependencies(orvane_dll_host OrvaneLogger orvane-sim)
add_test(NAME windows.DllHost.LogsTwoSecondsThroughLoadLibrary
  COMMAND env WINEPREFIX=${ORVANE_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
          sh ${CMAKE_CURRENT_LIST_DIR}/run_dll_host.sh ${PROJECT_BINARY_DIR}/bin 127.15.15.15
          ${ORVANE_WINE_DRIVE_D})
set_tests_properties(windows.DllHost.LogsTwoSecondsThroughLoadLibrary PROPERTIES
  FIXTURES_REQUIRED wine TIMEOUT 120)

# The static runtime: the DLL and every program import system DLLs only.
add_test(NAME windows.StaticRuntime.OnlySystemDllsAreImported COMMAND ${CMAKE_COMMAND}
  -DFOLDER=${PROJECT_BINARY_DIR}/bin -DOBJDUMP=${CMAKE_OBJDUMP}
  -P ${CMAKE_CURRENT_LIST_DIR}/system_imports.cmake)
