"""Collects the speech and sound-effect sources from installed Debian packages into
$QUELORA_TRAIN_WORK/sources/*.pkl (default tools/train/work/; never committed).

    /usr/bin/python3 tools/train/sources.py [--install]

--install runs apt-get for the packages listed below first.
Each pickle is a list of dicts {name, rate, audio (float32 mono), band_limited}; sound
effects also carry their package, so that events can be drawn package by package.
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
import zipfile

import numpy as np
import soundfile as sf

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import events  # noqa: E402
import paths  # noqa: E402

OUT = paths.SOURCES

PACKAGES = [
    "asterisk-core-sounds-en-g722", "asterisk-core-sounds-es-g722",
    "asterisk-core-sounds-fr-g722", "asterisk-core-sounds-it-g722",
    "ktuberling-data", "espeak-ng", "flite", "festival", "festvox-kallpc16k",
    "festvox-us-slt-hts", "festvox-kdlpc16k", "festvox-italp16k", "festvox-itapc16k",
    "pocketsphinx-testdata", "codec2-examples",
    "openttd-opensfx", "frozen-bubble-data", "neverball-common", "pingus-data", "kolf", "kbounce",
    "ffmpeg", "sox", "python3-scipy", "python3-soundfile",
    "asterisk-core-sounds-ru-g722", "klettres-data",
]

# Packages of recorded sound effects, cut into single events (events.py). The held-out ones
# are never trained on (neither their effects nor their voices): validation reports each.
EFFECT_PACKAGES_TRAIN = [
    "supertuxkart-data", "wesnoth-1.16-data", "0ad-data", "warzone2100-data", "redeclipse-data",
    "openarena-data", "supertux-data", "freedroidrpg-data", "widelands-data", "megaglest-data",
    "trigger-rally-data", "sound-theme-freedesktop", "oxygen-sounds", "kapman", "kgoldrunner",
]
EFFECT_PACKAGES_VAL = ["teeworlds-data", "scorched3d-data", "lincity-ng-data"]
# openarena-data's sounds are in the packages it depends on
PACKAGE_PARTS = {"openarena-data": ["openarena-data", "openarena-085-data", "openarena-081-misc",
                                    "openarena-081-players", "openarena-081-players-mature",
                                    "openarena-081-maps"]}
# Where a package's own layout says better than file names what is an effect and what is a
# voice: (effects, speech) patterns on the path; None keeps the name-based rule of events.py.
PACKAGE_RULES = {
    "warzone2100-data": (r"/(explons|weapons|multi)/",
                         r"/pcv\d+[a-z]?\.ogg$|/(cmndrvoc|missmesg|tutorial|vtoltalk|coltive|trnsppil)/"),
    # player folders hold grunts and taunts, voices/ and feedback/ speech synthesised by festival
    "openarena-data": (r"sound/(items|world|weapons|movers|misc|player/footsteps)/", r"^$"),
    # units answer (ack) and report for duty (select) in spoken words
    "megaglest-data": (None, r"_(ack|select)\d*\.(wav|ogg)$"),
}
AUDIO_EXTS = (".ogg", ".oga", ".wav", ".flac", ".mp3", ".opus", ".wv", ".spx")
ARCHIVE_EXTS = (".zip", ".pk3", ".wz")


MAX_FILE_BYTES = 4_000_000  # longer files are music or ambience
# Recorded speech beyond the first four prompt voices: a Russian prompt voice and the letters
# and syllables of klettres in 21 languages (44.1 kHz). The 8 kHz prompt packages are left out:
# their speech ends at 4 kHz.
RECORDED_FIRST = ["/usr/share/asterisk/sounds/%s/**/*.g722" % v for v in
                  ["en_US_f_Allison", "es_MX_f_Allison", "fr_CA_f_June", "it_IT_m_Carlo"]]
RECORDED_MORE = ["/usr/share/asterisk/sounds/ru_RU_f_IvrvoiceRU/**/*.g722", "/usr/share/klettres/**/*.ogg"]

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
SFX_VAL = {  # held out
    "kolf": ["/usr/share/kolf/sounds/%s.wav" % n for n in
             ["blackhole", "blackholeeject", "blackholeputin", "bumper", "hit", "holed", "puddle", "wall"]],
}

VAL_SPEECH = (sorted(glob.glob("/usr/share/pocketsphinx/test/data/cards/*.wav"))
              + sorted(glob.glob("/usr/share/pocketsphinx/test/data/librivox/*.wav"))
              + ["/usr/share/pocketsphinx/test/data/%s.raw" % n for n in ["goforward", "numbers", "something"]]
              + ["/usr/share/codec2/raw/speech_orig_16k.wav", "/usr/share/codec2/wav/wia_16kHz.wav"])


def held_out_packages():
    return list(SFX_VAL) + EFFECT_PACKAGES_VAL


_archives = {}


def open_archive(path):
    """Zip archives stay open per process: the largest hold tens of thousands of members."""
    if path not in _archives:
        _archives[path] = zipfile.ZipFile(path)
    return _archives[path]


def ffmpeg_decode(path, rate, fmt=None):
    cmd = ["ffmpeg", "-v", "quiet"] + (["-f", fmt] if fmt else []) + ["-i", path, "-f", "f32le",
                                                                      "-ac", "1", "-ar", str(rate), "-"]
    raw = subprocess.run(cmd, capture_output=True, check=True, timeout=120).stdout
    return np.frombuffer(raw, np.float32).copy(), rate


def g722_batch(paths):
    """decode_job of many G.722 files through one ffmpeg run: starting ffmpeg per prompt costs
    more than decoding it."""
    with tempfile.TemporaryDirectory() as td:
        cmd = ["ffmpeg", "-v", "quiet"]
        for p in paths:
            cmd += ["-f", "g722", "-i", p]
        for k in range(len(paths)):
            cmd += ["-map", "%d:a" % k, "-f", "f32le", "-ac", "1", "-ar", "16000", os.path.join(td, "%d.raw" % k)]
        subprocess.run(cmd, capture_output=True, check=True, timeout=600)
        out = []
        for k, p in enumerate(paths):
            x = np.fromfile(os.path.join(td, "%d.raw" % k), np.float32)
            out.append(dict(name=p, rate=16000, audio=x, band_limited=True) if len(x) >= 16000 * 0.2 else None)
        return out


def decode_many(pool, paths):
    g722 = [p for p in paths if p.endswith(".g722")]
    batches = pool.map(g722_batch, [g722[i:i + 100] for i in range(0, len(g722), 100)])
    decoded = dict(zip(g722, (item for b in batches for item in b)))
    rest = [p for p in paths if not p.endswith(".g722")]
    decoded.update(zip(rest, pool.map(decode_job, rest, chunksize=16)))
    return [decoded[p] for p in paths]


def decode(path, rate=None):
    """float32 mono and its rate; g722, raw and formats libsndfile lacks go through ffmpeg.
    ARCHIVE!member reads a member of a zip archive (.zip, .pk3, .wz)."""
    if "!" in path:
        archive, member = path.split("!", 1)
        with tempfile.NamedTemporaryFile(suffix=os.path.splitext(member)[1]) as f:
            f.write(open_archive(archive).read(member))
            f.flush()
            return decode(f.name, rate)
    if path.endswith(".g722"):
        return ffmpeg_decode(path, 16000, "g722")
    if path.endswith(".raw"):
        return np.fromfile(path, "<i2").astype(np.float32) / 32768.0, rate or 16000
    try:
        x, r = sf.read(path, dtype="float32", always_2d=True)
        return x.mean(axis=1), r
    except Exception:
        return ffmpeg_decode(path, rate or 48000)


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
        out.append(dict(name="openttd/%d" % i, rate=r, audio=x, band_limited=r <= 16000,
                        package="openttd-opensfx", fingerprint=events.fingerprint(x)))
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


def package_files(package):
    files = []
    for part in PACKAGE_PARTS.get(package, [package]):
        r = subprocess.run(["dpkg", "-L", part], capture_output=True, text=True)
        if r.returncode != 0:
            raise SystemExit("package %s is not installed" % part)
        for f in r.stdout.split("\n"):
            if f.lower().endswith(AUDIO_EXTS) and os.path.isfile(f):
                files.append(f)
            elif f.lower().endswith(ARCHIVE_EXTS) and os.path.isfile(f):  # game data packed in a zip
                files += ["%s!%s" % (f, i.filename) for i in open_archive(f).infolist()
                          if i.filename.lower().endswith(AUDIO_EXTS) and i.file_size <= MAX_FILE_BYTES]
    return sorted(set(files))


def effect_job(job):
    package, path = job
    try:
        if "!" not in path and os.path.getsize(path) > MAX_FILE_BYTES:
            return []
        x, r = decode(path)
    except Exception:
        return []
    return [dict(name="%s#%d" % (path, k), rate=r, audio=e, band_limited=r <= 16000, package=package,
                 fingerprint=events.fingerprint(e))
            for k, e in enumerate(events.cut_events(x, r))]


def voice_job(path):
    item = decode_job(path, 0.8)  # shorter ones are mostly grunts and cries
    if item is None or len(item["audio"]) > item["rate"] * 20 or np.max(np.abs(item["audio"])) < 1e-3:
        return None
    return item


def effect_package(pool, package, held_out):
    """Events of one package -> sfx_<package>.pkl; recorded voices of a training package ->
    voices_<package>.pkl."""
    files = package_files(package)
    effects_rule, speech_rule = PACKAGE_RULES.get(package, (None, None))
    speech_files = [f for f in files if (re.search(speech_rule, f) if speech_rule is not None
                                         else events.is_speech_path(f))]
    effect_files = [f for f in files if f not in speech_files and not events.skipped_by_name(f)
                    and (effects_rule is None or re.search(effects_rule, f))]
    found = pool.map(effect_job, [(package, f) for f in effect_files], chunksize=8)
    seen, items = set(), []
    for e in (e for lst in found for e in lst):
        if e["fingerprint"] not in seen:
            seen.add(e["fingerprint"])
            items.append(e)
    print("%s: %d audio files, %d considered, %d speech" % (package, len(files), len(effect_files),
                                                           len(speech_files)), flush=True)
    save("sfx_" + package, items)
    if not held_out:
        save("voices_" + package, pool.map(voice_job, speech_files, chunksize=8))


def find(patterns):
    return [f for p in patterns for f in sorted(glob.glob(p, recursive=True))]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--install", action="store_true")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--tts", type=int, default=1500, help="number of synthetic utterances")
    ap.add_argument("--part", choices=["all", "speech", "recorded", "sfx", "effects", "voices"], default="all")
    ap.add_argument("--package", action="append", default=[], help="only these effect packages")
    a = ap.parse_args()
    if a.install:
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends"] + PACKAGES
                       + EFFECT_PACKAGES_TRAIN + EFFECT_PACKAGES_VAL, check=True)
    with mp.Pool(a.jobs) as pool:
        if a.part in ("all", "recorded"):
            save("speech_train_recorded", decode_many(pool, find(RECORDED_FIRST)
                                                      + find(["/usr/share/ktuberling/sounds/**/*.ogg"])))
        if a.part in ("all", "speech"):
            speech(pool, a)
        if a.part in ("all", "voices"):
            save("speech_train_voices", decode_many(pool, find(RECORDED_MORE)))
        if a.part in ("all", "sfx"):
            for name, table in (("sfx_train", SFX_TRAIN), ("sfx_kolf", SFX_VAL)):
                sfx = [(k, p) for k, v in table.items() for p in v]
                items = pool.map(sfx_job, [p for _, p in sfx])
                for (k, _), item in zip(sfx, items):
                    if item is not None:
                        item["package"] = k
                        item["fingerprint"] = events.fingerprint(item["audio"])
                save(name, items + (openttd_sounds() if table is SFX_TRAIN else []))
        if a.part in ("all", "effects"):
            for p in a.package or EFFECT_PACKAGES_TRAIN + EFFECT_PACKAGES_VAL:
                effect_package(pool, p, p in EFFECT_PACKAGES_VAL)


def speech(pool, a):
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
