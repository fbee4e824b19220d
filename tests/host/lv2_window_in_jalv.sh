#!/usr/bin/env bash
# Opens the LV2 build's own window in jalv.gtk3 (on a JACK dummy server, with jalv's menu bar as users see it)
# on the X display of run_on_xvfb.sh and checks that jalv's window fits the whole editor by itself: 550 x 460 at
# first, 1100 x 920 after a click on the editor's 1x/2x toggle (the window grows), 550 x 460 again after a second
# click (the window shrinks, nobody drags it). Then from a window opened at 2x (the user settings file says so)
# back to 1x. Screenshots of jalv's window at each step go to the given folder.
#   lv2_window_in_jalv.sh <directory holding Quelora.lv2> <plug-in URI> <screenshot folder>
set -euo pipefail
bundle_dir=$1
uri=$2
shots=$3
x11="python3 $(cd "$(dirname "$0")/../../tools/testserver" && pwd)/x11_windows.py"
mkdir -p "$shots"

. "$(dirname "$0")/jack_dummy.sh"

export LV2_PATH="$bundle_dir"
# The window reads and writes the user settings file: keep it in a folder of the test's own.
export HOME=$work
settings=$HOME/.config/Morvane/Quelora.settings

# jalv's menu bar above the editor, in pixels.
menu_bar=25

start_jack_dummy 48000 "$work/jackd.log"

mkfifo "$work/jalv.in"
exec 3<>"$work/jalv.in"

start_jalv() {
    jalv.gtk3 --jack-name quelora "$uri" <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
    jalv_pid=$!
}

stop_jalv() {
    stop "$jalv_pid"
    jalv_pid=""
    # Gone from the display before the next one opens.
    for _ in $(seq 50); do [ -z "$(jalv_window)" ] && return 0; sleep 0.1; done
}

# jalv titles its window after the plug-in.
jalv_window() { $x11 list | awk '$4 == "Quelora" && ! found { print $1; found = 1 }'; }

# Prints a window of exactly w x h lying wholly inside jalv's window (its menu bar sits above the editor);
# fails when there is none.
whole_editor_at() {
    local w=$1 h=$2 top tx ty tw th id x y
    top=$(jalv_window)
    [ -n "$top" ] || return 1
    read -r tx ty tw th < <($x11 box "$top")
    for id in $($x11 list | awk -v w="$w" -v h="$h" '$2 == w && $3 == h { print $1 }'); do
        read -r x y _ _ < <($x11 box "$id")
        if (( x >= tx && y >= ty && x + w <= tx + tw && y + h <= ty + th )); then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# expect_whole_editor <scale> <screenshot name>: waits until jalv's window is just its menu bar above the whole
# editor at that scale, takes the screenshot and leaves the editor's window id in $editor.
expect_whole_editor() {
    local scale=$1 name=$2 w=$((550 * $1)) h=$((460 * $1)) deadline=$((SECONDS + 15)) top size=""
    local wanted="$w $((460 * $1 + menu_bar))"
    editor=""
    while [ "$SECONDS" -lt "$deadline" ]; do
        top=$(jalv_window)
        [ -n "$top" ] && size=$($x11 box "$top" | cut -d' ' -f3,4)
        if [ "$size" = "$wanted" ]; then
            editor=$(whole_editor_at "$w" "$h") && break
            editor=""
        fi
        kill -0 "$jalv_pid" 2>/dev/null || break
        sleep 0.2
    done
    if [ -z "$editor" ]; then
        echo "jalv's window is ${size:-missing}, not $wanted around the whole $w x $h editor at ${scale}x"
        $x11 list
        cat "$work/jalv.log"
        exit 1
    fi
    sleep 1
    $x11 shot "$(jalv_window)" "$shots/$name.png"
    echo "${scale}x: jalv's window $size shows the whole $w x $h editor"
}

# The toggle sits in the editor's top-left corner, just below jalv's menu bar. (Counted from jalv's window:
# jalv's own windows of the editor's size may sit at its top, and a click there lands on the menu bar.)
# Under Xvfb a press that arrives while the window is still settling after a resize is sometimes lost before
# it reaches the editor; a click that changes nothing within seconds is made again, as a user would.
click_toggle() {
    local before attempt
    before=$($x11 box "$(jalv_window)" | cut -d' ' -f3,4)
    for attempt in 1 2 3; do
        $x11 click "$(jalv_window)" $((20 * $1)) $((menu_bar + 5 * $1))
        for _ in $(seq 25); do
            [ "$($x11 box "$(jalv_window)" | cut -d' ' -f3,4)" != "$before" ] && return 0
            sleep 0.2
        done
        echo "click $attempt on the toggle changed nothing; clicking again"
    done
}

start_jalv
expect_whole_editor 1 lv2-jalv-1x
click_toggle 1
expect_whole_editor 2 lv2-jalv-2x
click_toggle 2
expect_whole_editor 1 lv2-jalv-back-to-1x

for _ in $(seq 50); do grep -qs 'name="ui_scaling" val="1x"' "$settings" && break; sleep 0.2; done
grep -q 'name="ui_scaling" val="1x"' "$settings" || { echo "ui_scaling not stored"; cat "$settings"; exit 1; }
stop_jalv
sed -i 's/name="ui_scaling" val="1x"/name="ui_scaling" val="2x"/' "$settings"

# Opened at 2x, back to 1x.
start_jalv
expect_whole_editor 2 lv2-jalv-opened-at-2x
click_toggle 2
expect_whole_editor 1 lv2-jalv-opened-at-2x-back-to-1x
