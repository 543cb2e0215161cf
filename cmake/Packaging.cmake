# Desktop integration and the Debian package. Installed under the usual
# freedesktop places, so a menu finds the entry and its icon, and software
# centres find the metainfo. `cpack -G DEB` in a build folder makes
# quorvex_<version>_<arch>.deb with the programs, their manual
# pages, these files, the copyright file and the changelog.
include(GNUInstallDirs)

set(QUORVEX_APP_ID org.quorvex.Quorvex)
set(_data ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${_data}/${QUORVEX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_data}/${QUORVEX_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_data}/${QUORVEX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# On Windows the tool is a window program, without a console of its own.
set_target_properties(quorvex PROPERTIES WIN32_EXECUTABLE ON)

# In the documentation folder (/usr/share/doc/quorvex in the package): the
# licence as a machine-readable copyright file, and the package's changelog.
install(FILES ${_data}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
find_program(QUORVEX_GZIP gzip)
if(QUORVEX_GZIP)
  # The project makes its own package (a native one: its version is the
  # project's), so Debian's changelog is installed as changelog.gz.
  set(_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog)
  configure_file(${_data}/debian/changelog ${_changelog} COPYONLY)
  execute_process(COMMAND ${QUORVEX_GZIP} -9 -n -f -k ${_changelog} COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${_changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
# A placeholder address: the team must own this list before the package is published.
set(QUORVEX_MAINTAINER "The Quorvex developers <quorvex-team@lists.quorvex.org>")
set(CPACK_PACKAGE_VENDOR "The Quorvex developers")
set(CPACK_PACKAGE_CONTACT "${QUORVEX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVEX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quorvex.org/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "settings tool for the four-port serial device")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The long description; CPack puts the summary above it as the synopsis and
# indents every line by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Reads and writes the ten parameters of the serial device that joins three
master-side serial lines to one slave-side line (baud rate and parity of its
ports COM1 to COM4, timeout, polling interval) through one PC serial port.
Comes with quorvex-cli, which reads and writes devices from a terminal or a
script (several at once), and quorvex-devsim, a simulated device offered as a
serial port.")
# Named rather than computed, so the package says what it needs on any
# Debian 12 machine; scripts/check-package.sh checks that every library the
# programs link is among them. Qt serves the window (Core, Gui, Widgets) and
# the simulator (Core); quorvex-cli links none of it. The window's face has a
# CJK stand-in of the same metrics; the platform plugins let the window open
# on a desktop; the window reads its frame from the X server (libxcb1), shows
# Qt's own texts in Chinese (qt6-translations-l10n).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), qt6-qpa-plugins, libxcb1, qt6-translations-l10n, libc6, libstdc++6, libgcc-s1, fonts-wqy-microhei | fonts-noto-cjk")
include(CPack)
