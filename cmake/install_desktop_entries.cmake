# Install step: writes the desktop entries of Sonavelle and Plakora with the
# programs' absolute installed paths and installs them. Expects SV_DESKTOP_DIR
# (the entry templates) and SV_STAGING (a folder of the build tree).

# A path as one argument of an Exec key: field-code percent signs doubled,
# quoted when it holds a reserved character, then escaped as a string value.
function(sv_exec_argument path out)
  if(path MATCHES "[\n\r]")
    message(FATAL_ERROR "The install prefix holds a line break: ${path}")
  endif()
  string(REPLACE "%" "%%" arg "${path}")
  if(arg MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
    string(REPLACE "\\" "\\\\" arg "${arg}")
    string(REPLACE "\"" "\\\"" arg "${arg}")
    string(REPLACE "`" "\\`" arg "${arg}")
    string(REPLACE "$" "\\$" arg "${arg}")
    set(arg "\"${arg}\"")
  endif()
  string(REPLACE "\\" "\\\\" arg "${arg}")
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

# A path as a plain string value.
function(sv_string_value path out)
  string(REPLACE "\\" "\\\\" value "${path}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The path the programs have once installed: the prefix without DESTDIR.
set(bindir "${CMAKE_INSTALL_PREFIX}/bin")
sv_exec_argument("${bindir}/sonavelle" SV_EXEC_SONAVELLE)
sv_exec_argument("${bindir}/plakora" SV_EXEC_PLAKORA)
sv_string_value("${bindir}/sonavelle" SV_TRYEXEC_SONAVELLE)
sv_string_value("${bindir}/plakora" SV_TRYEXEC_PLAKORA)

file(MAKE_DIRECTORY "${SV_STAGING}")
foreach(entry sonavelle plakora)
  configure_file("${SV_DESKTOP_DIR}/${entry}.desktop.in" "${SV_STAGING}/${entry}.desktop" @ONLY)
endforeach()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
  FILES "${SV_STAGING}/sonavelle.desktop" "${SV_STAGING}/plakora.desktop")
