# Installation and the Debian package. The launcher is meant to be copied onto
# a medium beside its menu; installing it puts a copy, with the example menu,
# the menu author's kit and the documentation, where a menu author finds them.
include(GNUInstallDirs)

set(QVZ_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
set(QVZ_CONTACT "qvzmenu developers <maintainers@qvzmenu.org>")

# The changelog's newest entry names the version the package is built as, so
# a version raised in one place and not the other stops the build here rather
# than producing a package whose changelog describes another release.
file(STRINGS ${QVZ_PACKAGING_DIR}/changelog QVZ_CHANGELOG_HEAD LIMIT_COUNT 1)
if(NOT QVZ_CHANGELOG_HEAD MATCHES "^qvzmenu \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog begins with '${QVZ_CHANGELOG_HEAD}', "
    "but the project is version ${PROJECT_VERSION}: add a changelog entry for it.")
endif()

# Debian wants the changelog and manual pages compressed with gzip -9n (-n
# keeps the time stamp out, so two builds give the same bytes).
find_program(QVZ_GZIP gzip REQUIRED)
set(QVZ_MANUAL_PAGES qvzmenu.1 qvzmenu-check.1 qvzmenu-make-medium.1)
set(QVZ_COMPRESSED_FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${QVZ_GZIP} -9n -c ${QVZ_PACKAGING_DIR}/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${QVZ_PACKAGING_DIR}/changelog
  VERBATIM)
# The pages name the version they describe.
foreach(page IN LISTS QVZ_MANUAL_PAGES)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page} ${CMAKE_BINARY_DIR}/packaging/${page} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${page}.gz
    COMMAND ${QVZ_GZIP} -9n -c ${CMAKE_BINARY_DIR}/packaging/${page} > ${CMAKE_BINARY_DIR}/packaging/${page}.gz
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/${page}
    VERBATIM)
  list(APPEND QVZ_COMPRESSED_FILES ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(qvz_packaging_files ALL DEPENDS ${QVZ_COMPRESSED_FILES})

install(TARGETS qvzmenu qvzmenu-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/make-medium.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME qvzmenu-make-medium)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qvzmenu/examples
  USE_SOURCE_PERMISSIONS)
# The manual pages go to the manual's own folder, compressed, not beside the guide.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL
  PATTERN man EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${QVZ_PACKAGING_DIR}/copyright
  ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The overrides only mean something inside the Debian package, so a plain
# `cmake --install` leaves them out; CPack installs their component below.
install(FILES ${QVZ_PACKAGING_DIR}/lintian-overrides RENAME qvzmenu
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  COMPONENT debian EXCLUDE_FROM_ALL)

# No desktop entry is installed. The launcher shows the menu that lies beside
# its own executable, and beside /usr/bin/qvzmenu there is none: an entry
# starting it could only show "Error opening file /usr/bin/qvz.htm". A menu is
# started from its own folder (autorun.sh, or a double-click on the copy of
# the launcher there), and an author finds the guide through `man qvzmenu`
# and /usr/share/doc/qvzmenu rather than through an application menu.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvzmenu)
set(CPACK_PACKAGE_VENDOR "qvzmenu developers")
set(CPACK_PACKAGE_CONTACT "${QVZ_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Menu launcher for discs, USB sticks and folders")
set(CPACK_PACKAGE_DESCRIPTION [[
Shows an HTML start page from the launcher's own folder in a skinned
window, hands every other link to the desktop, and can play looping
background music and a splash picture.

The package brings the launcher to copy onto a medium beside a menu,
an example menu, the guide for menu authors and the manual page.]])
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The package holds the whole installation and, on top, the component that a
# plain installation leaves out (build folder, project, component, subfolder).
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
# Run-time libraries the binary links against come from shlibdeps. The web
# engine and GStreamer are named as well, because the launcher may open them
# at run time, where shlibdeps cannot see them; so are the media plug-ins it
# needs to play music, which GStreamer finds by name.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libwebkit2gtk-4.1-0, libgstreamer1.0-0, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, gstreamer1.0-pulseaudio, timgm6mb-soundfont | fluid-soundfont-gm, shared-mime-info")
include(CPack)
