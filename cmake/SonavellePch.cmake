# One precompiled header for every target that uses the window toolkit.
# Parsing the toolkit's headers is about half of what compiling a GUI file
# costs; the header is built once (target sv_toolkit_pch) and reused by every
# library and test binary whose link closure holds the framework library,
# which brings the toolkit's flags. Targets without the toolkit compile as
# before. Switch off with -DSV_TOOLKIT_PCH=OFF to check that every file
# includes what it uses.
include_guard(GLOBAL)

option(SV_TOOLKIT_PCH "Precompile the window toolkit's headers for the targets that use it" ON)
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

function(sv_apply_toolkit_pch)
  if(NOT TARGET sv_framework)
    return()
  endif()
  get_property(candidates GLOBAL PROPERTY SV_PCH_CANDIDATES)
  set(users)
  foreach(target IN LISTS candidates)
    _sv_links_toolkit(${target} uses)
    if(uses)
      list(APPEND users ${target})
    endif()
  endforeach()
  if(NOT users)
    return()
  endif()
  separate_arguments(codeFlags UNIX_COMMAND "${SV_TOOLKIT_CODE_FLAGS}")
  foreach(target IN LISTS users)
    target_compile_options(${target} PRIVATE ${codeFlags})
  endforeach()
  if(NOT SV_TOOLKIT_PCH)
    return()
  endif()
  # The header's owner compiles nothing else, so the targets that reuse it
  # wait only for the header, not for a library's other files.
  set(stub ${CMAKE_BINARY_DIR}/toolkit_pch_stub.cpp)
  file(WRITE ${stub} "// The precompiled toolkit header's own translation unit.\n")
  add_library(sv_toolkit_pch OBJECT ${stub})
  target_compile_options(sv_toolkit_pch PRIVATE ${SV_WARNINGS} ${codeFlags})
  # The toolkit's include folders, definitions and flags as the framework
  # passes them on (read, not linked: the framework uses the header too); a
  # flag that differs would only make the compiler skip the header, never
  # build wrong code.
  target_include_directories(sv_toolkit_pch SYSTEM PRIVATE
    $<TARGET_PROPERTY:sv_framework,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(sv_toolkit_pch PRIVATE $<TARGET_PROPERTY:sv_framework,INTERFACE_COMPILE_DEFINITIONS>)
  target_compile_options(sv_toolkit_pch PRIVATE $<TARGET_PROPERTY:sv_framework,INTERFACE_COMPILE_OPTIONS>)
  find_package(Threads REQUIRED)
  target_link_libraries(sv_toolkit_pch PRIVATE Threads::Threads)
  target_precompile_headers(sv_toolkit_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/toolkit_pch.h)
  foreach(target IN LISTS users)
    target_precompile_headers(${target} REUSE_FROM sv_toolkit_pch)
    # The header is built as library code (-fPIC); an executable's files
    # would be -fPIE, which the compiler refuses to mix with it. Compiled as
    # library code they link into the executable all the same.
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "EXECUTABLE")
      target_compile_options(${target} PRIVATE -fPIC)
    endif()
  endforeach()
endfunction()
