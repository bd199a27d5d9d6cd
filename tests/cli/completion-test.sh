#!/usr/bin/env bash
# Sources the bash completion of pelrinctl as bash-completion does and completes a few
# command lines against the built pelrinctl, split into words the way bash splits them.
# The port names come from a port table of the test's own, with its own pair daemon.
# Usage: completion-test.sh <source dir> <directory of the built programs>
set -uo pipefail
source_dir=$1
PATH=$(cd "$2" && pwd):$PATH
work=$(mktemp -d)
export XDG_DATA_HOME=$work/data VCOM_DIR=$work/vcom VSPD_STATE_DIR=$work/state
cleanup() {
    # Ends the pair daemon that adding the port started, if it runs.
    [ -e "$VCOM_DIR/.vspbusd" ] && vspbusd --quit >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=/dev/null
. "$source_dir/dist/completion/pelrinctl"
failures=0

# Completes the line (the cursor at its end) and prints the replies, one a line, sorted.
complete_line() {
    local line=$1
    COMP_LINE=$line
    COMP_POINT=${#line}
    # bash's words: split at white space, with "=" a word of its own (COMP_WORDBREAKS).
    read -ra COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *' ' || $line == *= ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _pelrinctl
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

# expect <line> <reply>...: the replies must hold each reply; "!x" must not hold x.
expect() {
    local line=$1 replies
    shift
    replies=$(complete_line "$line")
    for want in "$@"; do
        if [[ $want == '!'* ]]; then
            grep -qxF -- "${want#!}" <<<"$replies" || continue
        else
            ! grep -qxF -- "$want" <<<"$replies" || continue
        fi
        echo "FAILED: '$line' completes to [${replies//$'\n'/ }], expected $want" >&2
        failures=$((failures + 1))
    done
}

cd "$work" || exit 1
mkdir data-dir
touch pump.json
pelrinctl port add COM7 --host 127.0.0.1 --port 4001 >/dev/null || exit 1
pelrinctl port add COM9 --server --port 4002 --data-dir data-dir >/dev/null || exit 1
expect 'pelrinctl ' search show set export import name restart passwd
expect 'pelrinctl se' search set '!show'
expect 'pelrinctl --v' --version
expect 'pelrinctl import -' --with-address --timeout --help --json
expect 'pelrinctl search --' --range --json --timeout --data-dir
expect 'pelrinctl import pu' pump.json
expect 'pelrinctl import pump.json 127.0.1.1 pu' '!pump.json'
expect 'pelrinctl export 127.0.1.1 pu' pump.json
expect 'pelrinctl show 127.0.1.1 --data-dir da' data-dir '!pump.json'
expect 'pelrinctl set 127.0.1.1 ba' baud=
expect 'pelrinctl set 127.0.1.1 baud=96' 9600
expect 'pelrinctl set 127.0.1.1 mode=TCP' 'TCP\ Server' 'TCP\ Client' '!UDP'
expect 'pelrinctl set 127.0.1.1 --timeout 500 dh' dhcp=
expect 'pelrinctl service ' enable disable status
expect 'pelrinctl bridge r' run
expect 'pelrinctl port ' add delete
expect 'pelrinctl port add --s' --server
expect 'pelrinctl port delete C' COM7 '!COM9'
expect 'pelrinctl port delete --data-dir data-dir C' COM9 '!COM7'
expect 'pelrinctl bridge run COM7 C' COM7
expect 'pelrinctl service enable C' COM7

if ((failures > 0)); then
    exit 1
fi
echo "ok: pelrinctl's completion"
