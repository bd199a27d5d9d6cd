#!/usr/bin/env bash
# Runs a script test's command with HOME and the XDG folders in a fresh directory of its
# own, removed afterwards, as the test programs have them (TestEnvironment.cpp): no test
# writes into the home of whoever runs the tests.
set -euo pipefail
root=$(mktemp -d "${TMPDIR:-/tmp}/pelrin-home-XXXXXX")
trap 'rm -rf "$root"' EXIT
for pair in HOME:home XDG_CONFIG_HOME:config XDG_DATA_HOME:data XDG_STATE_HOME:state \
    XDG_CACHE_HOME:cache XDG_RUNTIME_DIR:runtime; do
    mkdir -m 0700 "$root/${pair#*:}"
    export "${pair%%:*}=$root/${pair#*:}"
done
"$@"
