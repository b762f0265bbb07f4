# Shared build rules of the suite.
include_guard(GLOBAL)

# Flags for our own code: warnings are errors. Third-party headers come in as
# SYSTEM includes so their warnings do not count against us.
set(SV_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter)
# g++ 12 reports overlapping copies, copies and reads out of bounds and
# copies of impossible sizes inside std::string operations at -O1 and above
# that cannot happen (known false positives of that release's libstdc++; its
# system-header exemption does not reach them through a precompiled header).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND SV_WARNINGS -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
endif()
# g++ cannot pair a class's destroying operator delete (tasks wait for their
# worker before they are destroyed) with the new that made the object, and
# at -O3 reports every such delete as mismatched.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND SV_WARNINGS -Wno-mismatched-new-delete)
endif()
# A unity build (test.sh turns it on) compiles several of a target's files as
# one: a test fixture kept in a file's anonymous namespace then looks to g++
# like a type from another file's, which it is not.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND SV_WARNINGS -Wno-subobject-linkage)
endif()

# g++'s "undefined" group leaves out float-cast-overflow (a float converted
# to an integer it does not fit), so it is named on its own. No report is
# recovered from: the first one ends the process and fails its test.
set(SV_SANITIZE_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
  -fno-sanitize-recover=all)

# Fuzzing (clang only): every library is built with coverage guidance and the
# same address and undefined-behaviour checks as the sanitizer build, so a
# fuzz target never runs unchecked. Build the fuzz_* targets in a separate
# build folder (see tests/README.md).
option(SV_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(SV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SV_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  set(SV_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(SV_SANITIZE)
  add_compile_options(${SV_SANITIZE_FLAGS})
  add_link_options(${SV_SANITIZE_FLAGS})
endif()

# The linker the compiler driver calls (-fuse-ld=<name>), e.g. mold, which
# links the large sanitizer binaries several times faster than the default.
set(SV_LINKER "" CACHE STRING "Linker for the compiler driver to use (-fuse-ld), empty for its default")
if(SV_LINKER)
  add_link_options(-fuse-ld=${SV_LINKER})
  # mold 1.10 can start the read-only-after-relocation range a few bytes
  # below a page it leaves unmapped; the loader then refuses the binary
  # ("cannot apply additional memory protection after relocation"). The
  # test builds that link with it go without that range.
  if(SV_LINKER STREQUAL "mold")
    add_link_options(-Wl,-z,norelro)
  endif()
endif()

# Every library has a layer, and links only layers below its own (checked
# once the top directory has been read).
include(SonavelleLayers)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL sv_check_layers)

# The toolkit's headers are precompiled once for every target that uses them
# (decided once the top directory has been read).
include(SonavellePch)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL sv_apply_toolkit_pch)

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
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(layer ${ARG_LAYER})
  if(NOT layer)
    sv_layer_of_folder(layer "${folder}")
  endif()
  if(layer)
    sv_set_layer(${ARG_NAME} ${layer} "${folder}")
  endif()
  sv_pch_candidate(${ARG_NAME})
endfunction()

# The test binaries of the code whose results the optimiser can change: the
# kernel library, the engine with its import and export filters, devices and
# effects, the processing tasks and the encoder. test.sh builds them (target
# release_tests) and runs them (label "release") once more in Release, the
# build users run; every test runs in the sanitizer build.
set(SV_RELEASE_TESTS test_dsp test_dsp_large test_platform_engine test_platform_engine_filters
  test_platform_engine_effects test_platform_engine_devices test_effects_tasks test_plugins_mp3export)

# sv_test(NAME <binary> SOURCES ... LIBS ... [GUI] [LABELS ...] [COST <seconds>]
#         [OWN_DISPLAY | OWN_DISPLAY_FILTER <gtest filter>])
# One GoogleTest binary per module. Each process gets a fresh SONAVELLE_HOME
# from the shared test main (tests/support), so no test touches the user's
# settings. GUI tests need a display; test.sh runs CTest under Xvfb.
# Tests that send keys or pointer moves through the window system run on an X
# display of their own (tests/support/own_display.sh), where no other test's
# window can take them: the whole binary (OWN_DISPLAY), or the tests that
# OWN_DISPLAY_FILTER names, as a test of their own, <binary>_display. COST is about how long the binary runs in the
# sanitizer build: CTest starts the longest first, so that on a machine of
# few cores they do not end up running last, one after the other.
# Extra compile flags for the test binaries' own files, given after the build
# type's: SV_RELEASE_TEST_CODE_FLAGS for the binaries of SV_RELEASE_TESTS,
# SV_TEST_CODE_FLAGS for the others. test.sh compiles both at -O0 in the
# sanitizer build, which halves what the files cost, and the first at -O1 in
# the Release pass, which builds only those.
set(SV_TEST_CODE_FLAGS "" CACHE STRING "Extra compile flags for the test binaries' own files")
set(SV_RELEASE_TEST_CODE_FLAGS "" CACHE STRING
  "Extra compile flags for the own files of the test binaries in SV_RELEASE_TESTS")

function(sv_test)
  cmake_parse_arguments(ARG "GUI;OWN_DISPLAY" "NAME;TIMEOUT;OWN_DISPLAY_FILTER;COST" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "sv_test(${ARG_NAME}): no test sources")
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  if(ARG_NAME IN_LIST SV_RELEASE_TESTS)
    set(flagsVariable SV_RELEASE_TEST_CODE_FLAGS)
  else()
    set(flagsVariable SV_TEST_CODE_FLAGS)
  endif()
  separate_arguments(testCodeFlags UNIX_COMMAND "${${flagsVariable}}")
  # -pthread for every test file (some libraries the tests use bring it, others
  # not), so that one precompiled test header fits them all.
  target_compile_options(${ARG_NAME} PRIVATE ${SV_WARNINGS} -pthread ${testCodeFlags})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} sv_testmain GTest::gtest GTest::gmock)
  sv_pch_candidate(${ARG_NAME})
  sv_pch_test_candidate(${ARG_NAME} ${flagsVariable})
  set(ownDisplay ${CMAKE_SOURCE_DIR}/tests/support/own_display.sh)
  if(ARG_OWN_DISPLAY)
    add_test(NAME ${ARG_NAME} COMMAND ${ownDisplay} $<TARGET_FILE:${ARG_NAME}>)
  elseif(ARG_OWN_DISPLAY_FILTER)
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} --gtest_filter=-${ARG_OWN_DISPLAY_FILTER})
  else()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
  endif()
  set(timeout 600)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  set(labels ${ARG_LABELS})
  if(ARG_GUI)
    list(APPEND labels gui)
  endif()
  if(ARG_NAME IN_LIST SV_RELEASE_TESTS)
    if(ARG_GUI)
      message(FATAL_ERROR "sv_test(${ARG_NAME}): the Release pass runs without a display")
    endif()
    list(APPEND labels release)
    set_property(GLOBAL APPEND PROPERTY SV_RELEASE_TEST_TARGETS ${ARG_NAME})
  endif()
  if(ARG_GUI)
    # Its main refuses to start without a display rather than crash in the toolkit.
    target_link_libraries(${ARG_NAME} PRIVATE sv_testmain_gui sv_testtoolkit)
  else()
    sv_headless_test_target(${ARG_NAME})
  endif()
  set(tests ${ARG_NAME})
  if(ARG_OWN_DISPLAY_FILTER)
    add_test(NAME ${ARG_NAME}_display
      COMMAND ${ownDisplay} $<TARGET_FILE:${ARG_NAME}> --gtest_filter=${ARG_OWN_DISPLAY_FILTER})
    list(APPEND tests ${ARG_NAME}_display)
  endif()
  if(ARG_COST)
    set_tests_properties(${ARG_NAME} PROPERTIES COST ${ARG_COST})
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${timeout} LABELS "${labels}"
    ENVIRONMENT "SV_SOURCE_DIR=${CMAKE_SOURCE_DIR};SV_BINARY_DIR=${CMAKE_BINARY_DIR}"
    FAIL_REGULAR_EXPRESSION "${SV_SANITIZER_REPORT_REGEX}")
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

