# Desktop integration and the Debian package. Installed under the usual
# freedesktop places, so a menu finds the entry and its icon, and software
# centres find the metainfo. `cpack -G DEB` in a build folder makes
# quorvex_<version>_<arch>.deb with the tool, quorvex-cli, the simulator and these files.
include(GNUInstallDirs)

set(QUORVEX_APP_ID org.quorvex.Quorvex)
set(_data ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${_data}/${QUORVEX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_data}/${QUORVEX_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_data}/${QUORVEX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# On Windows the tool is a window program, without a console of its own.
set_target_properties(quorvex PROPERTIES WIN32_EXECUTABLE ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR "Quorvex developers")
set(CPACK_PACKAGE_CONTACT "Quorvex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "settings tool for the four-port serial device")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "settings tool for the four-port serial device
 Reads and writes the ten parameters of the serial device that joins three
 master-side serial lines to one slave-side line (baud rate and parity of its
 ports COM1 to COM4, timeout, polling interval) through one PC serial port.
 Comes with quorvex-cli, which reads and writes devices from a terminal or a
 script (several at once), and quorvex-devsim, a simulated device offered as
 a serial port.")
# Named rather than computed, so the package says what it needs on any
# Debian 12 machine; scripts/check-package.sh checks that every library the
# programs link is among them. The window's face has a CJK stand-in of the
# same metrics; the platform plugins let the window open on a desktop.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6serialport6 (>= 6.4), qt6-qpa-plugins, libc6, libstdc++6, libgcc-s1, fonts-wqy-microhei | fonts-noto-cjk")
include(CPack)
