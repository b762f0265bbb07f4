# Script-mode helper of the generators that build files into the programs
# (dialog templates, icons): each file becomes a NUL-terminated C++ byte
# array.
#
# sv_embed_arrays(<list file> <declaration> <arrays var> <files var>)
# reads the ;-separated paths in <list file> (empty entries skipped) and sets
# <arrays var> to one definition a file, "<declaration><i>[] = {...};" with i
# counting from 0, and <files var> to the paths in the same order.
function(sv_embed_arrays list declaration arrays_var files_var)
  file(READ ${list} paths)
  set(arrays "")
  set(kept "")
  set(n 0)
  foreach(f IN LISTS paths)
    if(f STREQUAL "")
      continue()
    endif()
    file(READ ${f} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
    string(APPEND arrays "${declaration}${n}[] = {${hex}0x00};\n")
    list(APPEND kept ${f})
    math(EXPR n "${n} + 1")
  endforeach()
  set(${arrays_var} "${arrays}" PARENT_SCOPE)
  set(${files_var} "${kept}" PARENT_SCOPE)
endfunction()

# Writes <out> only when its text changes, so what includes it is not
# rebuilt for nothing.
function(sv_write_if_changed out text)
  file(WRITE ${out}.tmp "${text}")
  file(COPY_FILE ${out}.tmp ${out} ONLY_IF_DIFFERENT)
endfunction()
