# Layers of the suite's libraries, and the check that dependencies point one way.
#
#   win32 < com < common < platform (the other platform layers) < editor, cover, plugins < program
#
# A library links libraries of its own layer or of lower ones. editor, cover
# and plugins stand side by side: none of them links another. The leaf
# libraries (layer "leaf": the kernel library in dsp/ and resources/) may be
# linked from any layer and themselves link only win32 and other leaves.
# "program" is where a deliverable's modules are joined (editor/program,
# cover/app): it may link any layer, and nothing links it.
#
# sv_library gives every library the layer of its folder (sv_layer_of_folder);
# a library outside those folders (test fixtures) has none and is not checked.
# The check looks at every link of every layered library, whether made by
# sv_library or by a later target_link_libraries, once the top directory has
# been read, and fails the configuration for each link that points upward.
include_guard(GLOBAL)

set(SV_LAYERS win32 com common platform editor cover plugins program leaf)
# Rank of each layer that is not a leaf; side-by-side layers share a rank.
set(SV_LAYER_RANK_win32 0)
set(SV_LAYER_RANK_com 1)
set(SV_LAYER_RANK_common 2)
set(SV_LAYER_RANK_platform 3)
set(SV_LAYER_RANK_editor 4)
set(SV_LAYER_RANK_cover 4)
set(SV_LAYER_RANK_plugins 4)
set(SV_LAYER_RANK_program 5)

# Folders (relative to the source root) and their layers; the first folder
# that is the library's folder or one of its parents decides.
set(SV_LAYER_FOLDERS
  platform/win32=win32
  platform/com=com
  platform=platform
  common=common
  dsp=leaf
  resources=leaf
  editor/program=program
  cover/app=program
  editor=editor
  cover=cover
  plugins=plugins)

# Folders kept apart inside a layer: a library in the first folder links no
# library in the second, directly or through others. The editor's shell
# reaches the editing view and the analysis windows only through what the
# program registers (appshell/EditorParts.h).
set(SV_LAYER_APART
  editor/app/shell=editor/app/view
  editor/app/shell=editor/effects/analysis)

# sv_folder_in(<out-var> <folder> <prefix>)
# TRUE when <folder> is <prefix> or lies inside it.
function(sv_folder_in out folder prefix)
  string(LENGTH "${prefix}/" length)
  string(SUBSTRING "${folder}/" 0 ${length} head)
  if(head STREQUAL "${prefix}/")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# sv_layer_of_folder(<out-var> <folder>)
# The layer of a library defined in <folder> (relative to the source root),
# or an empty string for folders outside the layers.
function(sv_layer_of_folder out folder)
  set(layer "")
  foreach(rule IN LISTS SV_LAYER_FOLDERS)
    string(REPLACE "=" ";" rule "${rule}")
    list(GET rule 0 prefix)
    list(GET rule 1 candidate)
    sv_folder_in(inside "${folder}" "${prefix}")
    if(inside)
      set(layer ${candidate})
      break()
    endif()
  endforeach()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# sv_set_layer(<target> <layer> [<folder>])
# Declares the layer of a library and the folder it is defined in (relative
# to the source root, for the folders kept apart); sv_library calls it.
function(sv_set_layer target layer)
  if(NOT layer IN_LIST SV_LAYERS)
    message(FATAL_ERROR "${target}: unknown layer '${layer}' (one of: ${SV_LAYERS})")
  endif()
  set_property(TARGET ${target} PROPERTY SV_LAYER ${layer})
  if(ARGC GREATER 2)
    set_property(TARGET ${target} PROPERTY SV_FOLDER "${ARGV2}")
  endif()
  set_property(GLOBAL APPEND PROPERTY SV_LAYERED_TARGETS ${target})
endfunction()

# sv_layer_allows(<out-var> <from-layer> <to-layer>)
# TRUE when a library of <from-layer> may link one of <to-layer>.
function(sv_layer_allows out from to)
  set(allowed FALSE)
  if(to STREQUAL "leaf")
    set(allowed TRUE)
  elseif(from STREQUAL "leaf")
    if(to STREQUAL "win32")
      set(allowed TRUE)
    endif()
  elseif(from STREQUAL to)
    set(allowed TRUE)
  elseif(SV_LAYER_RANK_${to} LESS SV_LAYER_RANK_${from})
    set(allowed TRUE)
  endif()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

# sv_layered_links(<out-var> <target> <layered-targets>)
# The layered libraries <target> links itself, privately or publicly.
function(sv_layered_links out target targets)
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  set(items)
  foreach(item IN LISTS links interface)
    # Private links of a static library reach its users as $<LINK_ONLY:...>.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST targets)
      list(APPEND items "${item}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES items)
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

# sv_check_apart(<targets>)
# Reports every library of a folder kept apart that reaches, through any
# chain of links, a library of the folder it is kept from.
function(sv_check_apart targets)
  foreach(rule IN LISTS SV_LAYER_APART)
    string(REPLACE "=" ";" rule "${rule}")
    list(GET rule 0 from_folder)
    list(GET rule 1 to_folder)
    foreach(target IN LISTS targets)
      get_target_property(folder ${target} SV_FOLDER)
      sv_folder_in(inside "${folder}" "${from_folder}")
      if(NOT folder OR NOT inside)
        continue()
      endif()
      # Breadth first over the links, each library once.
      set(seen ${target})
      set(queue ${target})
      while(queue)
        list(POP_FRONT queue current)
        sv_layered_links(links ${current} "${targets}")
        foreach(item IN LISTS links)
          if(item IN_LIST seen)
            continue()
          endif()
          list(APPEND seen ${item})
          list(APPEND queue ${item})
          get_target_property(item_folder ${item} SV_FOLDER)
          sv_folder_in(reached "${item_folder}" "${to_folder}")
          if(item_folder AND reached)
            message(SEND_ERROR "Layer check: ${target} (${from_folder}) reaches ${item} (${to_folder}) through "
                               "its links; the two are kept apart (see cmake/SonavelleLayers.cmake).")
          endif()
        endforeach()
      endwhile()
    endforeach()
  endforeach()
endfunction()

# sv_check_layers()
# Reports every link from a layered library to a library of a layer it may
# not use, and every link between folders kept apart, and fails the
# configuration when there is one.
function(sv_check_layers)
  get_property(targets GLOBAL PROPERTY SV_LAYERED_TARGETS)
  sv_check_apart("${targets}")
  foreach(target IN LISTS targets)
    get_target_property(from ${target} SV_LAYER)
    sv_layered_links(items ${target} "${targets}")
    foreach(item IN LISTS items)
      get_target_property(to ${item} SV_LAYER)
      sv_layer_allows(allowed ${from} ${to})
      if(NOT allowed)
        message(SEND_ERROR "Layer check: ${target} (layer ${from}) links ${item} (layer ${to}), "
                           "which its layer may not use (see cmake/SonavelleLayers.cmake).")
      endif()
    endforeach()
  endforeach()
endfunction()
