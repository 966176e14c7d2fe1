# Run by the build (cmake -P) for one layer of the program, made by
# tarnwick_layer (layers.cmake): fails when a file of the layer includes a
# header by anything but "tarnwick/<layer>/<file>", or from a layer that it
# does not link, or when it links a layer that none of its files includes.
# CONFIG names the file that sets LAYER, LAYERS and FILES;
# STAMP is touched when all is well.
cmake_minimum_required(VERSION 3.25)
include(${CONFIG})
list(JOIN LAYERS ", " linked)
set(problems)
set(included)
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(NOT line MATCHES "\"tarnwick/([a-z0-9_]+)/[^\"/]+\"")
      list(APPEND problems
        "${file}: ${line}: name the header from the include root (\"tarnwick/<layer>/<file>\")")
    elseif(NOT CMAKE_MATCH_1 STREQUAL LAYER AND NOT CMAKE_MATCH_1 IN_LIST LAYERS)
      list(APPEND problems
        "${file}: ${line}: layer ${LAYER} does not link ${CMAKE_MATCH_1} (it links: ${linked})")
    else()
      list(APPEND included ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
foreach(layer IN LISTS LAYERS)
  if(NOT layer IN_LIST included)
    list(APPEND problems
      "layer ${LAYER} links ${layer}, which none of its files includes")
  endif()
endforeach()
if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
file(TOUCH ${STAMP})
