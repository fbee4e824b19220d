"""Synthetic impulsive noise, mixing of training and validation streams, and the shards
of features and targets that training reads.

A stream is one long mix (speech with gaps, steady noise, impulsive events, reverberation,
tilt, level and pitch changes, occasional digital silence) at 48 or 44.1 kHz. For every frame
it stores the network's input band (ln of the band magnitude, clamped as the engine does)
and the log ratio between the noisy band and the band of speech plus steady noise, from
which training derives the target for any strength.

    /usr/bin/python3 tools/train/mixer.py --seed 1 --first 0 --count 8    # writes shards
"""
import argparse
import os
import pickle
import time

import numpy as np
from scipy import fft as sfft
from scipy import signal

import dsp
import paths
import sources as packages

HERE = os.path.dirname(os.path.abspath(__file__))
RATIO_RANGE = (-2.0, 8.0)
LIMITED_SPEECH_TOP_HZ = 7000.0


def db(x):
    return 10.0 ** (x / 20.0)


def rms(x):
    return float(np.sqrt(np.mean(x * x) + 1e-20))


def env_exp(n, rate, decay_s):
    return np.exp(-np.arange(n) / (rate * max(decay_s, 1e-4)))


def bandpass(x, rate, lo, hi, order=2):
    hi = min(hi, rate * 0.45)
    lo = max(20.0, min(lo, hi * 0.8))
    sos = signal.butter(order, [lo, hi], btype="band", fs=rate, output="sos")
    return signal.sosfilt(sos, x)


def damped_modes(rng, rate, n, freqs, decays, amps):
    t = np.arange(n) / rate
    y = np.zeros(n)
    for f, d, a in zip(freqs, decays, amps):
        y += a * np.sin(2 * np.pi * f * t + rng.uniform(0, 2 * np.pi)) * np.exp(-t / d)
    return y


# ---- synthetic impulsive events (each returns a waveform at `rate`, peak-normalised) ----

def ev_click(rng, rate):
    n = int(rate * rng.uniform(0.002, 0.02))
    y = np.zeros(n)
    w = max(1, int(rate * rng.uniform(0.00002, 0.002)))
    y[:w] = rng.choice([-1, 1]) * np.hanning(w + 2)[1:-1] if w > 2 else rng.choice([-1, 1])
    if rng.random() < 0.5:  # pop: a decaying offset
        y += rng.uniform(0.2, 1.0) * rng.choice([-1, 1]) * env_exp(n, rate, rng.uniform(0.0005, 0.004))
    if rng.random() < 0.5:
        lo = rng.uniform(200, 3000)
        y = bandpass(y, rate, lo, lo * rng.uniform(2, 8))
    return y


def ev_crackle(rng, rate):
    n = int(rate * rng.uniform(0.3, 3.0))
    y = np.zeros(n)
    k = rng.poisson(rng.uniform(10, 300) * n / rate)
    pos = rng.integers(0, n, k)
    y[pos] = rng.standard_normal(k) * rng.pareto(2.5, k)
    if rng.random() < 0.7:
        y = bandpass(y, rate, rng.uniform(300, 2000), rng.uniform(4000, 20000))
    return y


def ev_key(rng, rate):
    n = int(rate * 0.15)
    y = np.zeros(n)
    for start, amp in ((0, 1.0), (int(rate * rng.uniform(0.04, 0.11)), rng.uniform(0.2, 0.8))):
        m = int(rate * rng.uniform(0.008, 0.03))
        if start + m > n:
            break
        burst = rng.standard_normal(m) * env_exp(m, rate, rng.uniform(0.001, 0.006))
        freqs = rng.uniform(800, 6000, 3)
        burst += damped_modes(rng, rate, m, freqs, rng.uniform(0.002, 0.01, 3), rng.uniform(0.3, 1, 3))
        y[start:start + m] += amp * burst
    return bandpass(y, rate, rng.uniform(150, 600), rng.uniform(6000, 16000))


def ev_mouse(rng, rate):
    n = int(rate * 0.03)
    y = damped_modes(rng, rate, n, rng.uniform(1500, 7000, 2), rng.uniform(0.0008, 0.004, 2), [1, 0.5])
    y += 0.4 * rng.standard_normal(n) * env_exp(n, rate, 0.0005)
    return y