# A sanitizer report anywhere in a test's output fails it, also one printed
# by a child process (a server, a helper) whose exit status the test never sees.
set(SV_SANITIZER_REPORT_REGEX "ERROR: AddressSanitizer;ERROR: LeakSanitizer;runtime error: ;WARNING: ThreadSanitizer")

# sv_fuzz_target(NAME <fuzz_x> SOURCES <entry.cpp> ... LIBS ...)
# A libFuzzer target. Its entry file defines the entry with SV_FUZZ_ENTRY
# (testsupport/fuzz.h); the module's test binary replays the seed corpus and
# the kept reproducers through the same function in every build. The
# libFuzzer binary itself is built only with -DSV_FUZZ=ON (clang).
function(sv_fuzz_target)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT SV_FUZZ)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_definitions(${ARG_NAME} PRIVATE SV_LIBFUZZER=1)
  target_compile_options(${ARG_NAME} PRIVATE ${SV_WARNINGS})
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/include ${ARG_INCLUDES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
endfunction()

# Test executables that need no display gather in the target headless_tests,
# so a build type can be checked without building the GUI tests (test.sh
# builds it in Release). A test registered with plain add_test adds its
# executable with sv_headless_test_target.
function(sv_headless_test_target target)
  set_property(GLOBAL APPEND PROPERTY SV_HEADLESS_TEST_TARGETS ${target})
endfunction()

function(sv_define_headless_tests)
  get_property(targets GLOBAL PROPERTY SV_HEADLESS_TEST_TARGETS)
  if(targets)
    add_custom_target(headless_tests DEPENDS ${targets})
  endif()
  get_property(release GLOBAL PROPERTY SV_RELEASE_TEST_TARGETS)
  if(release)
    add_custom_target(release_tests DEPENDS ${release})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL sv_define_headless_tests)
