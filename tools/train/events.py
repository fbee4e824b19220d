"""Cuts recorded sound effects into single impulsive events and rejects what is not one.

An event starts where the 5 ms energy envelope rises by at least 10 dB within 20 ms, peaks
within 40 ms and ends where it has fallen 30 dB below its peak (at most 1.5 s later). Kept:
events that decay (impacts, hits, knocks, clicks, pops, footsteps, chirps) and stretches that
do not decay but are made of separate spikes (crackle). Rejected: sounds that never decay
(engines, drones, ambience), tonal events longer than half a second (tones, jingles, bells),
and whole files whose names say music, speech, engines or the like, or that run longer than
45 s (music and ambience loops).
"""
import hashlib
import re

import numpy as np

STEP_S = 0.005
LOOKBACK = 4  # 20 ms
ONSET_RISE_DB = 10.0
PEAK_WITHIN_S = 0.04
DECAY_DB = 30.0
GATE_BELOW_FILE_PEAK_DB = 30.0
MAX_EVENT_S = 1.5
MAX_FILE_S = 45.0
CRACKLE_SPREAD_DB = 12.0
MAX_TONAL_S = 0.5
TONAL_FLATNESS = 0.02
MAX_EVENTS_PER_FILE = 16

# Name tokens of files that are not impulsive noise (music, voices, engines, sustained sounds).
SKIP_TOKENS = {
    "music", "musics", "song", "songs", "theme", "credits", "jingle", "fanfare", "melody", "tune",
    "tunes", "choir", "sing", "singing", "ambient", "ambience", "ambiance", "amb", "atmo", "atmosphere",
    "loop", "loops", "looped", "drone", "hum", "wind", "rain", "river", "waterfall", "sea", "ocean", "waves",
    "engine", "engines", "motor", "horn", "siren", "alarm", "idle", "rev", "skid", "brake", "tire", "tyre",
    "drive", "driving", "rumble", "jet", "plane", "helicopter", "rotor", "propeller", "fly", "flying",
    "voice", "voices", "speech", "speak", "talk", "taunt", "taunts", "announcer", "narrator", "vo",
    "laugh", "scream", "cry", "yell", "shout", "grunt", "pain", "death", "die", "dying", "breath",
    "breathe", "cough", "sneeze", "snore", "moan", "groan", "hurt", "victory", "defeat", "gameover",
    "win", "lose", "lost", "won", "intro", "outro", "menu", "beep", "tone", "ring", "ringtone", "phone",
    "bell", "chime", "whistle", "channel", "hiss", "buzz", "buzzer", "charge", "charging", "powerup", "teleport",
}
# Path tokens that mark recorded speech (collected as speech, not as noise).
SPEECH_DIRS = {"voice", "voices", "speech", "vo", "codriver"}


def name_tokens(path):
    path = re.sub(r"([a-z])([A-Z])", r"\1 \2", path)
    return re.findall(r"[a-z]+", path.lower())


def skipped_by_name(path):
    return any(t in SKIP_TOKENS for t in name_tokens(path))


def is_speech_path(path):
    # directory or file-name prefix: voice/..., vo_...
    return any(part.lower() in SPEECH_DIRS for part in re.split(r"[/_\-. ]", path))


def envelope_db(x, rate):
    hop = max(1, int(rate * STEP_S))
    n = len(x) // hop
    e = np.mean(x[:n * hop].reshape(n, hop).astype(np.float64) ** 2, axis=1)
    return 10.0 * np.log10(e + 1e-12), hop


def spectral_flatness(x, rate):
    n = 1024
    if len(x) < n:
        return 1.0
    frames = np.lib.stride_tricks.sliding_window_view(x, n)[::n // 2] * np.hanning(n)
    p = np.abs(np.fft.rfft(frames, axis=1)) ** 2 + 1e-12
    lo, hi = int(100 * n / rate), int(min(12000, rate / 2) * n / rate)
    p = p[:, lo:hi]
    w = p.sum(axis=1)
    flat = np.exp(np.mean(np.log(p), axis=1)) / np.mean(p, axis=1)
    return float(np.sum(flat * w) / (w.sum() + 1e-20))


def candidates(env):
    """(onset, peak, end, decayed) in envelope steps."""
    peak = env.max()
    gate = peak - GATE_BELOW_FILE_PEAK_DB
    padded = np.concatenate([np.full(LOOKBACK, -120.0), env])
    within = int(PEAK_WITHIN_S / STEP_S) + 1
    longest = int(MAX_EVENT_S / STEP_S)
    out = []
    i = 0
    while i < len(env):
        if env[i] > gate and env[i] - padded[i:i + LOOKBACK].min() >= ONSET_RISE_DB:
            j = i + int(np.argmax(env[i:i + within]))
            floor = max(env[j] - DECAY_DB, peak - DECAY_DB - 20.0)
            below = np.nonzero(env[j:j + longest] < floor)[0]
            if below.size:
                end, decayed = j + int(below[0]), True
            else:
                end = min(j + longest, len(env))
                decayed = end == len(env) and env[-1] < env[j] - 20.0
            out.append((i, j, end, decayed))
            i = end + 1
        else:
            i += 1
    return out


def cut_events(x, rate):
    """The single impulsive events of one recording (float32, peak-normalised)."""
    x = np.asarray(x, np.float32)
    if len(x) > rate * MAX_FILE_S or len(x) < rate * STEP_S * 2:
        return []
    env, hop = envelope_db(x, rate)
    if env.max() < -70.0:
        return []
    events = []
    pre, post = int(rate * 0.002), int(rate * 0.01)
    for i, j, end, decayed in candidates(env):
        seg_env = env[i:max(end, i + 1)]
        if not decayed and np.percentile(seg_env, 90) - np.median(seg_env) < CRACKLE_SPREAD_DB:
            continue  # sustained: engine, drone, ambience
        a, b = max(0, i * hop - pre), min(len(x), end * hop + post)
        e = x[a:b].copy()
        tail = e[int(PEAK_WITHIN_S * rate):]
        if len(tail) > rate * (MAX_TONAL_S - PEAK_WITHIN_S) and spectral_flatness(tail, rate) < TONAL_FLATNESS:
            continue  # a tone, not a knock
        fade = min(len(e), int(rate * 0.005))
        if fade > 1:
            e[-fade:] *= np.hanning(2 * fade)[fade:]
        m = np.max(np.abs(e))
        if m > 1e-4:
            events.append(e / m)
    if len(events) > MAX_EVENTS_PER_FILE:
        pick = np.linspace(0, len(events) - 1, MAX_EVENTS_PER_FILE).round().astype(int)
        events = [events[k] for k in pick]
    return events


def fingerprint(e):
    """Equal for the same sound shipped twice (in one package or across packages)."""
    q = np.round(e[::max(1, len(e) // 512)] * 32).astype(np.int8)
    return hashlib.sha1(q.tobytes() + str(len(e) // 64).encode()).hexdigest()
