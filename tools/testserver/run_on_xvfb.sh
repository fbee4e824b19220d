#!/bin/sh
# Runs a command on a fresh Xvfb prepared for JUCE windows (no window manager needed):
#   tools/testserver/run_on_xvfb.sh ./tests/quelora_tests --gtest_filter='ModelWindowsOnScreen*'
here=$(dirname "$0")
exec xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" sh -c '/usr/bin/python3 "$0"/x11_prepare_atoms.py && exec "$@"' "$here" "$@"
