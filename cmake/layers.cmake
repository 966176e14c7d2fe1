# The program's layers: one folder below tools/tarnwick/ and one static
# library (tarnwick_<folder>) each. Every header of the program is included
# from one root, tools/, by its layer: "tarnwick/format/reader.h".
#
# tarnwick_layer(<name> [LAYERS <layer>...] [SOURCES <file>...])
#   Makes the library tarnwick_<name> of the folder that calls it, linked
#   with the layers named after LAYERS (an interface library when the
#   layer has headers only). Those must be made before it (in
#   tools/tarnwick/CMakeLists.txt, lowest first), so that no layer can use
#   one above it. Every build checks each .h and .cc file of the folder:
#   a quoted include must name "tarnwick/<layer>/..." with the layer's own
#   name or one of its LAYERS, and every layer of LAYERS must be included
#   somewhere; the build fails otherwise.

set(TARNWICK_INCLUDE_ROOT ${PROJECT_SOURCE_DIR}/tools)

function(tarnwick_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LAYERS;SOURCES")
  set(libraries)
  foreach(layer IN LISTS arg_LAYERS)
    if(NOT TARGET tarnwick_${layer})
      message(FATAL_ERROR "layer ${name} names ${layer}, which is no layer "
        "made before it (tools/tarnwick/CMakeLists.txt adds them lowest first)")
    endif()
    list(APPEND libraries tarnwick_${layer})
  endforeach()

  if(arg_SOURCES)
    add_library(tarnwick_${name} STATIC ${arg_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(tarnwick_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(tarnwick_${name} ${scope} ${TARNWICK_INCLUDE_ROOT})
  target_link_libraries(tarnwick_${name} ${scope} ${libraries})

  file(GLOB files CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  set(config ${CMAKE_CURRENT_BINARY_DIR}/layer-includes.cmake)
  file(CONFIGURE OUTPUT ${config} CONTENT
       "set(LAYER \"${name}\")\nset(LAYERS \"${arg_LAYERS}\")\nset(FILES \"${files}\")\n")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layer-includes.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DCONFIG=${config} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/check-layer.cmake
    DEPENDS ${files} ${config} ${PROJECT_SOURCE_DIR}/cmake/check-layer.cmake
    COMMENT "Checking the includes of layer ${name}"
    VERBATIM)
  add_custom_target(tarnwick_${name}_includes DEPENDS ${stamp})
  add_dependencies(tarnwick_${name} tarnwick_${name}_includes)
endfunction()
