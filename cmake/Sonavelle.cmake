# Shared build rules of the suite.
include_guard(GLOBAL)

# Flags for our own code: warnings are errors. Third-party headers come in as
# SYSTEM includes so their warnings do not count against us.
set(SV_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter)
# g++ 12 reports overlapping copies inside std::string assignments at -O3 that
# cannot happen (a known false positive of that release's libstdc++).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND SV_WARNINGS -Wno-restrict)
endif()
# g++ cannot pair a class's destroying operator delete (tasks wait for their
# worker before they are destroyed) with the new that made the object, and
# at -O3 reports every such delete as mismatched.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND SV_WARNINGS -Wno-mismatched-new-delete)
endif()

set(SV_SANITIZE_FLAGS)
if(SV_SANITIZE)
  set(SV_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${SV_SANITIZE_FLAGS})
  add_link_options(${SV_SANITIZE_FLAGS})
endif()

# Every library has a layer, and links only layers below its own (checked
# once the top directory has been read).
include(SonavelleLayers)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL sv_check_layers)

# sv_library(NAME <target> [STATIC|SHARED] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [LAYER <layer>])
# A library of the suite. Its public headers live in <folder>/include. Its
# layer is that of its folder unless LAYER names one.
function(sv_library)
  cmake_parse_arguments(ARG "STATIC;SHARED;MODULE" "NAME;LAYER" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  elseif(ARG_MODULE)
    set(kind MODULE)
  endif()
  add_library(${ARG_NAME} ${kind} ${ARG_SOURCES})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_options(${ARG_NAME} PRIVATE ${SV_WARNINGS})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  set(layer ${ARG_LAYER})
  if(NOT layer)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    sv_layer_of_folder(layer "${folder}")
  endif()
  if(layer)
    sv_set_layer(${ARG_NAME} ${layer})
  endif()
endfunction()

# sv_test(NAME <binary> SOURCES ... LIBS ... [GUI] [LABELS ...])
# One GoogleTest binary per module. Each process gets a fresh SONAVELLE_HOME
# from the shared test main (tests/support), so no test touches the user's
# settings. GUI tests need a display; test.sh runs CTest under Xvfb.
function(sv_test)
  cmake_parse_arguments(ARG "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "sv_test(${ARG_NAME}): no test sources")
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE ${SV_WARNINGS})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} sv_testmain GTest::gtest GTest::gmock)
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  set(timeout 600)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  set(labels ${ARG_LABELS})
  if(ARG_GUI)
    list(APPEND labels gui)
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${timeout} LABELS "${labels}"
    ENVIRONMENT "SV_SOURCE_DIR=${CMAKE_SOURCE_DIR};SV_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# sv_check_folders(ROOTS <folder>... [EXCLUDE <folder>...])
# Fails the configuration when a folder under the roots holds a CMakeLists.txt
# that no add_subdirectory reached: a module missing from the lists of the top
# CMakeLists.txt would otherwise be left out of the build without a word.
function(sv_check_folders)
  cmake_parse_arguments(ARG "" "" "ROOTS;EXCLUDE" ${ARGN})
  set(built)
  set(queue ${CMAKE_SOURCE_DIR})
  while(queue)
    list(POP_FRONT queue dir)
    list(APPEND built ${dir})
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND queue ${children})
  endwhile()
  foreach(root IN LISTS ARG_ROOTS)
    file(GLOB_RECURSE lists ${CMAKE_SOURCE_DIR}/${root}/CMakeLists.txt)
    foreach(list IN LISTS lists)
      get_filename_component(dir ${list} DIRECTORY)
      file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
      set(excluded FALSE)
      foreach(skip IN LISTS ARG_EXCLUDE)
        if(folder STREQUAL skip OR folder MATCHES "^${skip}/")
          set(excluded TRUE)
        endif()
      endforeach()
      if(NOT excluded AND NOT dir IN_LIST built)
        message(SEND_ERROR "${folder}/CMakeLists.txt is not part of the build: add the folder to the lists "
                           "of the top CMakeLists.txt (or to its parent's add_subdirectory calls).")
      endif()
    endforeach()
  endforeach()
endfunction()
