# Where things go when installed: the GNU layout, with the multiarch library folder on
# Debian whatever the prefix (ld.so and pkg-config search /usr/local/lib/<triplet> too),
# so a hand install and the package lay the files out alike.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version)
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
        "Object code libraries (lib/<multiarch triplet> on Debian)")
endif()
include(GNUInstallDirs)

# systemd looks for user units in <prefix>/lib/systemd/user, never in a multiarch folder.
set(PELRIN_INSTALL_USERUNITDIR "lib/systemd/user" CACHE PATH
    "systemd user units, relative to the prefix")

# The programs find each other and the libraries from where they lie, so the same relative
# steps hold in build/ (bin, lib) and in any installed prefix.
file(RELATIVE_PATH PELRIN_LIBDIR_FROM_BINDIR "/prefix/${CMAKE_INSTALL_BINDIR}"
    "/prefix/${CMAKE_INSTALL_LIBDIR}")
file(RELATIVE_PATH PELRIN_BINDIR_FROM_LIBDIR "/prefix/${CMAKE_INSTALL_LIBDIR}"
    "/prefix/${CMAKE_INSTALL_BINDIR}")
file(RELATIVE_PATH PELRIN_LIBEXECDIR_FROM_BINDIR "/prefix/${CMAKE_INSTALL_BINDIR}"
    "/prefix/${CMAKE_INSTALL_LIBEXECDIR}")
file(RELATIVE_PATH PELRIN_USERUNITDIR_FROM_BINDIR "/prefix/${CMAKE_INSTALL_BINDIR}"
    "/prefix/${PELRIN_INSTALL_USERUNITDIR}")

# The ABI versions of the two C libraries: they change only with an incompatible interface.
set(PELRIN_SETTING_SOVERSION 1)
file(STRINGS ${CMAKE_SOURCE_DIR}/platform/vspd/vspdctl.h vspdctl_soname
    REGEX "^#define VSPDCTL_SONAME \"libpelrin-vspdctl\\.so\\.[0-9]+\"$")
string(REGEX REPLACE ".*\\.so\\.([0-9]+)\"$" "\\1" PELRIN_VSPDCTL_SOVERSION "${vspdctl_soname}")
if(NOT PELRIN_VSPDCTL_SOVERSION MATCHES "^[0-9]+$")
    message(FATAL_ERROR "platform/vspd/vspdctl.h must define VSPDCTL_SONAME")
endif()
