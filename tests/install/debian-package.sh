#!/usr/bin/env bash
# Builds the .debs with cpack (one a component: the window, the headless programs, a
# library package per SONAME, the development files, the emulator), checks them with
# lintian, installs them with apt-get, runs the installed pelrin (--version, and the window
# through the desktop entry's launcher) and vspbusd, validates the installed desktop entry
# and metainfo, and removes them again, leaving nothing behind. It changes the system, so it runs only where it may install
# packages: as root, in CI (CI set, as .ci/run has it) or when asked with
# PELRIN_PACKAGE_TEST=1, and where no pelrin package is installed. Outside CI the machine
# may be shared: a test run of someone else's would meet the installed programs on PATH.
# Usage: debian-package.sh <build dir> <source dir> <version>
set -euo pipefail
build=$1
source=$2
version=$3
# shellcheck source=checks.sh
. "$source/tests/install/checks.sh"

skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
[ -n "${CI:-}" ] || [ "${PELRIN_PACKAGE_TEST:-}" = 1 ] ||
    skip "installs system-wide only in CI or with PELRIN_PACKAGE_TEST=1"
for tool in apt-get dpkg-deb lintian desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/ensure-deps.sh installs it)"
done
packages=(pelrin pelrin-headless libpelrin-setting1 libpelrin-vspdctl1 libpelrin-dev pelrin-convsim)
for package in "${packages[@]}"; do
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ]; then
        skip "a $package package is installed already; it is not replaced by a test"
    fi
done

# Another apt run on the machine holds the dpkg lock for a while at most: wait for it.
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300 "$@"; }

