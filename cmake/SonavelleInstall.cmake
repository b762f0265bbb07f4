# What `cmake --install` puts into its prefix, following the freedesktop.org
# conventions desktops read:
#   bin/                     sonavelle, plakora (with its manual plakora.pdf), quorrel
#   lib/                     the in-process servers and the encoder library beside Tesquil
#   lib/sonavelle/           the registration tools the install and the uninstall run
#   share/sonavelle/         help pages, the list of installed files, uninstall.sh
#   share/applications/      desktop entries of Sonavelle and Plakora
#   share/mime/packages/     the suite's file types (shared-mime-info)
#   share/icons/hicolor/     application and file-type icons (scalable)
# Included once from the top CMakeLists.txt after every module, so that its
# last step (register the servers, refresh the desktop's databases, write the
# list of installed files) runs after everything else was installed.
# The default prefix is ~/.local, or /usr/local for root.
include_guard(GLOBAL)

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  execute_process(COMMAND id -u OUTPUT_VARIABLE sv_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT sv_uid STREQUAL "0" AND DEFINED ENV{HOME})
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
  endif()
endif()

set(SV_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)

install(TARGETS sonavelle plakora quorrel RUNTIME DESTINATION bin)
install(TARGETS morvane tesquil brannoc lame_enc LIBRARY DESTINATION lib)
install(TARGETS svregsvr svregfilters RUNTIME DESTINATION lib/sonavelle)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/uninstall.sh DESTINATION share/sonavelle)

install(FILES ${SV_DESKTOP_DIR}/icons/sonavelle.svg ${SV_DESKTOP_DIR}/icons/plakora.svg
  DESTINATION share/icons/hicolor/scalable/apps)
file(GLOB SV_MIME_ICONS CONFIGURE_DEPENDS ${SV_DESKTOP_DIR}/icons/application-x-*.svg)
install(FILES ${SV_MIME_ICONS} DESTINATION share/icons/hicolor/scalable/mimetypes)
install(FILES ${SV_DESKTOP_DIR}/sonavelle-mime.xml DESTINATION share/mime/packages RENAME sonavelle.xml)

# The desktop entries name the programs by their absolute installed path,
# known only when the install runs (`cmake --install --prefix` may change it).
install(CODE "set(SV_DESKTOP_DIR \"${SV_DESKTOP_DIR}\")
set(SV_STAGING \"${CMAKE_BINARY_DIR}/desktop-entries\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_desktop_entries.cmake)

# Last: registration, databases and the list of installed files.
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_finish.cmake)

# Removes what the install put into the configured prefix.
add_custom_target(uninstall
  COMMAND ${CMAKE_INSTALL_PREFIX}/share/sonavelle/uninstall.sh
  COMMENT "Uninstalling from ${CMAKE_INSTALL_PREFIX}"
  VERBATIM)
