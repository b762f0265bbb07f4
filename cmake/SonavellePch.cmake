# Precompiled headers. Parsing the toolkit's headers is about half of what
# compiling a GUI file costs, and the test framework's header a third of what
# a test file costs once the optimiser is off. Each header is built once by a
# target of its own and reused:
#   sv_toolkit_pch       the toolkit: every library and program whose link
#                        closure holds the framework library
#   sv_toolkit_test_pch  the toolkit and the test framework: the test
#                        binaries of the window code
#   sv_test_pch          the test framework: the other test binaries
#   sv_release_test_pch  the same with the flags of the test binaries that
#                        also run in Release (SV_RELEASE_TEST_CODE_FLAGS)
# Switch them off with -DSV_TOOLKIT_PCH=OFF / -DSV_TEST_PCH=OFF to check that
# every file includes what it uses.
include_guard(GLOBAL)

option(SV_TOOLKIT_PCH "Precompile the window toolkit's headers for the targets that use it" ON)
option(SV_TEST_PCH "Precompile the test framework's header for the test binaries" ON)
# Extra compile flags for the window code (every target whose link closure
# holds the framework library), given after the build type's own. The
# sanitizer build of test.sh compiles that code at -O0: it computes little,
# its tests run as fast, and the optimiser's passes are most of what its
# files cost to compile. The signal-processing code never links the toolkit
# and keeps the build type's flags.
set(SV_TOOLKIT_CODE_FLAGS "" CACHE STRING "Extra compile flags for the targets that use the window toolkit")

# Records a target of the suite so the deferred pass can decide its header.
function(sv_pch_candidate target)
  set_property(GLOBAL APPEND PROPERTY SV_PCH_CANDIDATES ${target})
endfunction()

# Records a test binary (sv_test): it gets a header with the test framework,
# built with the extra flags the variable `flagsVariable` holds.
function(sv_pch_test_candidate target flagsVariable)
  set_property(GLOBAL APPEND PROPERTY SV_PCH_TESTS ${target})
  set_property(GLOBAL PROPERTY SV_PCH_TEST_FLAGS_${target} ${flagsVariable})
endfunction()

# out: TRUE when `target` links the framework library, directly or through
# other targets of the suite.
function(_sv_links_toolkit target out)
  get_property(known GLOBAL PROPERTY SV_PCH_VERDICT_${target} SET)
  if(known)
    get_property(verdict GLOBAL PROPERTY SV_PCH_VERDICT_${target})
    set(${out} ${verdict} PARENT_SCOPE)
    return()
  endif()
  # Marked first, so a cycle of static libraries ends here.
  set_property(GLOBAL PROPERTY SV_PCH_VERDICT_${target} FALSE)
  set(verdict FALSE)
  if(target STREQUAL "sv_framework")
    set(verdict TRUE)
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(ilinks ${target} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS links ilinks)
      if(TARGET ${dep} AND NOT dep MATCHES "::")
        _sv_links_toolkit(${dep} depVerdict)
        if(depVerdict)
          set(verdict TRUE)
          break()
        endif()
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY SV_PCH_VERDICT_${target} ${verdict})
  set(${out} ${verdict} PARENT_SCOPE)
endfunction()

