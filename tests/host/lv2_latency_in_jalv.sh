#!/usr/bin/env bash
# Loads the LV2 build in a real host (jalv on a JACK dummy server at 48 kHz), feeds an impulse
# and checks that it comes out exactly the expected latency after the fed signal, which is
# captured in the same JACK cycles as the reference. Also checks that lv2info sees the plug-in
# and its latency port.
#   lv2_latency_in_jalv.sh <directory holding Quelora.lv2> <plug-in URI> <expected latency>
set -euo pipefail
bundle_dir=$1
uri=$2
expected=$3
rate=48000

. "$(dirname "$0")/jack_dummy.sh"

export LV2_PATH="$bundle_dir"

info=$(timeout 60 lv2info "$uri")
grep -q "Name: *Quelora" <<<"$info" || { echo "lv2info does not list Quelora"; exit 1; }
grep -q "Has latency: *yes" <<<"$info" || { echo "lv2info shows no latency port"; exit 1; }

start_jack_dummy "$rate" "$work/jackd.log"

# jalv reads commands from standard input; a fifo that nobody writes keeps it running.
mkfifo "$work/jalv.in"
exec 3<>"$work/jalv.in"
jalv -n quelora -x "$uri" <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
for _ in $(seq 100); do
    jack_lsp 2>/dev/null | grep -q "^quelora:audio_in_1$" && break
    sleep 0.2
done
jack_lsp | grep -q "^quelora:audio_in_1$" || { echo "jalv did not start the plug-in"; cat "$work/jalv.log"; exit 1; }

# 3 s of silence (time to connect everything), an impulse, 3 s of silence.
python3 - "$work/input.raw" "$rate" <<'PY'
import struct, sys
path, rate = sys.argv[1], int(sys.argv[2])
samples = [0.0] * (6 * rate)
samples[3 * rate] = 0.5
with open(path, "wb") as f:
    f.write(struct.pack("<%df" % len(samples), *samples))
PY

timeout 30 jack-stdin -q -e float -L -f "$work/input.raw" quelora:audio_in_1 quelora:audio_in_2 &
sleep 0.5
feeder_port=$(jack_lsp | grep -E '^jstdin:' | head -n 1)
[ -n "$feeder_port" ] || { echo "jack-stdin has no port"; jack_lsp; exit 1; }
timeout 30 jack-stdout -q -e float -L -d 5 quelora:audio_out_1 "$feeder_port" >"$work/output.raw"

python3 - "$work/output.raw" "$expected" <<'PY'
import struct, sys
path, expected = sys.argv[1], int(sys.argv[2])
data = open(path, "rb").read()
frames = len(data) // 8
values = struct.unpack("<%df" % (2 * frames), data[: 8 * frames])
plugin, fed = values[0::2], values[1::2]
peak = lambda signal: max(range(frames), key=lambda i: abs(signal[i]))
fed_at, out_at = peak(fed), peak(plugin)
# The network takes a click for impulsive noise and lowers it by up to its 12 dB default.
if abs(fed[fed_at]) < 0.25 or abs(plugin[out_at]) < 0.05:
    sys.exit("impulse not captured (fed %.3f, out %.3f)" % (fed[fed_at], plugin[out_at]))
delay = out_at - fed_at
print("LV2 in jalv: impulse fed at %d, out at %d, delay %d samples (expected %d)" % (fed_at, out_at, delay, expected))
sys.exit(0 if delay == expected else 1)
PY
