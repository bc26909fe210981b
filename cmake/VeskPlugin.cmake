# A render-system (or other) plug-in: a loadable module without the "lib" prefix, built next to the other
# plug-ins, reaching the engine only through VeskMain's exported classes.
function(vesk_add_plugin name)
  cmake_parse_arguments(ARG "NO_INSTALL" "OUTPUT_DIRECTORY" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY "${VESK_PLUGIN_OUTPUT_DIRECTORY}")
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}"
    INSTALL_RPATH "$ORIGIN/..")
  target_link_libraries(${name} PRIVATE Vesk::VeskMain ${ARG_LIBRARIES})
  vesk_target_defaults(${name})
  if(NOT ARG_NO_INSTALL)
    install(TARGETS ${name} LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}/Vesk")
  endif()
endfunction()
