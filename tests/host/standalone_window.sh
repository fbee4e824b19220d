#!/usr/bin/env bash
# Opens the Standalone build on the X display of run_on_xvfb.sh and checks its window: the whole 550 x 460
# editor shows; a click on the 1x/2x toggle doubles the window around the whole editor; the choice reaches the
# user settings file 3 s later. Screenshots go to the given folder.
#   standalone_window.sh <Standalone executable> <screenshot folder>
set -euo pipefail
app=$1
shots=$2
x11="python3 $(cd "$(dirname "$0")/../../tools/testserver" && pwd)/x11_windows.py"
mkdir -p "$shots"

home=$(mktemp -d)
cleanup() {
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

HOME=$home "$app" >"$home/app.log" 2>&1 &
app_pid=$!

editor_window() { $x11 list | awk '$2 == 550 && $3 == 460 { print $1; exit }'; }

$x11 wait 550 460 60 >/dev/null
for _ in $(seq 50); do [ -n "$(editor_window)" ] && break; sleep 0.2; done
editor=$(editor_window)
[ -n "$editor" ] || { echo "no 550 x 460 editor window"; $x11 list; exit 1; }
top=$($x11 wait 550 460 1 | cut -d' ' -f1)
sleep 1
$x11 shot "$top" "$shots/standalone-1x.png"
echo "Standalone window open, editor 550 x 460"

# The scale toggle sits in the editor's top-left corner.
$x11 click "$editor" 20 5
found=$($x11 wait 1100 920 10) || { echo "the window did not grow to show the whole editor at 2x"; $x11 list; exit 1; }
echo "after 2x: $found"
sleep 1
$x11 shot "$(cut -d' ' -f1 <<<"$found")" "$shots/standalone-2x.png"

settings=$home/.config/Morvane/Quelora.settings
for _ in $(seq 50); do [ -f "$settings" ] && break; sleep 0.2; done
grep -q 'name="ui_scaling" val="2x"' "$settings" || { echo "ui_scaling not stored"; cat "$settings" 2>/dev/null; exit 1; }
echo "ui_scaling stored as 2x"
