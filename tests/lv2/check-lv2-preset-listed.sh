#!/usr/bin/env bash
# A preset saved by the render host is one LV2 hosts list by its name: lilv (which Ardour and
# most LV2 hosts use) finds it beside the bundle and reads its label.
# usage: check-lv2-preset-listed.sh LV2_FOLDER PLUGIN_URI RENDER_TOOL
set -euo pipefail
bundles="$1"
uri="$2"
render="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

"$render" --bars 1 --out "$work/demo.mid" --write-lv2-preset "$work/presets/TalvaneDemo.preset.lv2" >/dev/null
export LV2_PATH="$bundles:$work/presets"
info="$(lv2info "$uri")"
presets="$(sed -n '/Presets:/,$p' <<<"$info")"
if ! grep -q "TalvaneDemo" <<<"$presets"; then
    echo "FAIL: lv2info does not list the preset by its label"
    echo "$info"
    exit 1
fi
echo "PASS: the saved preset is listed as \"TalvaneDemo\""
