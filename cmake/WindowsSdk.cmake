# The Windows SDK: what a host program needs to use the module and the engine, installed as
# component "sdk" (and packed by CPack into one zip per architecture), with the debug
# information of the DLLs kept apart in component "debug".
#   bin/      TARVOSKBMPDITHERING.dll, bmpdither.dll (stripped)
#   lib/      TARVOSKBMPDITHERING.lib, bmpdither.lib (import libraries for MSVC, made by dlltool
#             from the export definitions), the MinGW import libraries and static engine
#   include/  TarvoskBMPDithering.h, bmpdither.h
#   LICENSE, README-Windows.txt
set(tbd_arch ${CMAKE_SYSTEM_PROCESSOR})
get_filename_component(tbd_tool_dir ${CMAKE_C_COMPILER} DIRECTORY)
string(REGEX REPLACE "-gcc(-posix)?$" "" tbd_triplet_path ${CMAKE_C_COMPILER})
get_filename_component(tbd_triplet ${tbd_triplet_path} NAME)
find_program(TBD_DLLTOOL NAMES ${tbd_triplet}-dlltool dlltool HINTS ${tbd_tool_dir} REQUIRED)
find_program(TBD_OBJCOPY NAMES ${tbd_triplet}-objcopy objcopy HINTS ${tbd_tool_dir} REQUIRED)

# The engine's export definitions, written by the linker.
target_link_options(bmpdither_shared PRIVATE "-Wl,--output-def,${CMAKE_CURRENT_BINARY_DIR}/bmpdither.def")

# For the SDK, in sdk/: MSVC import libraries, and each DLL stripped, its debug information
# kept beside it (NAME.dll.debug, with a link to it in the DLL that a debugger follows). The
# DLLs of the build tree, which the tests use, stay as they were linked.
set(tbd_sdk ${CMAKE_CURRENT_BINARY_DIR}/sdk)
file(MAKE_DIRECTORY ${tbd_sdk})
set(tbd_msvc_libs "")
foreach(dll tarvoskbmpdithering bmpdither_shared)
  if(dll STREQUAL "tarvoskbmpdithering")
    set(def ${PROJECT_SOURCE_DIR}/resources/TarvoskBMPDithering.def)
    set(lib ${tbd_sdk}/TARVOSKBMPDITHERING.lib)
  else()
    set(def ${CMAKE_CURRENT_BINARY_DIR}/bmpdither.def)
    set(lib ${tbd_sdk}/bmpdither.lib)
  endif()
  set(name $<TARGET_FILE_NAME:${dll}>)
  add_custom_command(TARGET ${dll} POST_BUILD
    COMMAND ${TBD_DLLTOOL} -d ${def} -D ${name} -l ${lib}
    COMMAND ${TBD_OBJCOPY} --only-keep-debug $<TARGET_FILE:${dll}> ${name}.debug
    COMMAND ${TBD_OBJCOPY} --strip-all --add-gnu-debuglink=${name}.debug $<TARGET_FILE:${dll}> ${name}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/pe-clear-timestamp.sh ${name}
    WORKING_DIRECTORY ${tbd_sdk} BYPRODUCTS ${lib} VERBATIM)
  list(APPEND tbd_msvc_libs ${lib})
endforeach()

install(FILES ${tbd_sdk}/$<TARGET_FILE_NAME:tarvoskbmpdithering> ${tbd_sdk}/$<TARGET_FILE_NAME:bmpdither_shared>
  DESTINATION bin COMPONENT sdk)
install(FILES ${tbd_msvc_libs} $<TARGET_LINKER_FILE:tarvoskbmpdithering> $<TARGET_LINKER_FILE:bmpdither_shared>
  $<TARGET_FILE:bmpdither_static> DESTINATION lib COMPONENT sdk)
install(FILES include/TarvoskBMPDithering.h include/bmpdither.h DESTINATION include COMPONENT sdk)
install(FILES LICENSE packaging/windows/README-Windows.txt DESTINATION . COMPONENT sdk)
install(FILES ${tbd_sdk}/$<TARGET_FILE_NAME:tarvoskbmpdithering>.debug
  ${tbd_sdk}/$<TARGET_FILE_NAME:bmpdither_shared>.debug DESTINATION bin COMPONENT debug)

if(tbd_arch MATCHES "64")
  set(tbd_arch_name win64)
else()
  set(tbd_arch_name win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL sdk debug)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES FALSE)  # stripped above, with the debug information kept
set(CPACK_ARCHIVE_SDK_FILE_NAME tarvoskbmpdithering-${PROJECT_VERSION}-${tbd_arch_name}-sdk)
set(CPACK_ARCHIVE_DEBUG_FILE_NAME tarvoskbmpdithering-${PROJECT_VERSION}-${tbd_arch_name}-debug)
