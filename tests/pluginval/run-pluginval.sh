#!/usr/bin/env bash
# Runs Tracktion's pluginval at its strictest on the built VST3: run-pluginval.sh PLUGINVAL BUNDLE
# [pluginval options]. pluginval is not in Debian's archive; where it is absent the test says so
# and is skipped (exit 77). The plug-in keeps its per-user settings under HOME: it gets a folder
# of its own, removed afterwards.
set -uo pipefail
pluginval="$1"
bundle="$2"
shift 2
if [[ ! -x "$pluginval" ]]; then
    echo "pluginval not found at $pluginval: skipped"
    exit 77
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
log="$home/pluginval.log"
HOME="$home" "$pluginval" --strictness-level 10 "$@" --validate "$bundle" >"$log" 2>&1
status=$?
if [[ $status -ne 0 ]] || ! grep -q "^SUCCESS" "$log"; then
    grep -E "^!!!|FAIL|Starting tests in" "$log" | tail -n 60
    echo "pluginval failed (exit $status)"
    exit 1
fi
grep -c "^Completed tests in" "$log" | sed 's/^/pluginval: test groups passed: /'
exit 0
