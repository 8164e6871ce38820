#!/usr/bin/env bash
# The lanes and the trigger row play in a real LV2 host: jalv runs the bundle on a dummy JACK
# server with the demo pattern loaded as plug-in state and the host track chosen through the
# settings file; while the JACK transport rolls the plug-in's MIDI output carries the lanes'
# control changes and the trigger notes, and when the transport stops every trigger note is
# closed and the lanes' controls are left at their base values.
# usage: check-lv2-plays.sh LV2_FOLDER PLUGIN_URI RENDER_TOOL
set -euo pipefail
export LV2_PATH="$1"
uri="$2"
render="$3"

work="$(mktemp -d)"
server="tvq-lv2-play"
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
# The plug-in reads its per-user settings from the home folder: give it one of its own.
export HOME="$work/home"
mkdir -p "$HOME/Talvane Seq"
# The plug-in sends into the host track.
cp "$(dirname "${BASH_SOURCE[0]}")/../helpers/host-track.settings" "$HOME/Talvane Seq/Talvane Seq.settings"

source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"
pids=()
cleanup() {
    exec 3>&- 4>&- 2>/dev/null || true
    # The clients before the server (the first), which takes seconds to go. jack_transport at
    # times ignores being stopped.
    for ((i = ${#pids[@]} - 1; i > 0; i--)); do stop_within "${pids[i]}" 5; done
    ((${#pids[@]} > 0)) && stop_within "${pids[0]}" 20
    rm -rf "$work"
}
trap cleanup EXIT

# The demo pattern as an LV2 preset: the plug-in's own state, as its LV2 wrapper keeps it.
"$render" --bars 1 --out "$work/demo.mid" --write-lv2-preset "$work/preset" >/dev/null

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 >/dev/null || { echo "FAIL: the dummy JACK server did not start"; cat "$work/jackd.log"; exit 1; }

mkfifo "$work/commands"
jalv -x -n tvq -l "$work/preset" "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)
exec 3>"$work/commands"
for _ in $(seq 1 100); do
    jack_lsp 2>/dev/null | grep -q "^tvq:out$" && break
    sleep 0.1
done
jack_lsp 2>/dev/null | grep -q "^tvq:out$" || { echo "FAIL: jalv did not start"; cat "$work/jalv.log"; exit 1; }

jack_midi_dump >"$work/dump.txt" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
    jack_lsp 2>/dev/null | grep -q "^midi-monitor:input$" && break
    sleep 0.1
done
jack_connect tvq:out midi-monitor:input

# Roll the transport for two seconds under a timebase master at 120 bpm, then stop it. The
# master stays alive (reading commands from a pipe) so the tempo keeps being reported.
mkfifo "$work/transport"
jack_transport <"$work/transport" >"$work/transport.log" 2>&1 &
pids+=($!)
exec 4>"$work/transport"
printf 'master\ntempo 120\nlocate 0\nplay\n' >&4
sleep 2.5
printf 'stop\n' >&4
sleep 1
cp "$work/dump.txt" "$work/heard.txt"

echo "--- heard"
cat "$work/heard.txt"
cc=$(grep -ciE "\b(b|e|d)f\b" "$work/heard.txt" || true)
notes_on=$(grep -ciE "\b9f\b" "$work/heard.txt" || true)
notes_off=$(grep -ciE "\b8f\b" "$work/heard.txt" || true)
echo "control messages: $cc, note-ons: $notes_on, note-offs: $notes_off"
# Two and a half seconds at 120 bpm: five beats of the demo's lanes and trigger row.
[[ "$cc" -gt 30 ]] || { echo "FAIL: the lanes did not keep playing"; cat "$work/jalv.log"; exit 1; }
[[ "$notes_on" -ge 5 ]] || { echo "FAIL: the trigger row did not keep firing"; exit 1; }
[[ "$notes_on" -eq "$notes_off" ]] || { echo "FAIL: a gate was left open"; exit 1; }
# After the stop the four lanes' controls are back at the demo's base values: what the unit last
# heard on pitch bend, channel pressure, CC 4 and CC 19.
last_of() { grep -iE "^ *[0-9]+: $1( |$)" "$work/heard.txt" | tail -n 1 | sed -E 's/^ *[0-9]+: //; s/ control change.*//'; }
for expected in "ef 00 20" "df 00" "bf 04 00" "bf 13 3f"; do
    control="${expected% *}"
    [[ "$control" == ef* || "$control" == df* ]] && control="${expected:0:2}"
    got="$(last_of "$control")"
    [[ "${got,,}" == "$expected" ]] || {
        echo "FAIL: after the stop ${expected:0:5}... was left at \"$got\", not its base value \"$expected\""
        exit 1
    }
done
kill "$jalv_pid"
jalv_ends "$jalv_pid" "it was stopped" "$work/jalv.log"
echo "PASS: the lanes and the trigger row play in jalv and stop cleanly, the lanes back at their base values"
