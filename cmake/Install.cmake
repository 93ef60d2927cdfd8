# Installation: the shared library with its SONAME links, the public header, the tool and its
# manual page, a CMake package and a pkg-config file; and the Debian package built by CPack.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tarvoskbmpdithering EXPORT TarvoskBMPDitheringTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS bmpdither_shared bmpdither_static EXPORT TarvoskBMPDitheringTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/TarvoskBMPDithering.h include/bmpdither.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)
# The tool finds the engine beside it in a prefix the loader does not search.
set_target_properties(bmpdither PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS bmpdither RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES docs/bmpdither.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
install(FILES docs/bmpdither.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

set(TBD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TarvoskBMPDithering)
install(EXPORT TarvoskBMPDitheringTargets NAMESPACE TarvoskBMPDithering:: DESTINATION ${TBD_CMAKE_DIR}
  COMPONENT development)
# which format libraries the static engine needs: TRUE or FALSE for the package file
foreach(tbd_dep SPNG JPEG TIFF)
  if((tbd_dep STREQUAL "SPNG" AND TARGET PkgConfig::SPNG) OR (NOT tbd_dep STREQUAL "SPNG" AND ${tbd_dep}_FOUND))
    set(TBD_HAVE_${tbd_dep} TRUE)
  else()
    set(TBD_HAVE_${tbd_dep} FALSE)
  endif()
endforeach()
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
# The engine's: `pkg-config --static` adds what libbmpdither.a needs.
set(TBD_PC_REQUIRES_PRIVATE "")
if(TBD_HAVE_SPNG)
  string(APPEND TBD_PC_REQUIRES_PRIVATE " spng")
endif()
if(TBD_HAVE_JPEG)
  string(APPEND TBD_PC_REQUIRES_PRIVATE " libjpeg")
endif()
if(TBD_HAVE_TIFF)
  string(APPEND TBD_PC_REQUIRES_PRIVATE " libtiff-4")
endif()
configure_file(cmake/bmpdither.pc.in ${CMAKE_CURRENT_BINARY_DIR}/bmpdither.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bmpdither.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# Packages, for this project built on its own (not as a part of another).
if(PROJECT_IS_TOP_LEVEL)
  set(CPACK_PACKAGE_NAME tarvoskbmpdithering)
  set(CPACK_PACKAGE_VENDOR "TarvoskBMPDithering developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BMP to black-and-white ordered-dither halftone: library and bmpdither tool")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_CONTACT "TarvoskBMPDithering developers <dev@tarvosk.invalid>")
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # shlibs file and the ldconfig trigger
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  include(CPack)
endif()
