# The build holds the folders to the layer table (tests/sources/layers) as the source check
# does: each folder's targets compile with an include path that shows only that folder and the
# folders of the rows below it, so that including a higher folder, in quotes or in angle
# brackets, is an error of the compiler, and linking a target of such a folder stops the
# configuration. The path is a folder in the build tree of links to those source folders, in
# place of the source root that every other target sees. Included after the folders of the
# table have made their targets.

set(layer_views ${CMAKE_BINARY_DIR}/layer-includes)
file(REMOVE_RECURSE ${layer_views})
file(STRINGS ${PROJECT_SOURCE_DIR}/tests/sources/layers layer_lines)
set(layer_rows 0)
foreach(line IN LISTS layer_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  separate_arguments(folders UNIX_COMMAND "${line}")
  if(folders)
    set(layer_row_${layer_rows} ${folders})
    math(EXPR layer_rows "${layer_rows} + 1")
  endif()
endforeach()

# The targets made in `dir` and in the folders below it.
function(layer_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    layer_targets(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The root in a target's own and its users' include paths becomes the folder's view.
function(use_layer_view target view)
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(dirs ${target} ${property})
    if(dirs AND "${PROJECT_SOURCE_DIR}" IN_LIST dirs)
      list(FIND dirs "${PROJECT_SOURCE_DIR}" at)
      list(REMOVE_ITEM dirs "${PROJECT_SOURCE_DIR}")
      list(INSERT dirs ${at} ${view})
      set_property(TARGET ${target} PROPERTY ${property} ${dirs})
    endif()
  endforeach()
endfunction()

math(EXPR last_row "${layer_rows} - 1")
foreach(row RANGE ${last_row})
  foreach(folder IN LISTS layer_row_${row})
    string(REPLACE "/" "-" view_name ${folder})
    set(view ${layer_views}/${view_name})
    set(visible ${folder})
    math(EXPR below "${row} + 1")
    if(below LESS_EQUAL last_row)
      foreach(lower RANGE ${below} ${last_row})
        list(APPEND visible ${layer_row_${lower}})
      endforeach()
    endif()
    foreach(shown IN LISTS visible)
      get_filename_component(parent ${view}/${shown} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${shown} ${view}/${shown} SYMBOLIC)
    endforeach()
    layer_targets(${PROJECT_SOURCE_DIR}/${folder} targets)
    foreach(target IN LISTS targets)
      use_layer_view(${target} ${view})
      set(layer_row_of_${target} ${row})
      set(layer_folder_of_${target} ${folder})
    endforeach()
    list(APPEND layer_targets ${targets})
  endforeach()
endforeach()

# A link carries its target's include path with it, so a link to a folder that is not below is
# refused here, as the source check refuses it.
foreach(target IN LISTS layer_targets)
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(links ${target} ${property})
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT DEFINED layer_row_of_${link})
        continue()
      endif()
      if(NOT layer_folder_of_${link} STREQUAL layer_folder_of_${target} AND
         NOT layer_row_of_${link} GREATER layer_row_of_${target})
        message(FATAL_ERROR "${target} (${layer_folder_of_${target}}) links ${link} "
                            "(${layer_folder_of_${link}}), which is not below it in the layer table")
      endif()
    endforeach()
  endforeach()
endforeach()
