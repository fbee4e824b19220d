#!/usr/bin/env bash
# Hostile files through JUCE's VST3 hosting, as a host application meets them:
#   hostile_files_in_vst3.sh models <quelora_host_check> <Quelora.vst3> <quelora_pack_model> <work folder>
#     packs the texts of hostile_models.py and the model-text fuzz corpus's reproducers into model files, then restores a
#     state naming each (quick restore, bounded memory, usual render speed afterwards);
#   hostile_files_in_vst3.sh settings <quelora_host_check> <Quelora.vst3> <work folder>
#     opens the plug-in's window (needs a display) with each hostile per-user settings file in place.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=$1
host_check=$2
plugin=$3

if [[ $mode == models ]]; then
    pack=$4
    work=$5
    rm -rf "$work"
    mkdir -p "$work/texts" "$work/files"
    python3 "$here/hostile_models.py" "$work/texts"
    # The reported reproducers of the model-text fuzz corpus (the boundary seeds do not fit a slot).
    cp "$here/../fuzz/corpus/model_text/"{crash,memory,slow}-* "$work/texts/"
    for text in "$work/texts/"*; do
        "$pack" "$text" "$work/files/$(basename "$text").mrvz2" >/dev/null
    done
    # The generated texts are large; the packed files are what the plug-in reads.
    rm -rf "$work/texts"
    exec "$host_check" VST3 "$plugin" 3072 --restore-models "$work/files/"*.mrvz2
fi

work=$4
rm -rf "$work"
mkdir -p "$work"
python3 - "$work" <<'PY'
import os, struct, sys, zlib
work = sys.argv[1]
def settings(name, data):
    folder = os.path.join(work, name, ".config", "Morvane")
    os.makedirs(folder)
    path = os.path.join(folder, "Quelora.settings")
    if data is None:
        os.mkfifo(path)
    elif isinstance(data, tuple):
        os.symlink(data[1], path)
    else:
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
head = '<?xml version="1.0" encoding="UTF-8"?>\n'
settings("nesting", head + "<PROPERTIES>" + "<a>" * 40000 + "</a>" * 40000 + "</PROPERTIES>")
settings("processing-instruction", '<PROPERTIES><VALUE name="ui_scaling" val="2x"><a><?x?>t</a></VALUE></PROPERTIES>')
settings("doctype-dev-zero", '<!DOCTYPE PROPERTIES SYSTEM "/dev/zero"><PROPERTIES><VALUE name="ui_scaling" val="&x;"/></PROPERTIES>')
settings("many-keys", head + "<PROPERTIES>" + "".join(f'<VALUE name="k{i}" val="x"/>' for i in range(80000)) + "</PROPERTIES>")
# JUCE's compressed binary form: one value whose string inflates to a gigabyte.
packer = zlib.compressobj(9)
body = [packer.compress(struct.pack("<i", 1) + b"ui_scaling\0")]
chunk = b"a" * (1 << 24)
body += [packer.compress(chunk) for _ in range(64)]
body.append(packer.flush())
settings("compressed-binary", b"CPRP" + b"".join(body))
settings("fifo", None)
settings("link-to-dev-zero", ("link", "/dev/zero"))
PY
failed=0
for home in "$work"/*/; do
    name=$(basename "$home")
    start=$(date +%s%N)
    if HOME=$home timeout 60 "$host_check" VST3 "$plugin" 3072 --editor >"$work/$name.log" 2>&1; then
        status=opened
    else
        status=FAILED
        failed=1
    fi
    echo "$name: $status in $(( ($(date +%s%N) - start) / 1000000 )) ms"
done
exit $failed
