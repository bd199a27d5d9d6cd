# The systemd user units as cmake --install fills them, checked by systemd-analyze verify:
# the pair daemon's unit and an instance of the bridge services' template. Every word
# systemd-analyze says fails the check, since it reports a line it cannot parse only as a
# warning. Args: <build dir> <source dir>.
set -eu
build=$1 source=$2
if ! command -v systemd-analyze >/dev/null; then
    echo "systemd-analyze is not installed: the units are not checked"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for template in vspbusd.service pelrin-bridge@.service; do
    sed "s|@PELRIN_BINDIR@|$build/bin|g" "$source/dist/systemd/$template.in" >"$work/$template"
done
for unit in vspbusd.service pelrin-bridge@COM5.service; do
    if ! said=$(cd "$work" && systemd-analyze verify --man=no "./$unit" 2>&1) || [ -n "$said" ]; then
        echo "FAILED: systemd-analyze verify $unit: $said" >&2
        exit 1
    fi
    echo "ok: $unit"
done
grep -qx 'ExecStart=.*/pelrinctl bridge run %i --config %E/pelrin/bridge-service.conf' "$work/pelrin-bridge@.service" ||
    { echo "FAILED: the bridge service does not run pelrinctl bridge run %i" >&2; exit 1; }
