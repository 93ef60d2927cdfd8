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