def ev_knock(rng, rate):
    count = rng.integers(1, 5)
    gap = rng.uniform(0.12, 0.3)
    n = int(rate * (gap * count + 0.3))
    y = np.zeros(n)
    f = rng.uniform(80, 450, 3)
    for i in range(count):
        m = int(rate * 0.25)
        s = int(rate * (i * gap + rng.uniform(-0.02, 0.02) + 0.02))
        hit = damped_modes(rng, rate, m, f * rng.uniform(0.97, 1.03, 3), rng.uniform(0.01, 0.08, 3),
                           rng.uniform(0.3, 1, 3))
        hit += 0.5 * bandpass(rng.standard_normal(m) * env_exp(m, rate, 0.003), rate, 200, 5000)
        y[s:s + m] += rng.uniform(0.6, 1.0) * hit[:len(y[s:s + m])]
    return y


def ev_thump(rng, rate):
    n = int(rate * rng.uniform(0.3, 0.8))
    y = damped_modes(rng, rate, n, rng.uniform(35, 160, 2), rng.uniform(0.04, 0.25, 2), [1, 0.6])
    y += 0.6 * bandpass(rng.standard_normal(n) * env_exp(n, rate, rng.uniform(0.005, 0.03)), rate, 40, 1500)
    if rng.random() < 0.5:  # latch rattle
        s = int(rate * rng.uniform(0.0, 0.05))
        m = int(rate * 0.08)
        r = damped_modes(rng, rate, m, rng.uniform(1500, 5000, 3), [0.01] * 3, [0.3] * 3)
        y[s:s + m] += r[:len(y[s:s + m])]
    return y


def ev_clap(rng, rate):
    n = int(rate * 0.2)
    y = np.zeros(n)
    for _ in range(rng.integers(2, 6)):
        s = int(rate * rng.uniform(0, 0.012))
        m = int(rate * 0.08)
        b = rng.standard_normal(m) * env_exp(m, rate, rng.uniform(0.004, 0.02))
        y[s:s + m] += b[:len(y[s:s + m])]
    lo = rng.uniform(500, 1500)
    return bandpass(y, rate, lo, lo * rng.uniform(2, 6))


def ev_clink(rng, rate):
    n = int(rate * rng.uniform(0.2, 1.0))
    base = rng.uniform(1500, 5000)
    freqs = base * np.array([1.0, 2.32, 4.25, 6.63])[:rng.integers(2, 5)] * rng.uniform(0.98, 1.02)
    k = len(freqs)
    y = damped_modes(rng, rate, n, freqs, rng.uniform(0.05, 0.4, k), rng.uniform(0.2, 1, k))
    y[:int(rate * 0.002)] += rng.standard_normal(int(rate * 0.002)) * 0.5
    return y


def ev_chirp(rng, rate):
    dur = rng.uniform(0.03, 0.15)
    n = int(rate * dur)
    t = np.arange(n) / rate
    f0, f1 = rng.uniform(1800, 7500, 2)
    ph = 2 * np.pi * (f0 * t + (f1 - f0) * t * t / (2 * dur))
    if rng.random() < 0.5:
        ph += rng.uniform(1, 6) * np.sin(2 * np.pi * rng.uniform(30, 120) * t)
    return np.sin(ph) * np.sin(np.pi * t / dur) ** 2


def ev_trill(rng, rate):
    reps = rng.integers(4, 25)
    period = rng.uniform(0.03, 0.12)
    one = ev_chirp(rng, rate)
    n = int(rate * period * reps) + len(one)
    y = np.zeros(n)
    for i in range(reps):
        s = int(rate * period * i)
        y[s:s + len(one)] += one * rng.uniform(0.6, 1.0)
    return y


def ev_burst(rng, rate):
    n = int(rate * rng.uniform(0.01, 0.25))
    y = rng.standard_normal(n)
    a = max(2, int(n * rng.uniform(0.02, 0.2)))
    e = np.ones(n)
    e[:a] = np.linspace(0, 1, a)
    e *= env_exp(n, rate, n / rate * rng.uniform(0.15, 0.6))
    y *= e
    if rng.random() < 0.7:
        lo = rng.uniform(100, 4000)
        y = bandpass(y, rate, lo, lo * rng.uniform(1.5, 10))
    return y


SYNTH_EVENTS = [ev_click, ev_crackle, ev_key, ev_mouse, ev_knock, ev_thump, ev_clap, ev_clink,
                ev_chirp, ev_trill, ev_burst]


def key_run(rng, rate):
    """A stretch of typing: many key events."""
    count = rng.integers(4, 20)
    per = rng.uniform(0.08, 0.3)
    n = int(rate * (count * per + 0.3))
    y = np.zeros(n)
    fn = ev_key if rng.random() < 0.8 else ev_mouse
    for i in range(count):
        e = fn(rng, rate)
        e /= np.max(np.abs(e)) + 1e-9
        s = int(rate * (i * per + rng.uniform(0, per * 0.5)))
        y[s:s + len(e)] += e[:len(y[s:s + len(e)])] * rng.uniform(0.5, 1.0)
    return y