# A target that compiles nothing but one precompiled header, so the targets
# that reuse it wait only for the header, not for a library's other files.
# FLAGS are the extra compile flags its users have; USES the targets whose
# usage requirements (include folders, definitions, options) the users
# receive: they are read, not linked. A flag that differs would only make the
# compiler skip the header, never build wrong code.
function(_sv_add_pch_owner owner)
  cmake_parse_arguments(ARG "" "" "HEADERS;FLAGS;USES" ${ARGN})
  set(stub ${CMAKE_BINARY_DIR}/${owner}_stub.cpp)
  file(WRITE ${stub} "// The precompiled header's own translation unit.\n")
  add_library(${owner} OBJECT ${stub})
  target_compile_options(${owner} PRIVATE ${SV_WARNINGS} ${ARG_FLAGS})
  foreach(used IN LISTS ARG_USES)
    target_include_directories(${owner} SYSTEM PRIVATE $<TARGET_PROPERTY:${used},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${owner} PRIVATE $<TARGET_PROPERTY:${used},INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(${owner} PRIVATE $<TARGET_PROPERTY:${used},INTERFACE_COMPILE_OPTIONS>)
  endforeach()
  find_package(Threads REQUIRED)
  target_link_libraries(${owner} PRIVATE Threads::Threads)
  target_precompile_headers(${owner} PRIVATE ${ARG_HEADERS})
endfunction()

# `target` reuses the header of `owner`. The header is built as library code
# (-fPIC); an executable's files would be -fPIE, which the compiler refuses
# to mix with it. Compiled as library code they link into the executable all
# the same.
function(_sv_reuse_pch target owner)
  target_precompile_headers(${target} REUSE_FROM ${owner})
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
endfunction()

function(sv_apply_toolkit_pch)
  get_property(candidates GLOBAL PROPERTY SV_PCH_CANDIDATES)
  get_property(tests GLOBAL PROPERTY SV_PCH_TESTS)
  set(toolkitUsers)
  set(toolkitTests)
  set(headlessTests)
  set(releaseTests)
  foreach(target IN LISTS candidates)
    set(uses FALSE)
    if(TARGET sv_framework)
      _sv_links_toolkit(${target} uses)
    endif()
    get_property(flagsVariable GLOBAL PROPERTY SV_PCH_TEST_FLAGS_${target})
    # (sv_test refuses a window-code binary in the Release pass, so every
    # toolkit test has SV_TEST_CODE_FLAGS.)
    if(uses AND target IN_LIST tests)
      list(APPEND toolkitTests ${target})
    elseif(uses)
      list(APPEND toolkitUsers ${target})
    elseif(flagsVariable STREQUAL "SV_TEST_CODE_FLAGS")
      list(APPEND headlessTests ${target})
    elseif(target IN_LIST tests)
      list(APPEND releaseTests ${target})
    endif()
  endforeach()
  separate_arguments(codeFlags UNIX_COMMAND "${SV_TOOLKIT_CODE_FLAGS}")
  separate_arguments(testCodeFlags UNIX_COMMAND "${SV_TEST_CODE_FLAGS}")
  foreach(target IN LISTS toolkitUsers toolkitTests)
    target_compile_options(${target} PRIVATE ${codeFlags})
  endforeach()
  set(toolkitHeader ${CMAKE_SOURCE_DIR}/cmake/toolkit_pch.h)
  set(testHeader ${CMAKE_SOURCE_DIR}/cmake/test_pch.h)
  if(SV_TOOLKIT_PCH AND (toolkitUsers OR toolkitTests))
    _sv_add_pch_owner(sv_toolkit_pch HEADERS ${toolkitHeader} FLAGS ${codeFlags} USES sv_framework)
    foreach(target IN LISTS toolkitUsers)
      _sv_reuse_pch(${target} sv_toolkit_pch)
    endforeach()
    if(NOT SV_TEST_PCH)
      foreach(target IN LISTS toolkitTests)
        _sv_reuse_pch(${target} sv_toolkit_pch)
      endforeach()
    endif()
  endif()
  if(NOT SV_TEST_PCH)
    return()
  endif()
  # The test binaries' own flags come first, the window code's after them,
  # as sv_test and the loop above give them to the binaries.
  if(toolkitTests)
    set(headers ${testHeader})
    if(SV_TOOLKIT_PCH)
      list(PREPEND headers ${toolkitHeader})
    endif()
    _sv_add_pch_owner(sv_toolkit_test_pch HEADERS ${headers} FLAGS -pthread ${testCodeFlags} ${codeFlags}
      USES sv_framework GTest::gtest)
    foreach(target IN LISTS toolkitTests)
      _sv_reuse_pch(${target} sv_toolkit_test_pch)
    endforeach()
  endif()
  if(headlessTests)
    _sv_add_pch_owner(sv_test_pch HEADERS ${testHeader} FLAGS -pthread ${testCodeFlags} USES GTest::gtest)
    foreach(target IN LISTS headlessTests)
      _sv_reuse_pch(${target} sv_test_pch)
    endforeach()
  endif()
  if(releaseTests)
    separate_arguments(releaseTestCodeFlags UNIX_COMMAND "${SV_RELEASE_TEST_CODE_FLAGS}")
    _sv_add_pch_owner(sv_release_test_pch HEADERS ${testHeader} FLAGS -pthread ${releaseTestCodeFlags}
      USES GTest::gtest)
    foreach(target IN LISTS releaseTests)
      _sv_reuse_pch(${target} sv_release_test_pch)
    endforeach()
  endif()
endfunction()
