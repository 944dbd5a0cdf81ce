# Install rules: the header, the library, the tool, a CMake package
# (find_package(Orvanel) gives Orvanel::orvanel) and a pkg-config file.
#   include/orvanel.h
#   lib/liborvanel.so.X.Y.Z, .so.X, .so   (or liborvanel.a; on Windows
#       bin/Orvanel.dll, lib/libOrvanel.dll.a, lib/Orvanel.lib)
#   lib/cmake/Orvanel/, lib/pkgconfig/orvanel.pc, bin/orvanel
include(CMakePackageConfigHelpers)

set(ORVANEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Orvanel)

# Components, for packagers: Runtime (the shared library with its soname,
# the DLL, the tool) and Development (everything a build needs).
install(TARGETS orvanel EXPORT OrvanelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
if(ORVANEL_MSVC_IMPORT_LIBRARY)
  install(FILES ${ORVANEL_MSVC_IMPORT_LIBRARY} ${ORVANEL_DEF_FILE}
          DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
endif()
install(EXPORT OrvanelTargets NAMESPACE Orvanel:: DESTINATION ${ORVANEL_CMAKE_DIR} COMPONENT Development)

if(TARGET orvanel_cli)
  # The tool finds the library in the install tree's library folder.
  file(RELATIVE_PATH orvanel_bin_to_lib
       ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(orvanel_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${orvanel_bin_to_lib}")
  install(TARGETS orvanel_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
endif()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/OrvanelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/OrvanelConfig.cmake
  INSTALL_DESTINATION ${ORVANEL_CMAKE_DIR})
# Before 1.0 a new minor version may change the interface; after it, only a
# new major version does (as the soname).
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(orvanel_compatibility SameMinorVersion)
else()
  set(orvanel_compatibility SameMajorVersion)
endif()
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/OrvanelConfigVersion.cmake
  COMPATIBILITY ${orvanel_compatibility})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrvanelConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/OrvanelConfigVersion.cmake
        DESTINATION ${ORVANEL_CMAKE_DIR} COMPONENT Development)

# pkg-config: the install prefix is only known when installing (cmake
# --install --prefix may change it), so the file is completed then.
get_target_property(orvanel_output_name orvanel OUTPUT_NAME)  # Orvanel on Windows
if(ORVANEL_BUILDS_SHARED)
  set(ORVANEL_PC_LIBS "-L\${libdir} -l${orvanel_output_name}")
  set(ORVANEL_PC_LIBS_PRIVATE "${CMAKE_THREAD_LIBS_INIT}")
  set(ORVANEL_PC_CFLAGS "-I\${includedir}")
else()
  # Only the static library is installed, so plain --libs must link it.
  set(ORVANEL_PC_LIBS "-L\${libdir} -l${orvanel_output_name} ${ORVANEL_PC_LIBS_STATIC} ${CMAKE_THREAD_LIBS_INIT}")
  set(ORVANEL_PC_LIBS_PRIVATE "")
  set(ORVANEL_PC_CFLAGS "-I\${includedir} -DORVANEL_STATIC")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(ORVANEL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(ORVANEL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(ORVANEL_PC_PREFIX "@ORVANEL_PC_PREFIX@")  # kept for the install step
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvanel.pc.in ${CMAKE_CURRENT_BINARY_DIR}/orvanel.pc.in @ONLY)
install(CODE "
  set(ORVANEL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/orvanel.pc.in\" \"${CMAKE_CURRENT_BINARY_DIR}/orvanel.pc\" @ONLY)"
  COMPONENT Development)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvanel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