# ---- helpers ----

def resample(x, src, dst):
    if src == dst:
        return x.astype(np.float64)
    from math import gcd
    g = gcd(int(src), int(dst))
    return signal.resample_poly(x.astype(np.float64), int(dst) // g, int(src) // g)


def pitch_shift(x, rate, factor):
    """Resampling by factor (speed and pitch together); factor>1 raises the pitch."""
    up = 200
    down = int(round(up * factor))
    return signal.resample_poly(x, up, down)


def room_ir(rng, rate):
    rt60 = rng.uniform(0.1, 0.8)
    n = int(rate * rt60 * 1.1)
    t = np.arange(n) / rate
    ir = rng.standard_normal(n) * np.exp(-6.9 * t / rt60)
    ir = signal.sosfilt(signal.butter(1, rng.uniform(2000, 10000), fs=rate, output="sos"), ir)
    pre = int(rate * rng.uniform(0.003, 0.02))
    ir = np.concatenate([np.zeros(pre), ir])
    ir *= db(rng.uniform(-18, -3)) / (np.sqrt(np.sum(ir ** 2)) + 1e-9)
    ir[0] = 1.0
    return ir


def tilt(x, rate, slope_db_per_oct):
    X = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1 / rate)
    g = np.ones_like(f)
    nz = f > 0
    g[nz] = (np.maximum(f[nz], 50.0) / 1000.0) ** (slope_db_per_oct / 6.02)
    return np.fft.irfft(X * g, len(x))


def steady_noise(rng, rate, n):
    kind = rng.random()
    w = rng.standard_normal(n)
    X = np.fft.rfft(w)
    f = np.fft.rfftfreq(n, 1 / rate)
    beta = rng.uniform(0, 2)
    g = 1.0 / np.maximum(f, 20.0) ** (beta / 2)
    if kind < 0.3:  # fan / air-conditioner hump
        fc = rng.uniform(100, 1500)
        g *= 1 + rng.uniform(1, 8) * np.exp(-0.5 * (np.log(np.maximum(f, 1) / fc) / 0.5) ** 2)
    y = np.fft.irfft(X * g, n)
    y /= rms(y)
    if rng.random() < 0.2:  # mains hum
        t = np.arange(n) / rate
        f0 = rng.choice([50.0, 60.0])
        hum = sum(rng.uniform(0, 1) / k * np.sin(2 * np.pi * f0 * k * t + rng.uniform(0, 6)) for k in range(1, 8))
        y += hum / rms(hum) * db(rng.uniform(-20, 0))
    # slow level drift
    drift = np.interp(np.arange(n), np.linspace(0, n, 8), db(rng.uniform(-3, 3, 8)))
    return y * drift


def band_limit_bands(rate):
    """Number of leading bands whose bins all lie below LIMITED_SPEECH_TOP_HZ at this rate."""
    hz = rate / dsp.FRAME
    count = 0
    for c, w in dsp.band_groups():
        if (c + w - 1) * hz <= LIMITED_SPEECH_TOP_HZ:
            count += 1
    return count


class Sources:
    """Speech and real sound effects of one split: "train", or "val" with the held-out
    effect package to use (validation speech is never trained on)."""

    def __init__(self, split, package="kolf"):
        def load(n):
            return pickle.load(open(os.path.join(paths.SOURCES, n + ".pkl"), "rb"))

        if split == "train":
            speech = load("speech_train_recorded") + load("speech_train_voices")
            for p in packages.EFFECT_PACKAGES_TRAIN:
                speech += load("voices_" + p)
            speech += load("speech_train_synthetic")
            held_out = {e.get("fingerprint") for p in packages.held_out_packages() for e in load("sfx_" + p)}
            sfx = load("sfx_train") + [e for p in packages.EFFECT_PACKAGES_TRAIN for e in load("sfx_" + p)
                                       if e["fingerprint"] not in held_out]
        else:
            speech = load("speech_val")
            sfx = load("sfx_" + package)
        self.limited = [s for s in speech if s["band_limited"]]
        self.full = [s for s in speech if not s["band_limited"]]
        # events are drawn package by package (weighted by the square root of their count) so
        # that the largest packages do not drown the others
        groups = {}
        for s in sfx:
            groups.setdefault(s["package"], []).append(s)
        self.sfx_groups = [groups[k] for k in sorted(groups)]
        w = np.sqrt([len(g) for g in self.sfx_groups])
        self.sfx_weights = w / w.sum() if len(w) else w
        self.sfx = sfx

    def pick_sfx(self, rng):
        g = self.sfx_groups[rng.choice(len(self.sfx_groups), p=self.sfx_weights)]
        s = g[rng.integers(len(g))]
        return s["audio"].astype(np.float64) / (np.max(np.abs(s["audio"])) + 1e-9), s["rate"]


