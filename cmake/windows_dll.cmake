# Orvanel.dll: a version resource, and besides MinGW's import library
# (libOrvanel.dll.a) an import library for MSVC's linker (Orvanel.lib),
# made by dlltool from the export list the linker writes (Orvanel.def).
enable_language(RC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvanel.rc.in ${CMAKE_CURRENT_BINARY_DIR}/orvanel.rc @ONLY)
target_sources(orvanel PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/orvanel.rc)

if(MINGW)
  if(NOT CMAKE_DLLTOOL)
    find_program(CMAKE_DLLTOOL NAMES ${ORVANEL_MINGW_PREFIX}-dlltool x86_64-w64-mingw32-dlltool dlltool REQUIRED)
  endif()
  set(ORVANEL_DEF_FILE ${CMAKE_CURRENT_BINARY_DIR}/Orvanel.def)
  set(ORVANEL_MSVC_IMPORT_LIBRARY ${CMAKE_CURRENT_BINARY_DIR}/Orvanel.lib)
  target_link_options(orvanel PRIVATE "-Wl,--output-def,${ORVANEL_DEF_FILE}")
  add_custom_command(TARGET orvanel POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --machine i386:x86-64 --dllname Orvanel.dll
            --input-def ${ORVANEL_DEF_FILE} --output-lib ${ORVANEL_MSVC_IMPORT_LIBRARY}
    BYPRODUCTS ${ORVANEL_MSVC_IMPORT_LIBRARY} ${ORVANEL_DEF_FILE}
    COMMENT "Import library for MSVC: Orvanel.lib")
endif()
