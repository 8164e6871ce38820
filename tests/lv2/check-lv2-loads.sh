#!/usr/bin/env bash
# The LV2 bundle is listed by lv2ls and loads and runs in jalv on a dummy JACK server, with
# its stereo output and its MIDI in and out ports.
# usage: check-lv2-loads.sh LV2_FOLDER PLUGIN_URI
set -euo pipefail
export LV2_PATH="$1"
uri="$2"

if ! lv2ls | grep -qxF "$uri"; then
    echo "FAIL: lv2ls does not list $uri (it lists: $(lv2ls | tr '\n' ' '))"
    exit 1
fi

work="$(mktemp -d)"
# The plug-in keeps per-user settings under the home folder: give it one of its own.
export HOME="$work/home"
mkdir -p "$HOME"
server="tvq-lv2-load"
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"
jack_pid=""
jalv_pid=""
cleanup() {
    exec 3>&- 2>/dev/null || true
    [[ -n "$jalv_pid" ]] && stop_within "$jalv_pid" 20
    [[ -n "$jack_pid" ]] && stop_within "$jack_pid" 20
    rm -rf "$work"
}
trap cleanup EXIT

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
jack_pid=$!
if ! jack_wait -w -t 10 >/dev/null; then
    echo "FAIL: the dummy JACK server did not start"; cat "$work/jackd.log"; exit 1
fi

# jalv reads commands from standard input: keep it open until we are done.
mkfifo "$work/commands"
jalv -x -n tvq "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$work/commands"

for _ in $(seq 1 100); do
    jack_lsp 2>/dev/null | grep -q "^tvq:" && break
    kill -0 "$jalv_pid" 2>/dev/null || break
    sleep 0.1
done

ports="$(jack_lsp 2>/dev/null | grep "^tvq:" || true)"
for port in tvq:audio_out_1 tvq:audio_out_2 tvq:in tvq:out; do
    if ! grep -qxF "$port" <<<"$ports"; then
        echo "FAIL: jalv did not bring up $port"; echo "ports: $ports"; cat "$work/jalv.log"; exit 1
    fi
done

# jalv ends at the end of its input.
exec 3>&-
jalv_ends "$jalv_pid" "its input did" "$work/jalv.log"
jalv_pid=""
grep -q "Plugin:.*$uri" "$work/jalv.log" || { echo "FAIL: jalv did not report the plug-in"; cat "$work/jalv.log"; exit 1; }
echo "PASS: $uri lists in lv2ls and runs in jalv"