def random_filter(rng, e, rate):
    """A different microphone, distance or surface: high-pass, low-pass or band-pass."""
    kind = rng.integers(3)
    if kind == 0:
        sos = signal.butter(2, rng.uniform(80, 2000), btype="high", fs=rate, output="sos")
    elif kind == 1:
        sos = signal.butter(2, min(rng.uniform(800, 14000), rate * 0.45), btype="low", fs=rate, output="sos")
    else:
        lo = rng.uniform(150, 3000)
        return bandpass(e, rate, lo, lo * rng.uniform(2, 12))
    return signal.sosfilt(sos, e)


def augment_event(rng, e, rate):
    """Level is set by the caller; this varies pitch, colour, room and clipping."""
    if rng.random() < 0.6:
        e = pitch_shift(e, rate, rng.uniform(0.7, 1.4))
    if rng.random() < 0.35:
        e = random_filter(rng, e, rate)
    if rng.random() < 0.2:
        e = signal.fftconvolve(e, room_ir(rng, rate))
    if rng.random() < 0.1:  # an overloaded recording
        e = e / (np.max(np.abs(e)) + 1e-9) * db(rng.uniform(3, 20))
        e = np.tanh(e) if rng.random() < 0.5 else np.clip(e, -1.0, 1.0)
    return e


def speech_track(rng, pool, rate, n, gap_scale=1.0):
    """Utterances with gaps (and some long speech-free stretches) filling n samples."""
    y = np.zeros(n)
    active = np.zeros(n, bool)
    pos = int(rate * rng.uniform(0, 1.0) * gap_scale)
    while pos < n:
        s = pool[rng.integers(len(pool))]
        x = resample(s["audio"], s["rate"], rate)
        x = x / (rms(x[np.abs(x) > 0.05 * np.max(np.abs(x)) + 1e-12]) + 1e-9)
        if rng.random() < 0.7:
            x = pitch_shift(x, rate, rng.uniform(0.88, 1.12))
        x *= db(rng.uniform(-6, 4))
        m = min(len(x), n - pos)
        y[pos:pos + m] += x[:m]
        active[pos:pos + m] = True
        gap = rng.exponential(0.4) if rng.random() < 0.85 else rng.uniform(2, 6)
        pos += m + int(rate * gap * gap_scale)
    return y, active


def events_track(rng, sources, rate, n, real_share, synth=True, augment=True):
    y = np.zeros(n)
    density = rng.uniform(0.3, 4.0)  # events per second
    t = rng.exponential(1 / density)
    while True:
        start = int(t * rate)
        if start >= n:
            break
        if sources.sfx and (rng.random() < real_share or not synth):
            a, r = sources.pick_sfx(rng)
            e = resample(a, r, rate)
            if len(e) > rate * 2.5:  # a piece of a long effect
                o = rng.integers(0, len(e) - int(rate * 2.5))
                e = e[o:o + int(rate * 2.5)]
        else:
            r = rng.random()
            e = key_run(rng, rate) if r < 0.1 else SYNTH_EVENTS[rng.integers(len(SYNTH_EVENTS))](rng, rate)
        if augment:
            e = augment_event(rng, e, rate)
        e = e / (np.max(np.abs(e)) + 1e-9) * db(rng.uniform(-20, 0))
        m = min(len(e), n - start)
        y[start:start + m] += e[:m]
        if rng.random() < 0.15:  # overlapping events
            t += rng.uniform(0.0, 0.08)
        else:
            t += len(e) / rate * rng.uniform(0.2, 1.0) + rng.exponential(1 / density)
    return y


