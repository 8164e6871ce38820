#!/usr/bin/env bash
# The plug-in plays in Ardour exactly as tvq_render plays it offline. Ardour runs headless
# (ardour7-lua on the "None (Dummy)" backend, 48 kHz, 512-sample blocks): a new session gets a
# MIDI track with the plug-in holding the demo pattern, sending into the track, and right after
# it a Lua DSP that logs every message with its transport position. The session is saved,
# loaded again in a new Ardour, and rolled for 8 bars at 120 bpm from the start, stopping
# there. What the plug-in sent must be tvq_render's timeline for the same bars, rate and block
# size: every message with the same bytes within one sample, and nothing else while rolling.
# The VST3's channel pressure is left out: Ardour 7.3 drops channel pressure a VST3 sends.
#
# With "groove" after the arguments the plug-in holds a grooved pattern instead of the demo:
# chance, conditions, swing on steps and glides, pads that roll, a seed; every decision of it is
# the song position's, so the host plays it as tvq_render does.
#
# usage: check-ardour-plays.sh lv2  LV2_FOLDER PLUGIN_URI RENDER_TOOL [groove]
#        check-ardour-plays.sh vst3 VST3_BUNDLE RENDER_TOOL [groove]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
format="$1"
case "$format" in
lv2)
    plugin_folder="$2"
    plugin_id="$3"
    render="$4"
    pattern="${5:-demo}"
    label="LV2"
    skip=""
    ;;
vst3)
    bundle="$2"
    plugin_id="Talvane Seq"
    render="$3"
    pattern="${4:-demo}"
    label="VST3"
    skip="D"
    ;;
*)
    echo "usage: $0 lv2 LV2_FOLDER PLUGIN_URI RENDER_TOOL | vst3 VST3_BUNDLE RENDER_TOOL" >&2
    exit 2
    ;;
esac

command -v ardour7-lua >/dev/null || {
    echo "FAIL: ardour7-lua is not installed (scripts/setup installs the ardour package)"
    exit 1
}

bars=8
bpm=120
rate=48000
block=512
roll_samples=$((bars * 4 * 60 * rate / bpm))
# The longest wait before the roll for the base values Auto-send sends after loading.
settle_seconds=8

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Ardour and the plug-in keep their settings, caches and presets in a home of their own.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME/Talvane Seq" "$XDG_CONFIG_HOME/ardour7/scripts"
# The plug-in sends into the host track.
cp "$here/../helpers/host-track.settings" "$HOME/Talvane Seq/Talvane Seq.settings"
cp "$here/capture.lua" "$XDG_CONFIG_HOME/ardour7/scripts/tvq_capture.lua"

# The pattern's timeline, and its state as the format's host keeps it.
state_args=(--write-state "$work/demo.state")
[[ "$format" == lv2 ]] && state_args=(--write-lv2-preset "$HOME/.lv2/talvane-demo.lv2")
pattern_args=()
if [[ "$pattern" == groove ]]; then
    # Lane 1 on the cutoff, its steps by chance on every other pass and swung; lane 3 gliding on
    # FM depth, swung further; the trigger row firing by chance with rolls; one seed.
    pattern_args=(--set l1_on=1 --set l1_rate=2 --set l1_chance=60 --set l1_cond=7 --set l1_swing=62
                  --set l2_on=0 --set l3_on=1 --set l3_rate=4 --set l3_glide=80 --set l3_swing=70
                  --set l4_on=0 --set t_on=1 --set t_rate=2 --set t_chance=85 --set t_swing=58
                  --set seed=321)
    for k in $(seq 1 16); do
        pattern_args+=(--set "l1_s$k=$((10 + 7 * k))" --set "l3_s$k=$((120 - 6 * k))"
                       --set "t_p$k=$((1 + k % 3))" --set "t_g$k=$(((k * 5) % 16))")
    done
fi
(cd "$work" && "$render" --bars "$bars" --bpm "$bpm" --rate "$rate" --block "$block" --out demo.mid \
    "${pattern_args[@]}" "${state_args[@]}" >timeline.txt) || { echo "FAIL: tvq_render failed"; exit 1; }

if [[ "$format" == lv2 ]]; then
    manifest="$HOME/.lv2/talvane-demo.lv2/manifest.ttl"
    preset_label="$(sed -n 's/.*rdfs:label "\([^"]*\)".*/\1/p' "$manifest" | head -n 1)"
    # Ardour 7.3 lists an LV2 preset only when it has a label.
    [[ -n "$preset_label" ]] || { echo "FAIL: the LV2 preset has no rdfs:label: Ardour does not list it"; exit 1; }
    export LV2_PATH="$plugin_folder:$HOME/.lv2"
    create_args=(lv2 "$plugin_id" "$preset_label")
else
    # ardour7-lua takes VST3s in the user's VST3 folder from Ardour's plug-in cache alone,
    # without scanning: link the bundle there and scan it into the cache.
    mkdir -p "$HOME/.vst3"
    ln -s "$bundle" "$HOME/.vst3/Talvane Seq.vst3"
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner "$HOME/.vst3/Talvane Seq.vst3" \
        >"$work/scan.log" 2>&1 || {
        echo "FAIL: Ardour's VST3 scanner rejected $bundle"
        cat "$work/scan.log"
        exit 1
    }
    create_args=(vst3 "$plugin_id" "$work/demo.state")
fi

ardour() {
    local log="$work/$1.log"
    if ! timeout 120 ardour7-lua "$here/session.lua" "$@" >"$log" 2>&1 || grep -q "^FAIL" "$log"; then
        grep "^FAIL" "$log" || echo "FAIL: Ardour stopped during \"$1\""
        echo "--- Ardour's output"
        tail -n 40 "$log"
        exit 1
    fi
}

ardour create "$work/session" talvane "${create_args[@]}"
ardour play "$work/session" talvane "$settle_seconds" "$roll_samples" "$work/heard.txt"

awk -v rate="$rate" -v span="$roll_samples" -v skip="$skip" -v name="$label" \
    -f "$here/compare.awk" "$work/timeline.txt" "$work/heard.txt"
