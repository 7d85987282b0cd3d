#!/bin/sh
# Runs one test in a folder of its own, made empty for each run: its own temporary folder, home and
# XDG folders, so that no test sees another run's files, the user's settings or the desktop's trash.
# Usage: run-isolated.sh FOLDER PROGRAM [ARGS...]
set -eu
dir=$1
shift
rm -rf "$dir"
mkdir -p "$dir/tmp" "$dir/home" "$dir/config" "$dir/data" "$dir/cache" "$dir/state" "$dir/shots"
# Local socket names hold at most 107 bytes, so the runtime folder must stay short whatever the
# depth of the build tree: it lives under /tmp for the test's lifetime only.
runtime=$(mktemp -d /tmp/kvrt-XXXXXX)
chmod 700 "$runtime"
ln -s "$runtime" "$dir/runtime"
export TMPDIR="$dir/tmp" HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
    XDG_CACHE_HOME="$dir/cache" XDG_STATE_HOME="$dir/state" XDG_RUNTIME_DIR="$runtime" \
    KV_TEST_SHOTS="$dir/shots"
# The same character set wherever the run starts: a login without a locale would leave the C
# locale, where names beyond ASCII cannot be converted.
if [ -z "${LC_ALL:-}" ] && [ -z "${LC_CTYPE:-}" ] && [ -z "${LANG:-}" ]; then export LANG=C.UTF-8; fi
cd "$dir"
trap 'rm -rf "$runtime"' EXIT
trap 'exit 143' TERM INT HUP
# KV_TEST_TIMES names a folder for each test's times, for scripts/test-times.py: the rows' times as
# Qt Test's JUnit report gives them, and what its watchdog measures: how many processors the test
# and its programs kept busy, and the most processor time each row used without a wait seeing
# progress.
report=
if [ -n "${KV_TEST_TIMES:-}" ]; then
    mkdir -p "$KV_TEST_TIMES"
    report="$KV_TEST_TIMES/$(basename "$(dirname "$dir")")__$(basename "$dir")"
    export KV_TEST_LOAD="$report.load" KV_TEST_SPIN="$report.spin"
fi
rc=0
if [ -n "$report" ]; then
    "$@" -o "$report.xml,junitxml" -o -,txt || rc=$?
else
    "$@" || rc=$?
fi
exit $rc
