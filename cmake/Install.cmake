# Installation: the module and the engine with their SONAME links, the static engine, the
# public headers, the tool and the manual pages, a CMake package and pkg-config files.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Components, one per package: module (libtarvoskbmpdithering1), engine (libbmpdither1), tool
# (bmpdither), development (libbmpdither-dev) and python (python3-bmpdither, when
# TBD_INSTALL_PYTHON is on).
install(TARGETS tarvoskbmpdithering EXPORT TarvoskBMPDitheringTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT module NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT module
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS ${TBD_ENGINES} EXPORT TarvoskBMPDitheringTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT engine NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT engine
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/TarvoskBMPDithering.h include/bmpdither.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)
if(TARGET bmpdither)
  # The tool finds the engine beside it in a prefix the loader does not search; not needed
  # (and not wanted by Debian) when installed into the system's own library folder.
  option(TBD_INSTALL_RPATH "Give the installed tool a run path to the installed engine" ON)
  if(TBD_INSTALL_RPATH)
    set_target_properties(bmpdither PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
  install(TARGETS bmpdither RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()

# Manual pages, compressed as Debian installs them (man reads them either way).
set(tbd_man_pages "")
foreach(page bmpdither.1 bmpdither.3)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/${page} > ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz
    DEPENDS docs/${page} VERBATIM)
  list(APPEND tbd_man_pages ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(tbd_man_pages ALL DEPENDS ${tbd_man_pages})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/bmpdither.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/bmpdither.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT development)

# The Python package, where the system's Python finds packages (for the Debian package), with
# its dist-info as pip would write it (setuptools makes it from python/pyproject.toml), so that
# importlib.metadata knows the package. It loads the engine installed beside it.
option(TBD_INSTALL_PYTHON "Install the Python package into lib/python3/dist-packages" OFF)
if(TBD_INSTALL_PYTHON)
  set(TBD_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with setuptools (and, for the tests, Pillow and numpy)")
  set(tbd_python_dist ${CMAKE_CURRENT_BINARY_DIR}/python-metadata)
  set(tbd_python_info ${tbd_python_dist}/bmpdither-${PROJECT_VERSION}.dist-info)
  add_custom_command(OUTPUT ${tbd_python_info}/METADATA
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${tbd_python_dist}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tbd_python_dist}
    COMMAND ${TBD_PYTHON} -c "import setuptools.build_meta as b; b.prepare_metadata_for_build_wheel('${tbd_python_dist}')"
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/python
    DEPENDS python/pyproject.toml python/setup.py python/README.md VERBATIM)
  add_custom_target(tbd_python_metadata ALL DEPENDS ${tbd_python_info}/METADATA)
  install(DIRECTORY python/bmpdither/ DESTINATION lib/python3/dist-packages/bmpdither COMPONENT python
    FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
  # the licence is the package's copyright file
  install(DIRECTORY ${tbd_python_info} DESTINATION lib/python3/dist-packages COMPONENT python
    PATTERN "LICENSE" EXCLUDE)
endif()

# What the libraries built in (the optional formats', the picture stages') need of a program
# that links the static engine: found the way this build found them, and their pkg-config
# modules.
set(TBD_CONFIG_DEPENDENCIES "")
set(TBD_PC_REQUIRES_PRIVATE "")
foreach(library IN LISTS TBD_LIBRARIES_BUILT)
  list(GET TBD_LIBRARY_${library}_FINDER 0 how)
  list(GET TBD_LIBRARY_${library}_FINDER 1 what)
  if(how STREQUAL "pkg-config")
    string(TOUPPER ${what} prefix)
    string(APPEND TBD_CONFIG_DEPENDENCIES
      "find_dependency(PkgConfig)\npkg_check_modules(${prefix} REQUIRED QUIET IMPORTED_TARGET ${what})\n")
  else()
    string(APPEND TBD_CONFIG_DEPENDENCIES "find_dependency(${what})\n")
  endif()
  string(APPEND TBD_PC_REQUIRES_PRIVATE " ${TBD_LIBRARY_${library}_PC}")
endforeach()

set(TBD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TarvoskBMPDithering)
install(EXPORT TarvoskBMPDitheringTargets NAMESPACE TarvoskBMPDithering:: DESTINATION ${TBD_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(cmake/TarvoskBMPDitheringConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TarvoskBMPDitheringConfig.cmake INSTALL_DESTINATION ${TBD_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TarvoskBMPDitheringConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TarvoskBMPDitheringConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TarvoskBMPDitheringConfigVersion.cmake
  DESTINATION ${TBD_CMAKE_DIR} COMPONENT development)

# pkg-config: the prefix is found from the .pc file's own place, so a tree installed with
# --prefix somewhere else works as well.
file(RELATIVE_PATH TBD_PC_UP "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
set(TBD_PC_PREFIX "\${pcfiledir}/${TBD_PC_UP}")
set(TBD_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
set(TBD_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
configure_file(cmake/tarvoskbmpdithering.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tarvoskbmpdithering.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tarvoskbmpdithering.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)
# The engine's: `pkg-config --static` adds what libbmpdither.a needs, which links it when only
# the archive is installed.
configure_file(cmake/bmpdither.pc.in ${CMAKE_CURRENT_BINARY_DIR}/bmpdither.pc @ONLY)
# The static engine's, for a program that links libbmpdither.a although libbmpdither.so is
# beside it (the linker would take the shared library for -lbmpdither): it names the archive.
configure_file(cmake/bmpdither-static.pc.in ${CMAKE_CURRENT_BINARY_DIR}/bmpdither-static.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bmpdither.pc ${CMAKE_CURRENT_BINARY_DIR}/bmpdither-static.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

include(Packaging)
