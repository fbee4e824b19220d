"""Collects the speech and sound-effect sources from installed Debian packages into
tools/train/work/sources/*.pkl (never committed).

    /usr/bin/python3 tools/train/sources.py [--install]

--install runs apt-get for the packages listed below first.
Each pickle is a list of dicts {name, rate, audio (float32 mono), band_limited}.
"""
import argparse
import glob
import multiprocessing as mp
import os
import pickle
import re
import struct
import subprocess
import sys
import tempfile

import numpy as np
import soundfile as sf

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.join(HERE, "work")
OUT = os.path.join(WORK, "sources")

PACKAGES = [
    "asterisk-core-sounds-en-g722", "asterisk-core-sounds-es-g722",
    "asterisk-core-sounds-fr-g722", "asterisk-core-sounds-it-g722",
    "ktuberling-data", "espeak-ng", "flite", "festival", "festvox-kallpc16k",
    "festvox-us-slt-hts", "festvox-kdlpc16k", "festvox-italp16k", "festvox-itapc16k",
    "pocketsphinx-testdata", "codec2-examples",
    "openttd-opensfx", "frozen-bubble-data", "neverball-common", "pingus-data", "kolf", "kbounce",
    "ffmpeg", "sox", "python3-scipy", "python3-soundfile",
]

# Sound effects: impacts, clicks, knocks, splats, crackle and chirps only (no speech, music,
# engines or horns). kolf is held out for validation.
SFX_TRAIN = {
    "frozen-bubble": ["/usr/share/games/frozen-bubble/snd/%s.ogg" % n for n in
                      ["cancel", "destroy_group", "launch", "malus", "menu_change", "menu_selected",
                       "newroot", "newroot_solo", "pause", "rebound", "stick", "typewriter",
                       "applause"]],
    "neverball": ["/usr/share/games/neverball/snd/%s.ogg" % n for n in
                  ["ball", "bink", "bump", "bumpbig", "bumplil", "coin", "grow", "shrink", "jump",
                   "menu", "select", "switch", "tick", "tock", "fall"]],
    "pingus": ["/usr/share/games/pingus/data/sounds/%s.wav" % n for n in
               ["chink", "plop", "plop2", "splash", "tick", "ting"]],
    "kbounce": ["/usr/share/kbounce/sounds/%s.wav" % n for n in ["reflect", "wallend", "wallstart", "death"]],
}
OPENTTD_CAT = "/usr/share/games/openttd/baseset/opensfx/opensfx.cat"
OPENTTD_KEEP = [2, 12, 15, 16, 17, 18, 19, 20, 23, 31, 32, 33, 39, 41, 45, 47, 48, 53, 54, 58, 66, 72]
SFX_VAL = {
    "kolf": ["/usr/share/kolf/sounds/%s.wav" % n for n in
             ["blackhole", "blackholeeject", "blackholeputin", "bumper", "hit", "holed", "puddle", "wall"]],
}

VAL_SPEECH = (sorted(glob.glob("/usr/share/pocketsphinx/test/data/cards/*.wav"))
              + sorted(glob.glob("/usr/share/pocketsphinx/test/data/librivox/*.wav"))
              + ["/usr/share/pocketsphinx/test/data/%s.raw" % n for n in ["goforward", "numbers", "something"]]
              + ["/usr/share/codec2/raw/speech_orig_16k.wav", "/usr/share/codec2/wav/wia_16kHz.wav"])


def decode(path, rate=None):
    """float32 mono and its rate; g722 and raw files go through ffmpeg."""
    if path.endswith(".g722"):
        raw = subprocess.run(["ffmpeg", "-v", "quiet", "-f", "g722", "-i", path, "-f", "f32le",
                              "-ac", "1", "-ar", "16000", "-"], capture_output=True, check=True).stdout
        return np.frombuffer(raw, np.float32).copy(), 16000
    if path.endswith(".raw"):
        return np.fromfile(path, "<i2").astype(np.float32) / 32768.0, rate or 16000
    x, r = sf.read(path, dtype="float32", always_2d=True)
    return x.mean(axis=1), r


def openttd_sounds():
    d = open(OPENTTD_CAT, "rb").read()
    count = (struct.unpack("<I", d[:4])[0] & 0x7FFFFFFF) // 8
    out = []
    for i in range(count):
        if i not in OPENTTD_KEEP:
            continue
        off, size = struct.unpack("<II", d[i * 8:i * 8 + 8])
        off &= 0x7FFFFFFF
        nl = d[off]
        wav = d[off + 1 + nl: off + size]
        with tempfile.NamedTemporaryFile(suffix=".wav") as f:
            f.write(wav)
            f.flush()
            x, r = decode(f.name)
        out.append(dict(name="openttd/%d" % i, rate=r, audio=x, band_limited=r <= 16000))
    return out


