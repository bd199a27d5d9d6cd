# Shared by the install tests: sourced, not run.

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Builds the client program against the pkg-config files found on PKG_CONFIG_LIBDIR (or
# the system's), as someone else's program would be built. Args: <source dir> <output>.
build_client() {
    local flags
    flags=$(pkg-config --cflags --libs pelrin-setting pelrin-vspdctl) ||
        fail "pkg-config finds no pelrin-setting and pelrin-vspdctl"
    # shellcheck disable=SC2086
    cc -std=c11 -Wall -Wextra -Werror -o "$2" "$1/tests/install/InstalledLibraries.c" $flags \
        ${CLIENT_LDFLAGS:-} || fail "cannot build a client against the installed headers"
}

# A pair through the library the client loads, in a port directory of this test's own;
# the daemon that served it must be the given program. Args: <client> <vspbusd> <work>.
check_pair() {
    export VCOM_DIR=$3/vcom VSPD_STATE_DIR=$3/state
    "$1" pair COM7 CON7 >"$3/pair.log" 2>&1 || fail "pair: $(cat "$3/pair.log")"
    local pid daemon
    pid=$(cat "$VCOM_DIR/.vspbusd/vspbusd.pid")
    daemon=$(readlink "/proc/$pid/exe")
    "$2" --quit >/dev/null 2>&1 || fail "$2 --quit did not stop daemon $pid"
    [ "$daemon" = "$2" ] || fail "the daemon that served the pair is $daemon, not $2"
    echo "ok: a pair COM7/CON7 made through the installed libvspdctl, relayed both ways by $daemon"
}
