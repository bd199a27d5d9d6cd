# `cpack -G DEB` in the build folder makes pelrin_<version>_<arch>.deb from the install
# rules of cmake/PelrinInstall.cmake.

set(CPACK_PACKAGE_NAME pelrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The PELRIN developers")
set(CPACK_PACKAGE_CONTACT "The PELRIN developers <pelrin@pelrin.cn>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "manage serial device servers and bridge virtual serial ports to TCP")
set(CPACK_PACKAGE_DESCRIPTION
    "PELRIN finds the serial-to-Ethernet device servers on the local network,
reads and writes their settings, restarts them, changes their password and
opens their web page. It creates virtual serial ports (pseudo-terminal pairs
served by the daemon vspbusd) that any serial program can open, and bridges
each to a TCP endpoint with com2tcp.
.
The package holds the desktop program pelrin, its command-line tool pelrinctl
(with bash completion), the bridge com2tcp, the pair daemon vspbusd with its
systemd user unit and its installer vsbsetup, the device emulator convsim, and
the libraries libsetting and libvspdctl with their headers and pkg-config
files.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The paths filled in at install time must be the package's, not the staging folder's.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# Depends from the shared libraries the programs link (dpkg-shlibdeps); what they only load
# at run time is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
# The icons are SVG, drawn by Qt's SVG icon engine, a plugin that nothing links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# Chinese fonts for the window's texts, xdg-open for the devices' web pages, and Qt's
# native Wayland platform (X11 and XWayland need nothing more).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-uming | fonts-noto-cjk, xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "systemd")

# dpkg's ldconfig trigger instead of CPack's ldconfig scripts: no maintainer scripts.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebLdconfigTrigger.cmake)

include(CPack)
