# Last install step: registers the servers in the settings store of the user
# who installs (as scripts/register-servers.sh does for a build), refreshes
# the desktop's databases when their tools are present, and writes the list
# of installed files that share/sonavelle/uninstall.sh removes. A staged
# install (DESTDIR) registers and refreshes nothing: its files are not in
# place yet, and the databases belong to the system it is unpacked on.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

if("$ENV{DESTDIR}" STREQUAL "")
  set(regsvr "${root}/lib/sonavelle/svregsvr")
  foreach(server libmorvane libtesquil libbrannoc)
    execute_process(COMMAND "${regsvr}" "${root}/lib/${server}.so" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(WARNING "${server}.so could not be registered")
    endif()
  endforeach()
  execute_process(COMMAND "${root}/lib/sonavelle/svregfilters" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(WARNING "The import and export filters could not be registered")
  endif()
  execute_process(COMMAND "${root}/bin/quorrel" -RegServer RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(WARNING "quorrel could not be registered")
  endif()
endif()

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(SV_UPDATE_MIME update-mime-database)
  find_program(SV_UPDATE_DESKTOP update-desktop-database)
  find_program(SV_UPDATE_ICONS gtk-update-icon-cache)
  if(SV_UPDATE_MIME)
    execute_process(COMMAND "${SV_UPDATE_MIME}" "${root}/share/mime")
  endif()
  if(SV_UPDATE_DESKTOP)
    execute_process(COMMAND "${SV_UPDATE_DESKTOP}" -q "${root}/share/applications")
  endif()
  if(SV_UPDATE_ICONS)
    execute_process(COMMAND "${SV_UPDATE_ICONS}" -q -t -f "${root}/share/icons/hicolor")
  endif()
endif()

# The list names files where they end up (without DESTDIR), like the manifest.
set(list "share/sonavelle/installed-files.txt")
set(files ${CMAKE_INSTALL_MANIFEST_FILES})
list(APPEND files "${CMAKE_INSTALL_PREFIX}/${list}")
list(REMOVE_DUPLICATES files)
list(JOIN files "\n" text)
file(WRITE "${root}/${list}" "${text}\n")
message(STATUS "Installed: ${root}/${list}")
