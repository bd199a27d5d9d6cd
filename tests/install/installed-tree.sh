#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and runs the installed programs from there:
# every --help, --version and manual page, a search through the installed libsetting of
# devices the installed convsim emulates on loopback, and a pair made through the installed
# libvspdctl, which starts the installed vspbusd. Nothing may point back into the build tree.
# Usage: installed-tree.sh <build dir> <source dir> <version>
set -euo pipefail
build=$1
source=$2
version=$3

# shellcheck source=checks.sh
. "$source/tests/install/checks.sh"

work=$(mktemp -d)
root=$work/root
export PELRIN_DISCOVERY_ADDRS=127.255.255.255
convsim_pid=
cleanup() {
    if [ -n "$convsim_pid" ]; then
        kill "$convsim_pid" 2>/dev/null || true
        wait "$convsim_pid" 2>/dev/null || true
    fi
    # Stops a daemon the library started for this test's port directory, if one still runs.
    if [ -x "$root/usr/bin/vspbusd" ] && [ -n "${VCOM_DIR:-}" ]; then
        "$root/usr/bin/vspbusd" --quit >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# Waits (at most 30 s) until the file holds a line starting with the text.
wait_for_line() {
    local file=$1 text=$2
    for _ in $(seq 600); do
        grep -q "^$text" "$file" 2>/dev/null && return 0
        sleep 0.05
    done
    fail "no line '$text' in $file: $(cat "$file" 2>/dev/null)"
}

DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" ||
    fail "cmake --install: $(cat "$work/install.log")"
bin=$root/usr/bin
pcdir=$(dirname "$(find "$root/usr/lib" -name pelrin-setting.pc)")
libdir=$(dirname "$pcdir")
echo "installed into $root (libraries in ${libdir#$root})"

# Every program explains itself, shows the one version, and has a manual page that renders
# cleanly and names the same options as its --help.
run() { QT_QPA_PLATFORM=offscreen timeout 30 "$@"; }
for program in pelrin pelrinctl com2tcp convsim vspbusd vsbsetup; do
    [ -x "$bin/$program" ] || fail "$program is not installed"
    page=$root/usr/share/man/man1/$program.1.gz
    [ -f "$page" ] || fail "no manual page $page"
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l $program.1: $warnings"
    help=$(run "$bin/$program" --help 2>&1) || fail "$program --help: $help"
    grep -q '^Usage: ' <<<"$help" || fail "$program --help says no usage: $help"
    man_options=$(MANWIDTH=250 man -l "$page" 2>/dev/null | sed -n '/^OPTIONS/,/^[A-Z]/p' |
        grep -oE -- '--[a-z][a-z0-9-]*' | sort -u | tr '\n' ' ')
    help_options=$(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u | tr '\n' ' ')
    [ "$man_options" = "$help_options" ] ||
        fail "$program.1 names the options $man_options, --help $help_options"
    out=$(run "$bin/$program" --version 2>&1) || fail "$program --version: $out"
    [ "$out" = "$program $version" ] || fail "$program --version shows '$out', not $version"
    echo "ok: $program --help, --version ($out) and its manual page ($help_options)"
done

# pelrinctl's page describes each subcommand with the options of its --help, in a
# subsection that starts with the subcommand's name.
pelrinctl_page=$(MANWIDTH=250 man -l "$root/usr/share/man/man1/pelrinctl.1.gz" 2>/dev/null)
line=$("$bin/pelrinctl" --help | sed -n 's/^Subcommands: *//p')
if [[ $line == *,* ]]; then
    subcommands=${line//, /$'\n'}
else
    subcommands=$(tr ' ' '\n' <<<"$line")
fi
while read -r subcommand; do
    # From the subsection's heading ("   port add NAME ...") to the next heading.
    section=$(awk -v name="   $subcommand" '
        on && (/^   [a-z]/ || /^[A-Z]/) { exit }
        index($0, name " ") == 1 || $0 == name { on = 1 }
        on' <<<"$pelrinctl_page")
    [ -n "$section" ] || fail "pelrinctl.1 describes no subcommand '$subcommand'"
    # shellcheck disable=SC2086 # the subcommand's words are separate arguments
    help=$("$bin/pelrinctl" $subcommand --help) || fail "pelrinctl $subcommand --help: $help"
    # A subcommand may have no options: grep then finds none, which is no failure here.
    man_options=$({ grep -oE -- '--[a-z][a-z0-9-]*' <<<"$section" || true; } | sort -u | tr '\n' ' ')
    help_options=$({ grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" || true; } | sort -u | tr '\n' ' ')
    [ "$man_options" = "$help_options" ] ||
        fail "pelrinctl.1 names for $subcommand the options $man_options, --help $help_options"
done <<<"$subcommands"
echo "ok: pelrinctl.1 describes every subcommand with the options of its --help"
completion=$root/usr/share/bash-completion/completions/pelrinctl
grep -q '^complete -F _pelrinctl pelrinctl$' "$completion" ||
    fail "no bash completion for pelrinctl in $completion"
echo "ok: the bash completion of pelrinctl is installed"
unit=$root/usr/lib/systemd/user/pelrin-bridge@.service
grep -qx 'ExecStart=/usr/bin/pelrinctl bridge run %i --config %E/pelrin/bridge-service.conf' "$unit" ||
    fail "the bridge services' template $unit does not run the installed pelrinctl"
echo "ok: the bridge services' template runs the installed pelrinctl"

# Nothing installed refers to the build tree: no text file, no RUNPATH.
if hits=$(grep -rIl -- "$build" "$root"); then
    fail "installed files name the build tree: $hits"
fi
for file in "$bin"/* "$libdir"/*.so.*; do
    # grep -q reads a variable, never a pipe: its early exit would fail the pipe (pipefail).
    paths=$(readelf -d "$file" | grep -E 'R(UN)?PATH' || true)
    if grep -qF -- "$build" <<<"$paths"; then
        fail "$file has a search path into the build tree"
    fi
done
echo "ok: no installed file names the build tree"

# A program of someone else's, built against the installed headers and pkg-config files.
PKG_CONFIG_LIBDIR=$pcdir PKG_CONFIG_SYSROOT_DIR=$root CLIENT_LDFLAGS="-Wl,-rpath,$libdir" \
    build_client "$source" "$work/client"
loaded=$(ldd "$work/client")
grep -q "$libdir/libpelrin-setting.so.1" <<<"$loaded" ||
    fail "client loads no installed libsetting: $loaded"
echo "ok: a client builds against pelrin-setting and pelrin-vspdctl"

# Three emulated devices on addresses of this test's own and a port convsim takes (one
# named in advance may be another test's by the time convsim binds it).
first_ip="127.$((16 + $$ % 200)).$(($$ / 200 % 31 * 8)).1"
"$bin/convsim" --count 3 --first-ip "$first_ip" --port 0 >"$work/convsim.log" 2>&1 &
convsim_pid=$!
wait_for_line "$work/convsim.log" "convsim: ready"
port=$(sed -n 's/^convsim: ready: .*, protocol port \([0-9]*\)$/\1/p' "$work/convsim.log")
[ -n "$port" ] || fail "no protocol port in: $(cat "$work/convsim.log")"
export PELRIN_DEVICE_PORT=$port
"$work/client" search 16 1500 >"$work/search.log" || fail "search: $(cat "$work/search.log")"
grep -q '^found 3$' "$work/search.log" || fail "the search found: $(cat "$work/search.log")"
grep -q "^$first_ip " "$work/search.log" || fail "no device at $first_ip: $(cat "$work/search.log")"
echo "ok: the installed libsetting finds the 3 devices of the installed convsim"
"$bin/pelrinctl" search --json --timeout 1500 >"$work/ctl.log" 2>&1 ||
    fail "pelrinctl search: $(cat "$work/ctl.log")"
[ "$(grep -c '"mac"' "$work/ctl.log")" = 3 ] || fail "pelrinctl found: $(cat "$work/ctl.log")"
echo "ok: the installed pelrinctl finds them too"

# The library starts the daemon beside it in the installed layout (never the build's).
check_pair "$work/client" "$bin/vspbusd" "$work"
echo "All installed-tree checks passed."
