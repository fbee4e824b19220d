#!/usr/bin/env bash
# Opens the LV2 build's own window in jalv.gtk3 (on a JACK dummy server) on the X display of run_on_xvfb.sh
# and checks that the 550 x 460 editor shows inside jalv's window. A screenshot goes to the given folder.
#   lv2_window_in_jalv.sh <directory holding Quelora.lv2> <plug-in URI> <screenshot folder>
set -euo pipefail
bundle_dir=$1
uri=$2
shots=$3
x11="python3 $(cd "$(dirname "$0")/../../tools/testserver" && pwd)/x11_windows.py"
mkdir -p "$shots"

. "$(dirname "$0")/jack_dummy.sh"

export LV2_PATH="$bundle_dir"
# The window reads and may write the user settings file: keep it in a folder of the test's own.
export HOME=$work

start_jack_dummy 48000 "$work/jackd.log"

mkfifo "$work/jalv.in"
exec 3<>"$work/jalv.in"
jalv.gtk3 -n quelora "$uri" <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
jalv_pid=$!

editor=""
for _ in $(seq 150); do
    editor=$($x11 list | awk '$2 == 550 && $3 == 460 { print $1; exit }')
    [ -n "$editor" ] && break
    kill -0 "$jalv_pid" 2>/dev/null || break
    sleep 0.2
done
if [ -z "$editor" ]; then
    echo "no 550 x 460 editor in jalv.gtk3"; $x11 list; cat "$work/jalv.log"; exit 1
fi
top=$($x11 list | awk '$4 == "jalv.gtk3" { print $1; exit }')
[ -n "$top" ] || { echo "no jalv.gtk3 window"; $x11 list; exit 1; }
sleep 2
$x11 shot "$top" "$shots/lv2-jalv-gtk3.png"
echo "LV2 window open in jalv.gtk3: editor window $editor inside $top"
