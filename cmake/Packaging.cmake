# Packages by CPack, for this project built on its own (not as a part of another): on Linux
# Debian packages by component, each with its copyright file and changelog; on Windows an SDK
# zip (see WindowsSdk.cmake).
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_PACKAGE_NAME tarvoskbmpdithering)
set(CPACK_PACKAGE_VENDOR "TarvoskBMPDithering developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "TarvoskBMPDithering developers <dev@tarvoskbmpdithering.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)

if(WIN32)
  include(WindowsSdk)
  include(CPack)
  return()
endif()

# The copyright file in Debian's machine-readable form, from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE tbd_license)
string(REGEX REPLACE "\n+$" "" tbd_license "${tbd_license}")
string(REGEX REPLACE "\n\n" "\n.\n" tbd_license "${tbd_license}")
string(REGEX REPLACE "\n" "\n " TBD_LICENSE_TEXT " ${tbd_license}")
configure_file(packaging/debian/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright @ONLY)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz
  DEPENDS packaging/debian/changelog VERBATIM)
add_custom_target(tbd_debian_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz)

set(tbd_packages module engine tool development)
if(TBD_INSTALL_PYTHON)
  list(APPEND tbd_packages python)
endif()
set(tbd_name_module libtarvoskbmpdithering1)
set(tbd_name_engine libbmpdither1)
set(tbd_name_tool bmpdither)
set(tbd_name_development libbmpdither-dev)
set(tbd_name_python python3-bmpdither)
foreach(component IN LISTS tbd_packages)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${tbd_name_${component}})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${tbd_name_${component}} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${tbd_packages})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE tarvoskbmpdithering)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tarvoskbmpdithering.org/")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_CURRENT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # shlibs files and the ldconfig trigger
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# the first Debian revision of this version: a package that is not native keeps the changelog
# as changelog.Debian.gz
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(tbd_same "(= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
set(tbd_atleast "(>= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_MODULE_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_MODULE_DESCRIPTION "black-and-white halftones of BMP pictures - module
The module of TarvoskBMPDithering: a shared library with one C call,
BMPDitherDLL(input, output), that reads a BMP picture, reduces it to gray,
ordered-dithers it against the 8x8 Bayer matrix and writes an 8-bit BMP whose
pixels are only black or white. The output replaces its file atomically.

It depends on nothing beyond the C and C++ runtime libraries.")

set(CPACK_DEBIAN_ENGINE_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_ENGINE_DESCRIPTION "black-and-white halftones of pictures - engine library
The engine of TarvoskBMPDithering: the core of the module with a richer C API
(bmpdither.h). It reads BMP, PNG, JPEG, TIFF and PNM pictures, halftones them
with 17 methods (ordered Bayer, clustered-dot and blue-noise maps, eight error
diffusions) and tone rules, and writes BMP, 1-bit PNG, PBM or CCITT G4 TIFF,
from and to files, memory or raw pixel buffers, with every failure reported
in words.")

set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
# the engine is this build's own: the system's shlibs do not know it
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libbmpdither1 ${tbd_atleast}")
set(CPACK_DEBIAN_TOOL_DESCRIPTION "turn pictures into black-and-white halftones
bmpdither reads BMP, PNG, JPEG, TIFF and PNM pictures, reduces them to gray
and halftones them for thermal printers, e-paper panels, laser engravers or
fax-like pages: ordered dithers, clustered-dot screens, blue noise and error
diffusion, with linear-light tone and 1-bit output. It works on one picture or
a whole batch at once, on every core.")

# bmpdither serve as a systemd unit, off until enabled (where the tool has serve built in)
if(TBD_HAVE_SERVE)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/bmpdither-serve.service DESTINATION /lib/systemd/system
    COMPONENT tool)
endif()

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# a program that links the static engine links the libraries it was built with
set(tbd_dev_depends "libtarvoskbmpdithering1 ${tbd_same}, libbmpdither1 ${tbd_same}")
foreach(library IN LISTS TBD_LIBRARIES_BUILT)
  string(APPEND tbd_dev_depends ", ${TBD_LIBRARY_${library}_DEV}")
endforeach()
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${tbd_dev_depends}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "black-and-white halftones of pictures - development files
The headers of the TarvoskBMPDithering module (TarvoskBMPDithering.h) and of
its engine (bmpdither.h), the links to link against both, the static engine
library (pkg-config bmpdither-static), pkg-config files, a CMake package and
the section-3 manual page.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, libbmpdither1 ${tbd_atleast}")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-numpy, python3-pil")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "black-and-white halftones of pictures - Python 3 package
The Python package bmpdither over the TarvoskBMPDithering engine:
dither_file (names or file objects), dither_bytes, dither_array (numpy) and
dither_image (Pillow), with every halftoning method and option of the engine
as typed keyword arguments and failures as exceptions. The work runs without
the global interpreter lock.")

include(CPack)
