# Runs with cmake -P (see CMakeLists.txt).
include(${SV_CMAKE_DIR}/SonavelleLayers.cmake)
function(fail text)
  message(SEND_ERROR "${text}")
endfunction()

# The folder table: prefixes match whole folder names only.
set(folder_cases
  "platform/win32=win32"
  "platform/com=com"
  "platform/com/tools=com"
  "platform/compat=platform"
  "platform/engine/devices=platform"
  "common=common"
  "dsp=leaf"
  "resources=leaf"
  "resources2="
  "editor/app/shell=editor"
  "editor/program=program"
  "editorial="
  "cover/core=cover"
  "cover/app=program"
  "plugins/vsthost=plugins"
  "tests/platform/com="
  "=")
foreach(entry IN LISTS folder_cases)
  string(FIND "${entry}" "=" at)
  string(SUBSTRING "${entry}" 0 ${at} folder)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${entry}" ${at} -1 expected)
  sv_layer_of_folder(layer "${folder}")
  if(NOT layer STREQUAL expected)
    fail("folder '${folder}': layer '${layer}', expected '${expected}'")
  endif()
endforeach()

function(configure case out_result out_output)
  file(REMOVE_RECURSE ${WORK_DIR}/${case})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${WORK_DIR}/${case} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DSV_CMAKE_DIR=${SV_CMAKE_DIR} -DSV_LAYER_CASE=${case}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  # Messages come wrapped at word boundaries: one line each again.
  string(REGEX REPLACE "\n +" " " output "${output}")
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

# Every allowed link together: the project configures.
configure(allowed result output)
if(NOT result EQUAL 0)
  fail("the project with allowed links only was refused:\n${output}")
endif()

# Each upward or sideways link is reported, and nothing else.
configure(upward result output)
message("${output}")
if(result EQUAL 0)
  fail("the project with upward links configured")
endif()
set(expected
  "lo_common (layer common) links engine (layer platform)"
  "lo_win32 (layer win32) links lo_com (layer com)"
  "shell (layer editor) links joined (layer program)"
  "shell (app/shell) reaches view (app/view)"
  "server (layer plugins) links view (layer editor)"
  "designer (layer cover) links server (layer plugins)"
  "kernel (layer leaf) links engine (layer platform)"
  "late (layer com) links lo_common (layer common)")
foreach(line IN LISTS expected)
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    fail("not reported: ${line}")
  endif()
endforeach()
string(REGEX MATCHALL "Layer check: " reports "${output}")
list(LENGTH reports count)
list(LENGTH expected wanted)
if(NOT count EQUAL wanted)
  fail("${count} links reported, expected ${wanted}")
endif()
