#!/bin/sh
# Runs a program as a Wayland client of a private headless weston:
#   under-weston.sh QT_PLUGIN_DIR PROGRAM [ARGS...]
# Exits 77 (skipped) where weston or Qt's wayland platform plugin is missing.
set -u
plugins=$1
shift
if ! command -v weston >/dev/null 2>&1; then
    echo "SKIP: weston is not installed"
    exit 77
fi
if ! ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1; then
    echo "SKIP: Qt's wayland platform plugin is not in $plugins/platforms (qt6-wayland)"
    exit 77
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/pelrin-weston.XXXXXX") || exit 1
chmod 0700 "$runtime"
socket=pelrin-$$
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
    >"$runtime/weston.log" 2>&1 &
weston_pid=$!
stop_weston() {
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
    rm -rf "$runtime"
}
trap stop_weston EXIT

# The compositor is ready once its socket exists; a loaded machine may take a while.
deadline=$(($(date +%s) + 60))
while [ ! -S "$runtime/$socket" ]; do
    if ! kill -0 "$weston_pid" 2>/dev/null || [ "$(date +%s)" -ge "$deadline" ]; then
        echo "weston did not start:" >&2
        cat "$runtime/weston.log" >&2
        exit 1
    fi
    sleep 0.05
done

# The socket by its full path: test programs give themselves a runtime folder of their own.
WAYLAND_DISPLAY=$runtime/$socket QT_QPA_PLATFORM=wayland "$@"
status=$?
exit "$status"
