# Checks that the tree's #include "..." lines point down the layers.
#   cmake -DROOT=<top folder> -P CheckIncludeDirections.cmake
# Every .h/.cpp file below a layer's folders may include its own layer's headers and those of the
# layers its row names; an include of any other layer's folder is reported, and the check fails.
# Includes that name no layer's folder (Qt, system and generated headers) are not checked.
# A folder belongs to the layer with the longest matching folder (Source/Forms/Main is not
# Source/Forms).

cmake_minimum_required(VERSION 3.25)

# layer        : folders                                                  : layers it may include
set(layers
  "platform    : Platform                                                 :"
  "xulib       : xuLib/Common                                             : platform"
  "xulib_gui   : xuLib/GUI                                                : platform xulib"
  "media       : Source/Media                                             : platform xulib"
  "base        : Source/Base Source/Footage Source/Alerts Source/PictoLink : platform xulib media"
  "directshow  : Components/DirectShow                                    : platform xulib media"
  "engine      : Source/Engine                                            : platform xulib media base directshow"
  "resources   : Source/Resources                  : platform xulib xulib_gui media base directshow engine"
  "controls    : Source/Controls                   : platform xulib xulib_gui media base directshow engine resources"
  "forms       : Source/Forms                      : platform xulib xulib_gui media base directshow engine resources
                                                     controls"
  "main_window : Source/Forms/Main                 : platform xulib xulib_gui media base directshow engine resources
                                                     controls forms"
  "kivo        : Source/Startup Source/Kivo.cpp    : platform xulib xulib_gui media base directshow engine resources
                                                     controls forms main_window"
  "programs    : Player Tools/PictoLinkUpdate Installation
                                                   : platform xulib xulib_gui media base directshow engine resources
                                                     controls forms")

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<top folder> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(names)
set(all_folders)
foreach(row IN LISTS layers)
  string(REGEX REPLACE "[ \t\n]+" " " row "${row}")
  if(NOT row MATCHES "^ *([a-z_]+) *: *([^:]+) *:(.*)$")
    message(FATAL_ERROR "bad layer row: ${row}")
  endif()
  set(name ${CMAKE_MATCH_1})
  separate_arguments(folders UNIX_COMMAND "${CMAKE_MATCH_2}")
  separate_arguments(uses UNIX_COMMAND "${CMAKE_MATCH_3}")
  list(APPEND names ${name})
  set(uses_${name} ${uses})
  foreach(folder IN LISTS folders)
    set(layer_of_${folder} ${name})
    list(APPEND all_folders ${folder})
  endforeach()
endforeach()
foreach(name IN LISTS names)
  foreach(used IN LISTS uses_${name})
    if(NOT used IN_LIST names)
      message(FATAL_ERROR "layer ${name} uses ${used}, which is no layer")
    endif()
  endforeach()
endforeach()

# The layer of a path relative to ROOT (empty when no layer's folder holds it).
function(layer_of path out)
  set(best "")
  set(best_length 0)
  foreach(folder IN LISTS all_folders)
    string(LENGTH "${folder}" length)
    if((path STREQUAL folder OR path MATCHES "^${folder}/") AND length GREATER best_length)
      set(best ${layer_of_${folder}})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(files)
foreach(folder IN LISTS all_folders)
  if(IS_DIRECTORY "${ROOT}/${folder}")
    file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    list(APPEND files ${found})
  elseif(EXISTS "${ROOT}/${folder}")
    list(APPEND files ${folder})
  endif()
endforeach()
list(REMOVE_DUPLICATES files)
list(SORT files)

set(faults 0)
foreach(file IN LISTS files)
  layer_of("${file}" own)
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "\"([^\"]+)\"")
      continue()
    endif()
    set(included ${CMAKE_MATCH_1})
    layer_of("${included}" target)
    if(target AND NOT target STREQUAL own AND NOT target IN_LIST uses_${own})
      message("${file} includes \"${included}\": ${own} may not include ${target}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH files checked)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) point up the layers (see cmake/CheckIncludeDirections.cmake)")
endif()
message("include directions: ${checked} files checked, all point down the layers")
