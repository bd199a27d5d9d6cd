# `cpack -G DEB` in the build folder makes one Debian package of each install component
# of cmake/PelrinInstall.cmake, named <package>_<version>_<arch>.deb, all from the one
# source "pelrin": the headless programs need no Qt and no X11, the window depends on them.

set(CPACK_PACKAGE_NAME pelrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The PELRIN developers")
# The project holds no mail domain yet: the address is under the reserved example.org.
set(CPACK_PACKAGE_CONTACT "The PELRIN developers <pelrin@example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The paths filled in at install time must be the package's, not the staging folder's.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${PELRIN_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE pelrin)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Each package depends on the libraries its files link (dpkg-shlibdeps) and on the packages
# of its component's DEPENDS, at this very version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Our own libraries lie in the library packages' staging folders, beside the one being made
# (dpkg-shlibdeps runs in it); the component DEPENDS name their packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ../setting/usr/${CMAKE_INSTALL_LIBDIR} ../vspdctl/usr/${CMAKE_INSTALL_LIBDIR})
foreach(component ${PELRIN_COMPONENTS})
    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${PELRIN_PACKAGE_${component}})
endforeach()

# pelrin_package(<component> <summary> <description> [DEPENDS <components>] [SECTION <s>])
macro(pelrin_package component summary description)
    cmake_parse_arguments(PKG "" "SECTION" "DEPENDS" ${ARGN})
    string(TOUPPER ${component} upper)
    set(CPACK_COMPONENT_${upper}_DEPENDS ${PKG_DEPENDS})
    set(CPACK_DEBIAN_${upper}_DESCRIPTION "${summary}\n${description}")
    if(PKG_SECTION)
        set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${PKG_SECTION})
    endif()
endmacro()

pelrin_package(setting "PELRIN device-access library"
    "libpelrin-setting finds the serial-to-Ethernet device servers on the local
network (a broadcast search, or a unicast one by address), reads and writes
their settings, restarts them and changes their password.
.
This package holds the shared library." SECTION libs)
pelrin_package(vspdctl "PELRIN virtual serial pair control library"
    "libpelrin-vspdctl creates, deletes and lists the virtual serial pairs (pairs
of pseudo-terminals) that the daemon vspbusd serves.
.
This package holds the shared library." SECTION libs)
pelrin_package(headless "PELRIN serial port bridges for headless hosts"
    "The programs of PELRIN that run unattended on serial gateways: the virtual
serial pair daemon vspbusd and its installer vsbsetup, the bridge com2tcp that
joins a virtual serial port to a TCP endpoint, and pelrinctl, which finds and
configures serial-to-Ethernet device servers, manages the virtual ports and
runs their bridges as systemd user services. With the systemd user units,
pelrinctl's bash completion and the manual pages. No Qt, no X11."
    DEPENDS setting vspdctl)
pelrin_package(emulator "PELRIN emulator of serial device servers"
    "convsim emulates serial-to-Ethernet device servers on loopback addresses:
they answer the device protocol of libpelrin-setting and run the working mode
of their settings with a serial line that echoes, so the PELRIN programs can
be tried and tested without hardware." SECTION devel)
pelrin_package(dev "PELRIN libraries: development files"
    "The headers (<pelrin/setting.h>, <pelrin/vspdctl.h>, <pelrin/vspdport.h>),
the development links and the pkg-config files (pelrin-setting,
pelrin-vspdctl) of libpelrin-setting and libpelrin-vspdctl."
    DEPENDS setting vspdctl SECTION libdevel)
if(TARGET pelrin)
    pelrin_package(window "manage serial device servers and bridge virtual serial ports"
        "PELRIN finds the serial-to-Ethernet device servers on the local network,
reads and writes their settings, restarts them, changes their password and
opens their web page. It creates virtual serial ports that any serial program
can open and bridges each to a TCP endpoint.
.
This package holds the desktop program pelrin; the programs it runs are in
pelrin-headless."
        DEPENDS headless setting)
    # The icons are SVG, drawn by Qt's SVG icon engine, a plugin that nothing links.
    set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "libqt6svg6")
    # Chinese fonts for the window's texts, xdg-open for the devices' web pages, and Qt's
    # native Wayland platform (X11 and XWayland need nothing more).
    set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS
        "fonts-arphic-uming | fonts-noto-cjk, xdg-utils, qt6-wayland")
endif()
set(CPACK_DEBIAN_HEADLESS_PACKAGE_SUGGESTS "systemd")
# The shlibs files of the library packages: what dpkg-shlibdeps of other packages reads.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")

# dpkg's ldconfig trigger instead of CPack's ldconfig scripts: no maintainer scripts.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebLdconfigTrigger.cmake)

include(CPack)