def make_mix(rng, sources, rate, seconds, real_share=0.6, synth=True, augment=True):
    """Returns speech (reverberant, the part to keep), steady noise and impulsive noise, plus
    whether the speech is band-limited. Validation leaves the events as recorded (augment off)."""
    n = sfft.next_fast_len(int(rate * seconds), real=True)
    limited = rng.random() < len(sources.limited) / max(1, len(sources.limited) + len(sources.full)) \
        if sources.full and sources.limited else bool(sources.limited)
    pool = sources.limited if limited else sources.full
    sp, active = speech_track(rng, pool, rate, n)
    if rng.random() < 0.4:
        sp = signal.fftconvolve(sp, room_ir(rng, rate))[:n]
    if rng.random() < 0.5:
        sp = tilt(sp, rate, rng.uniform(-3, 3))
    sp_level = rms(sp[active]) if active.any() else 1e-9
    sp *= db(rng.uniform(-38, -14)) / max(sp_level, 1e-9)
    sp_level = rms(sp[active]) if active.any() else db(-30)
    st = np.zeros(n)
    if rng.random() < 0.85:
        st = steady_noise(rng, rate, n) * sp_level * db(-rng.uniform(5, 45))
    imp = events_track(rng, sources, rate, n, real_share, synth, augment)
    if rng.random() < 0.3:
        imp = signal.fftconvolve(imp, room_ir(rng, rate))[:n]
    if rng.random() < 0.3:
        imp = tilt(imp, rate, rng.uniform(-4, 4))
    imp *= sp_level * db(rng.uniform(-10, 22)) / (rms(imp[np.abs(imp) > 1e-3 * np.max(np.abs(imp)) + 1e-12]) + 1e-12) \
        if np.any(imp) else 0
    # digital-silence gaps shorter than the engine's silent-frame limit
    if rng.random() < 0.15:
        for _ in range(rng.integers(1, 4)):
            L = int(dsp.HOP * rng.uniform(2, 8))
            s = rng.integers(0, max(1, n - L))
            sp[s:s + L] = 0
            st[s:s + L] = 0
            imp[s:s + L] = 0
    peak = np.max(np.abs(sp + st + imp)) + 1e-12
    if peak > 0.98:
        g = 0.98 / peak
        sp *= g
        st *= g
        imp *= g
    return sp, st, imp, limited


def features(noisy, ref):
    """Per frame: input log bands of the noisy mix and ln(band noisy / band ref)."""
    bn = dsp.to_bands(dsp.magnitudes(dsp.stft(noisy)))
    br = dsp.to_bands(dsp.magnitudes(dsp.stft(ref)))
    feat = dsp.log_bands(bn)
    ratio = np.log((bn + 1e-9) / (br + 1e-9))
    return feat.astype(np.float32), np.clip(ratio, *RATIO_RANGE).astype(np.float32)


def make_shard(seed, index, frames=40000, sources=None):
    rng = np.random.default_rng([seed, index])
    sources = sources or Sources("train")
    feats, ratios, starts, valid, rates = [], [], [], [], []
    total = 0
    while total < frames:
        rate = 48000 if rng.random() < 0.65 else 44100
        seconds = rng.uniform(10, 24)
        sp, st, imp, limited = make_mix(rng, sources, rate, seconds)
        f, r = features(sp + st + imp, sp + st)
        starts.append(total)
        valid.append(band_limit_bands(rate) if limited else dsp.BANDS)
        rates.append(rate)
        feats.append(f)
        ratios.append(r)
        total += len(f)
    return dict(feat=np.concatenate(feats).astype(np.float16), ratio=np.concatenate(ratios).astype(np.float16),
                starts=np.array(starts + [total], np.int64), valid=np.array(valid, np.int32),
                rates=np.array(rates, np.int32))


def shard_path(seed, index):
    return os.path.join(paths.SHARDS, "seed_%d" % seed, "shard_%05d.npz" % index)


def wanted(path):
    try:
        return int(open(path).read())
    except (OSError, ValueError):
        return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--first", type=int, default=0)
    ap.add_argument("--count", type=int, default=1)
    ap.add_argument("--step", type=int, default=1, help="write every step-th shard from first")
    ap.add_argument("--wanted-file", default="", help="file holding how many shards training has asked for")
    ap.add_argument("--ahead", type=int, default=8, help="with --wanted-file: shards made before they are needed")
    a = ap.parse_args()
    os.makedirs(os.path.dirname(shard_path(a.seed, 0)), exist_ok=True)
    parent = os.getppid()
    sources = Sources("train")
    for k in range(a.first, a.first + a.count * a.step, a.step):
        p = shard_path(a.seed, k)
        if os.path.exists(p):
            continue
        while a.wanted_file and k >= wanted(a.wanted_file) + a.ahead:
            if os.getppid() != parent:
                return  # training has stopped
            time.sleep(5)  # far enough ahead: leave the processor to training
        t0 = time.time()
        d = make_shard(a.seed, k, sources=sources)
        tmp = p + ".tmp.npz"
        np.savez(tmp, **d)
        os.replace(tmp, p)
        print("shard %d: %d frames, %d streams, %.1fs" % (k, d["starts"][-1], len(d["valid"]), time.time() - t0),
              flush=True)


if __name__ == "__main__":
    main()
