# Installing the library for hosts: the shared library with its soname links, every public
# header (the generated ones included), the programs, a CMake package
# (find_package(OrvaneLogger) gives OrvaneLogger::OrvaneLogger), the pkg-config file
# orvanelogger.pc, the licence, and with ORVANE_INSTALL_PYTHON the Python package. Every
# installed file finds the others relative to its own place, so
# `cmake --install build --prefix DIR` gives a working copy in any DIR.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrvaneLogger)

install(TARGETS OrvaneLogger EXPORT OrvaneLoggerTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/OrvaneLogger ${PROJECT_BINARY_DIR}/include/OrvaneLogger
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

# The programs find the library in the installed lib folder, wherever the prefix is.
file(RELATIVE_PATH ORVANE_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
foreach(program orvane-log orvane-sim)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${ORVANE_BIN_TO_LIB}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The licence (MIT), beside the documentation; the CMake package names it.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(ORVANE_LICENSE_FILE ${CMAKE_INSTALL_DOCDIR}/LICENSE)

install(EXPORT OrvaneLoggerTargets NAMESPACE OrvaneLogger:: DESTINATION ${ORVANE_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvaneLoggerConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrvaneLoggerConfig.cmake
  INSTALL_DESTINATION ${ORVANE_CMAKE_DIR}
  PATH_VARS ORVANE_LICENSE_FILE)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvaneLoggerConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvaneLoggerConfig.cmake
  ${PROJECT_BINARY_DIR}/OrvaneLoggerConfigVersion.cmake
  DESTINATION ${ORVANE_CMAKE_DIR})

# pkg-config: the prefix is found from the .pc file's own folder.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ORVANE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ORVANE_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(ORVANE_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH ORVANE_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" ORVANE_PC_TO_PREFIX "${ORVANE_PC_TO_PREFIX}")
  set(ORVANE_PC_PREFIX "\${pcfiledir}/${ORVANE_PC_TO_PREFIX}")
  set(ORVANE_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(ORVANE_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/orvanelogger.pc.in ${PROJECT_BINARY_DIR}/orvanelogger.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orvanelogger.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Python package, on request: its files go into the prefix's site-packages, with a note
# (_installed.py) of where the installed library and orvane-sim lie relative to it, so that
# the package loads the installed library wherever the prefix is. (pip install ./python is
# the other way in: it puts a library of its own inside the package.)
option(ORVANE_INSTALL_PYTHON "cmake --install also installs the Python package orvanelogger" OFF)
if(ORVANE_INSTALL_PYTHON AND WIN32)
  message(WARNING "ORVANE_INSTALL_PYTHON: the Python package loads libOrvaneLogger.so; not installed for Windows")
elseif(ORVANE_INSTALL_PYTHON)
  set(ORVANE_PYTHON /usr/bin/python3 CACHE FILEPATH "Python interpreter for the Python package's tests")
  set(ORVANE_PYTHON_INSTALL_DIR "" CACHE PATH
      "Folder below the prefix for the Python package (default: lib/pythonX.Y/site-packages)")
  if(NOT ORVANE_PYTHON_INSTALL_DIR)
    execute_process(COMMAND ${ORVANE_PYTHON} -c
        "import sysconfig; print(sysconfig.get_path('purelib', 'posix_prefix', vars={'base': '', 'platbase': ''}).lstrip('/'))"
      OUTPUT_VARIABLE ORVANE_PYTHON_SITE OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed OR NOT ORVANE_PYTHON_SITE)
      message(FATAL_ERROR "ORVANE_INSTALL_PYTHON: ${ORVANE_PYTHON} does not tell its site-packages folder; set ORVANE_PYTHON_INSTALL_DIR")
    endif()
    set(ORVANE_PYTHON_INSTALL_DIR ${ORVANE_PYTHON_SITE})
  endif()
  set(ORVANE_PACKAGE_DIR ${ORVANE_PYTHON_INSTALL_DIR}/orvanelogger)
  set(ORVANE_INSTALLED_LIBRARY ${CMAKE_INSTALL_LIBDIR}/libOrvaneLogger.so.${PROJECT_VERSION_MAJOR})
  set(ORVANE_INSTALLED_SIMULATOR ${CMAKE_INSTALL_BINDIR}/orvane-sim)
  foreach(place LIBRARY SIMULATOR)
    if(IS_ABSOLUTE "${ORVANE_INSTALLED_${place}}" OR IS_ABSOLUTE "${ORVANE_PACKAGE_DIR}")
      set(ORVANE_PACKAGE_TO_${place} "${ORVANE_INSTALLED_${place}}")
    else()
      file(RELATIVE_PATH ORVANE_PACKAGE_TO_${place} /${ORVANE_PACKAGE_DIR} /${ORVANE_INSTALLED_${place}})
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/python_installed.py.in
    ${PROJECT_BINARY_DIR}/python/_installed.py @ONLY)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/orvanelogger/ DESTINATION ${ORVANE_PACKAGE_DIR}
    FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
  # The header and the layout table that the package reads, as files (in the source tree
  # the package holds links to them).
  install(FILES ${PROJECT_BINARY_DIR}/python/_installed.py
    ${PROJECT_SOURCE_DIR}/include/OrvaneLogger/orvane.h
    ${PROJECT_SOURCE_DIR}/include/OrvaneLogger/entry_layout.hpp
    DESTINATION ${ORVANE_PACKAGE_DIR})
endif()

# The service (orvane-log serve) for systemd: the unit, and the example of the settings it
# reads, where a package would put them below the prefix. The unit names the installed
# program and settings by their full paths, so it is made at install time, for the prefix
# given then.
if(TARGET orvane-log AND TARGET orvane_tools_http AND NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/views/systemd/serve.conf
    DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/orvane-log)
  install(CODE "
    set(ORVANE_SERVE_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/orvane-log\")
    set(ORVANE_SERVE_CONF \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SYSCONFDIR}/orvane-log/serve.conf\")
    set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/orvane-log.service\")
    message(STATUS \"Installing: \${unit}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/tools/views/systemd/orvane-log.service.in\" \"\${unit}\" @ONLY)
  ")
endif()
