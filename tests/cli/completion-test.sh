#!/usr/bin/env bash
# Sources the bash completion of pelrinctl as bash-completion does and completes a few
# command lines against the built pelrinctl, split into words the way bash splits them.
# Usage: completion-test.sh <source dir> <directory of the built pelrinctl>
set -uo pipefail
source_dir=$1
PATH=$(cd "$2" && pwd):$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
expect 'pelrinctl ' search show set export import name restart passwd
expect 'pelrinctl se' search set '!show'
expect 'pelrinctl --v' --version
expect 'pelrinctl import -' --with-address --timeout --help '!--json'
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

if ((failures > 0)); then
    exit 1
fi
echo "ok: pelrinctl's completion"
