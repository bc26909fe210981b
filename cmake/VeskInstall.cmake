include(CMakePackageConfigHelpers)

set(VESK_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Vesk")
set(VESK_INSTALL_PLUGINDIR "${CMAKE_INSTALL_LIBDIR}/Vesk")

get_property(_vesk_exported GLOBAL PROPERTY VESK_EXPORTED_TARGETS)
install(TARGETS VeskMain ${_vesk_exported}
  EXPORT VeskTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  FILE_SET HEADERS DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/Vesk")

# The plug-in folder exists even before any plug-in is installed, so hosts can always point at it.
install(DIRECTORY DESTINATION "${VESK_INSTALL_PLUGINDIR}")

install(EXPORT VeskTargets NAMESPACE Vesk:: DESTINATION "${VESK_INSTALL_CMAKEDIR}")
export(EXPORT VeskTargets NAMESPACE Vesk:: FILE "${PROJECT_BINARY_DIR}/VeskTargets.cmake")

configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/VeskConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/VeskConfig.cmake"
  INSTALL_DESTINATION "${VESK_INSTALL_CMAKEDIR}"
  PATH_VARS VESK_INSTALL_PLUGINDIR)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/VeskConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/VeskConfig.cmake" "${PROJECT_BINARY_DIR}/VeskConfigVersion.cmake"
  DESTINATION "${VESK_INSTALL_CMAKEDIR}")