work=$(mktemp -d)
installed=
window=
cleanup() {
    if [ -n "$window" ]; then
        kill "$window" 2>/dev/null || true
        wait "$window" 2>/dev/null || true
    fi
    if [ -n "$installed" ]; then
        [ -n "${VCOM_DIR:-}" ] && /usr/bin/vspbusd --quit >/dev/null 2>&1
        apt_get remove "${packages[@]}" >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
debs=()
for package in "${packages[@]}"; do
    deb=$work/package/${package}_${version}_$arch.deb
    [ -f "$deb" ] || fail "cpack made no $deb: $(ls "$work/package")"
    debs+=("$deb")
done
[ "$(ls "$work/package"/*.deb | wc -l)" = ${#packages[@]} ] ||
    fail "cpack made other packages too: $(ls "$work/package")"
echo "ok: cpack -G DEB made ${packages[*]}"

names_of() { tr ',' '\n' <<<"$1" | sed 's/^ *//; s/ .*//'; }
deb_of() { echo "$work/package/${1}_${version}_$arch.deb"; }
# Depends come from the libraries the programs link and the components they need: the
# window's on the headless package, the headless one's on no Qt and no X11 library.
depends=$(dpkg-deb -f "$(deb_of pelrin)" Depends)
for package in libc6 libstdc++6 libqt6widgets6 libqt6svg6 pelrin-headless libpelrin-setting1; do
    names_of "$depends" | grep -qxF "$package" || fail "pelrin's Depends lacks $package: $depends"
done
grep -qF "pelrin-headless (= $version)" <<<"$depends" ||
    fail "pelrin depends on another version of pelrin-headless: $depends"
for package in pelrin-headless pelrin-convsim libpelrin-setting1 libpelrin-vspdctl1; do
    depends=$(dpkg-deb -f "$(deb_of "$package")" Depends)
    if names_of "$depends" | grep -qiE '^lib(qt|x11|xcb|gl)'; then
        fail "$package depends on a desktop library: $depends"
    fi
done
depends=$(dpkg-deb -f "$(deb_of pelrin-headless)" Depends)
for package in libpelrin-setting1 libpelrin-vspdctl1; do
    grep -qF "$package (= $version)" <<<"$depends" || fail "pelrin-headless lacks $package: $depends"
done
echo "ok: pelrin depends on pelrin-headless; the headless packages on nothing of Qt or X11"
# Each library package is named after the SONAME it holds, with a shlibs file for it.
for package in libpelrin-setting1 libpelrin-vspdctl1; do
    tree=$work/tree-$package
    dpkg-deb -x "$(deb_of "$package")" "$tree"
    library=$(find "$tree" -name 'lib*.so.*.*')
    soname=$(objdump -p "$library" | sed -n 's/^ *SONAME *//p')
    [ "$(sed 's/\.so\./ /; s/-\([0-9]\)/\1/' <<<"$soname" | tr -d ' ')" = "$package" ] ||
        fail "$package holds $soname"
    dpkg-deb -I "$(deb_of "$package")" shlibs | grep -qx "${soname%.so.*} ${soname##*.so.} $package (= $version)" ||
        fail "$package has no shlibs line for $soname"
done
echo "ok: a library package per SONAME, with its shlibs"
for deb in "${debs[@]}"; do
    control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
    for script in preinst postinst prerm postrm; do
        grep -qx "./$script" <<<"$control" && fail "$(basename "$deb") has a $script script"
    done
done
for package in libpelrin-setting1 libpelrin-vspdctl1; do
    dpkg-deb --ctrl-tarfile "$(deb_of "$package")" | tar -t | grep -qx './triggers' ||
        fail "$package activates no ldconfig trigger"
done
echo "ok: no maintainer scripts; the library packages activate the ldconfig trigger"

# Every warning lintian has is either mended or overridden with the reason.
lintian --fail-on error,warning "${debs[@]}" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
echo "ok: lintian reports no errors and no warnings"
sed 's/^/    /' "$work/lintian.log"

apt_get install "${debs[@]}" >"$work/apt.log" 2>&1 ||
    fail "apt-get install: $(cat "$work/apt.log")"
installed=yes
files=$(dpkg -L "${packages[@]}")
echo "ok: apt-get install of the ${#debs[@]} packages ($(wc -l <<<"$files") paths)"

out=$(QT_QPA_PLATFORM=offscreen timeout 30 /usr/bin/pelrin --version 2>&1) ||
    fail "pelrin --version: $out"
[ "$out" = "pelrin $version" ] || fail "pelrin --version shows '$out', not $version"
echo "ok: the installed pelrin --version: $out"
# Output is read whole before grep -q, whose early exit would fail the pipe under pipefail.
cache=$(ldconfig -p)
grep -qE 'libpelrin-setting.so.1 .*=> (/usr)?/lib/' <<<"$cache" ||
    fail "ldconfig does not know libpelrin-setting.so.1"
echo "ok: the ld.so cache holds the installed libraries"
for page in pelrin pelrinctl com2tcp vspbusd convsim vsbsetup; do
    found=$(man -w "$page")
    [ "$found" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page: $found"
done
echo "ok: man finds every page"
grep -qx /usr/share/bash-completion/completions/pelrinctl <<<"$files" ||
    fail "the package holds no bash completion of pelrinctl"
out=$(/usr/bin/pelrinctl --version 2>&1) || fail "pelrinctl --version: $out"
[ "$out" = "pelrinctl $version" ] || fail "pelrinctl --version shows '$out', not $version"
echo "ok: the installed pelrinctl --version and its bash completion"

desktop-file-validate /usr/share/applications/cn.pelrin.pelrin.desktop ||
    fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/cn.pelrin.pelrin.metainfo.xml \
    >"$work/appstream.log" 2>&1 || fail "appstreamcli validate: $(cat "$work/appstream.log")"
echo "ok: desktop-file-validate and appstreamcli validate pass"

# The menu entry starts the window in the user's data folder, which it creates:
# $XDG_DATA_HOME/pelrin, or ~/.local/share/pelrin when the variable is not an absolute path.
launcher=$(sed -n 's/^Exec=//p' /usr/share/applications/cn.pelrin.pelrin.desktop)
[ -x "$launcher" ] || fail "the desktop entry's Exec=$launcher is no program"
for data_home in "$work/data" relative/data; do
    expected=$work/data/pelrin
    [ "$data_home" = relative/data ] && expected=$work/home/.local/share/pelrin
    HOME=$work/home XDG_DATA_HOME=$data_home QT_QPA_PLATFORM=offscreen "$launcher" \
        >"$work/window.log" 2>&1 &
    window=$!
    for _ in $(seq 600); do
        exe=$(readlink "/proc/$window/exe" || true)
        cwd=$(readlink "/proc/$window/cwd" || true)
        [ "$exe" = /usr/bin/pelrin ] && [ "$cwd" = "$expected" ] && break
        sleep 0.05
    done
    kill "$window" 2>/dev/null || true
    wait "$window" || true
    window=
    [ "$exe" = /usr/bin/pelrin ] && [ "$cwd" = "$expected" ] ||
        fail "with XDG_DATA_HOME=$data_home the entry ran $exe in $cwd: $(cat "$work/window.log")"
    [ "$(stat -c %a "$expected")" = 700 ] || fail "$expected is open to others"
done
echo "ok: the desktop entry starts /usr/bin/pelrin in \$XDG_DATA_HOME/pelrin" \
    "(or ~/.local/share/pelrin), made 0700"

build_client "$source" "$work/client"
check_pair "$work/client" /usr/bin/vspbusd "$work"

apt_get remove "${packages[@]}" >"$work/apt.log" 2>&1 ||
    fail "apt-get remove: $(cat "$work/apt.log")"
installed=
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || echo forgotten)
    case $status in
        not-installed | forgotten) ;;
        *) fail "after apt-get remove $package is $status" ;;
    esac
done
left=
while IFS= read -r path; do
    # Every file goes, and every folder that held only the package's files and belongs to
    # no other package (hicolor-icon-theme ships its size folders empty).
    if [ -L "$path" ] || [ -f "$path" ] || { [ -d "$path" ] && [ -z "$(ls -A "$path")" ] &&
        ! dpkg -S "$path" >/dev/null 2>&1; }; then
        left="$left $path"
    fi
done <<<"$files"
[ -z "$left" ] || fail "apt-get remove left behind:$left"
cache=$(ldconfig -p)
grep -q 'libpelrin-setting.so.1 ' <<<"$cache" && fail "the ld.so cache still holds libpelrin-setting.so.1"
echo "ok: apt-get remove of the packages left nothing behind"
echo "All package checks passed."
