#!/usr/bin/env bash
# Installs the Debian packages that are missing: those the programs' build and the window
# need (./run), and with --tests also those of the tests, benchmarks and fuzzers (./test).
# Uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins libx11-dev fonts-arphic-uming fonts-noto-cjk
    qt6-translations-l10n qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    librsvg2-bin gzip
)
if [ "${1:-}" = --tests ]; then
    packages+=(
        clang libclang-rt-14-dev clang-tidy libgtest-dev libgmock-dev libbenchmark-dev
        socat ser2net python3 python3-serial xvfb xauth
        man-db dpkg-dev desktop-file-utils appstream lintian
        debootstrap systemd-container prometheus
        at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus dbus-bin xdotool
        weston qt6-wayland
    )
fi

missing=()
for p in "${packages[@]}"; do
    # A package whose triggers are still pending (another install is running) is there.
    case "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" in
    "install ok installed" | "install ok triggers-"*) ;;
    *) missing+=("$p") ;;
    esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "These packages are missing and I cannot install them (not root, no sudo):" >&2
    echo "    ${missing[*]}" >&2
    echo "Install them as root: apt-get install ${missing[*]}" >&2
    exit 1
fi
if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq ||
   ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; then
    echo "Installing the packages failed. Install them by hand as root:" >&2
    echo "    apt-get install ${missing[*]}" >&2
    exit 1
fi
