#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) on the C and C++ files that changed, with the
# compile commands of a build folder (default: build).
#
# Changed means: against the merge base with main (PELRIN_TIDY_BASE names another commit),
# plus what is not committed yet; on main itself, what its last commit brought in (after
# a merge, everything the merged branch changed). A changed header brings the source file
# of the same name. Without git, or without that base, every file is checked; so is every
# file with --all.
#
# Usage: scripts/tidy-changed.sh [--all] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

all=0
if [ "${1:-}" = --all ]; then
    all=1
    shift
fi
build=${1:-build}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy-changed: no $build/compile_commands.json (configure the build first)" >&2
    exit 1
fi

base=
if [ "$all" -eq 0 ] && git rev-parse --git-dir >/dev/null 2>&1; then
    base=${PELRIN_TIDY_BASE:-$(git merge-base HEAD main 2>/dev/null || true)}
    if [ -n "$base" ] && [ "$(git rev-parse "$base")" = "$(git rev-parse HEAD)" ]; then
        base=$(git rev-parse --verify --quiet HEAD^1 || true)
    fi
fi

# The files the build compiles, so a changed file that no target builds is not guessed at.
compiled=$(python3 -c '
import json, os, sys
root = os.getcwd()
for entry in json.load(open(sys.argv[1])):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if not path.startswith("..") and "_autogen/" not in path:
        print(path)
' "$build/compile_commands.json" | sort -u)

if [ -z "$base" ]; then
    files=$compiled
    echo "tidy-changed: every file ($(wc -l <<<"$files"))"
else
    changed=$( (git diff --name-only --diff-filter=ACMR "$base" --
        git ls-files --others --exclude-standard) | sort -u)
    candidates=$(for f in $changed; do
        case "$f" in
        *.h) for s in "${f%.h}.cpp" "${f%.h}.c"; do if [ -f "$s" ]; then echo "$s"; fi; done ;;
        *.c | *.cpp) echo "$f" ;;
        esac
    done | sort -u)
    files=$(comm -12 <(echo "$compiled") <(echo "$candidates"))
    echo "tidy-changed: $(grep -c . <<<"$files" || true) changed files since $(git rev-parse --short "$base")"
fi
[ -n "$files" ] || exit 0
# Quiet unless something is found; the exit status is clang-tidy's (findings are errors).
xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet <<<"$files" 2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2)