def sentences(limit):
    text = ""
    for p in sorted(glob.glob("/usr/share/common-licenses/*")):
        if os.path.isfile(p):
            text += open(p, errors="ignore").read() + "\n"
    text = re.sub(r"\s+", " ", text)
    parts = [s.strip() for s in re.split(r"(?<=[.;:!?])\s", text)]
    parts = [s for s in parts if 20 <= len(s) <= 220 and re.search(r"[a-z]{3}", s)]
    rng = np.random.default_rng(1)
    rng.shuffle(parts)
    return parts[:limit]


ESPEAK_VOICES = ["en", "en-us", "en-gb-x-rp", "fr", "es", "it", "de", "nl", "pt", "sv"]
ESPEAK_VARIANTS = ["", "+m1", "+m3", "+m5", "+f1", "+f2", "+f4", "+klatt", "+croak", "+whisper"]
FLITE_VOICES = ["slt", "awb", "rms", "kal16"]
FESTIVAL_VOICES = ["voice_kal_diphone", "voice_cmu_us_slt_arctic_hts", "voice_ked_diphone",
                   "voice_lp_diphone", "voice_pc_diphone"]


def tts_job(job):
    kind, i, voice, text = job
    with tempfile.TemporaryDirectory() as td:
        wav = os.path.join(td, "o.wav")
        try:
            if kind == "espeak":
                speed = str(130 + (i * 37) % 80)
                pitch = str(20 + (i * 53) % 60)
                subprocess.run(["espeak-ng", "-v", voice, "-s", speed, "-p", pitch, "-w", wav, text],
                               capture_output=True, check=True, timeout=60)
            elif kind == "flite":
                subprocess.run(["flite", "-voice", voice, "-t", text, "-o", wav],
                               capture_output=True, check=True, timeout=60)
            else:
                txt = os.path.join(td, "t.txt")
                open(txt, "w").write(text)
                subprocess.run(["text2wave", "-eval", "(%s)" % voice, txt, "-o", wav],
                               capture_output=True, check=True, timeout=120)
            x, r = decode(wav)
        except Exception as e:  # a voice that is missing or fails is skipped
            return None
    if len(x) < r * 0.3 or np.max(np.abs(x)) < 1e-3:
        return None
    return dict(name="%s/%s/%d" % (kind, voice, i), rate=r, audio=x, band_limited=r <= 16000)


def decode_job(path, min_seconds=0.2):
    try:
        x, r = decode(path)
    except Exception:
        return None
    if len(x) < r * min_seconds:
        return None
    return dict(name=path, rate=r, audio=x, band_limited=r <= 16000)


def save(name, items):
    items = [i for i in items if i is not None]
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name + ".pkl"), "wb") as f:
        pickle.dump(items, f, protocol=4)
    secs = sum(len(i["audio"]) / i["rate"] for i in items)
    print("%s: %d items, %.2f h" % (name, len(items), secs / 3600), flush=True)


def sfx_job(path):
    return decode_job(path, 0.005)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--install", action="store_true")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--tts", type=int, default=1500, help="number of synthetic utterances")
    ap.add_argument("--only-sfx", action="store_true")
    a = ap.parse_args()
    if a.install:
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends"] + PACKAGES, check=True)
    with mp.Pool(a.jobs) as pool:
        if not a.only_sfx:
            speech(pool, a)
        sfx = [p for v in SFX_TRAIN.values() for p in v]
        save("sfx_train", pool.map(sfx_job, sfx) + openttd_sounds())
        save("sfx_val", pool.map(sfx_job, [p for v in SFX_VAL.values() for p in v]))


def speech(pool, a):
    rec = sorted(glob.glob("/usr/share/asterisk/sounds/*/**/*.g722", recursive=True))
    rec += sorted(glob.glob("/usr/share/ktuberling/sounds/**/*.ogg", recursive=True))
    save("speech_train_recorded", pool.map(decode_job, rec, chunksize=16))
    texts = sentences(a.tts)
    jobs = []
    for i, t in enumerate(texts):
        k = i % 10
        if k < 6:
            jobs.append(("espeak", i, ESPEAK_VOICES[i % len(ESPEAK_VOICES)]
                         + ESPEAK_VARIANTS[(i // 7) % len(ESPEAK_VARIANTS)], t))
        elif k < 9:
            jobs.append(("flite", i, FLITE_VOICES[i % len(FLITE_VOICES)], t))
        else:
            jobs.append(("festival", i, FESTIVAL_VOICES[(i // 10) % len(FESTIVAL_VOICES)], t))
    save("speech_train_synthetic", pool.map(tts_job, jobs, chunksize=4))
    save("speech_val", pool.map(decode_job, VAL_SPEECH))


if __name__ == "__main__":
    main()
