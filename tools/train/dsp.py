"""Frame analysis as the engine does it, and a numpy simulation of how the
engine applies the network's mask (used for targets and for evaluation).

All magnitudes are scaled by 2/sum(window) so that a full-scale sine reads 1;
log band values are natural logs clamped to [-13, 0].
"""
import numpy as np

FRAME = 2048
HOP = 1024
BINS = 1025
MODEL_BINS = 394
BANDS = 128
BAND_FLOOR = -13.0
BIN_FLOOR = -20.0
MAX_ATTENUATION = 12.21
MAX_STEP = 6.0
SILENT_LIMIT = 10

WINDOW = (0.5 - 0.5 * np.cos(2.0 * np.pi * np.arange(FRAME) / FRAME)).astype(np.float64)
FRAME_SCALE = 2.0 / WINDOW.sum()  # sum is exactly 1024 for the periodic Hann


def band_groups():
    """(first bin, bin count) of each of the 128 model bands."""
    groups = []
    c = 0
    for b in range(BANDS):
        w = 1 if b < 30 else 2 if b < 60 else 4 if b < 120 else 8
        groups.append((c, w))
        c += w
    assert c == MODEL_BINS
    return groups


def band_matrix():
    m = np.zeros((MODEL_BINS, BANDS), np.float64)
    for b, (c, w) in enumerate(band_groups()):
        m[c:c + w, b] = 1.0 / w
    return m


BAND_MATRIX = band_matrix()

# Band index of each modelled bin as the mask is expanded (bins 0-2 copy bin 3).
BIN_TO_BAND = np.empty(MODEL_BINS, np.int64)
for _b, (_c, _w) in enumerate(band_groups()):
    BIN_TO_BAND[_c:_c + _w] = _b
BIN_TO_BAND[0:3] = BIN_TO_BAND[3]


def frame_signal(x):
    """Frames of 2048 samples every 1024: frame k covers x[k*1024 : k*1024+2048]."""
    n = (len(x) - FRAME) // HOP + 1
    if n <= 0:
        return np.zeros((0, FRAME))
    idx = np.arange(FRAME)[None, :] + HOP * np.arange(n)[:, None]
    return x[idx]


def stft(x):
    """Complex spectra (frames x 1025), unnormalised forward transform of the windowed frame."""
    return np.fft.rfft(frame_signal(np.asarray(x, np.float64)) * WINDOW, axis=1)


def magnitudes(spec):
    """Engine magnitudes: |X| * frameScale, with all-silent frames set to 0."""
    m = np.abs(spec) * FRAME_SCALE
    with np.errstate(divide="ignore"):
        lm = np.log(m)
    silent = np.all(~(lm > BIN_FLOOR), axis=1)
    m[silent] = 0.0
    return m


def to_bands(mags):
    """Linear band averages (frames x 128) of the 394 lowest bins."""
    return mags[:, :MODEL_BINS] @ BAND_MATRIX


def log_bands(band_values):
    with np.errstate(divide="ignore", invalid="ignore"):
        y = np.log(band_values)
    y = np.where(np.isfinite(y), y, BAND_FLOOR)
    return np.clip(y, BAND_FLOOR, 0.0)


def model_inputs(logb):
    """Per frame t: rows (t-2, t-1, t) of the log bands, history starting at the floor."""
    pad = np.full((2, BANDS), BAND_FLOOR, logb.dtype)
    h = np.concatenate([pad, logb], 0)
    return np.stack([h[:-2], h[1:-1], h[2:]], axis=1)


def silent_flags(logb):
    return np.all(logb <= BAND_FLOOR, axis=1)


def expand_mask(m128, cap):
    """394 bin values of a 128-band mask, capped (broadband: one cap for every bin)."""
    v = m128[..., BIN_TO_BAND]
    return np.where(cap < v, cap, v)


TOP_BINS = np.array([382, 384, 386, 388, 390, 392, 393])


def combine_and_smooth(masks394, max_red_np):
    """The engine's per-bin attenuation for each frame: top extension, cap, floor at 0,
    slew limit, hard cap and smoothing through the time domain. masks394: frames x 394."""
    n = masks394.shape[0]
    out = np.zeros((n, BINS))
    prev = np.zeros(BINS)
    taper = (192 - np.arange(192)).astype(np.float32) / np.float32(192)
    for t in range(n):
        m = masks394[t]
        top = np.max(m[TOP_BINS])
        i = np.empty(BINS)
        i[:MODEL_BINS] = np.minimum(m, max_red_np)
        i[MODEL_BINS:] = min(top, max_red_np)
        i = np.where(np.isnan(i), np.nan, np.maximum(i, 0.0))
        a = i
        a = np.where(a < prev - MAX_STEP, prev - MAX_STEP, np.minimum(a, prev + MAX_STEP))
        a = np.where(np.isnan(a), MAX_ATTENUATION, np.minimum(a, MAX_ATTENUATION))
        prev = a
        h = np.fft.irfft(np.exp(-a), FRAME)
        h[64:256] *= taper
        h[1984 - np.arange(192)] *= taper
        h[256:1793] = 0.0
        hm = np.abs(np.fft.rfft(h)).astype(np.float32)
        with np.errstate(divide="ignore"):
            sm = -np.log(hm).astype(np.float64)
        sm[~np.isfinite(sm)] = MAX_ATTENUATION
        out[t] = sm
    return out


def apply_attenuation(x, att_per_frame):
    """Resynthesise x with att_per_frame[t] (1025 nepers) applied to frame t-1, as the engine
    does; the result is aligned with x (latency removed). Frames with no attenuation row
    (the first) pass the older frame with zero attenuation."""
    spec = stft(x)
    mags = magnitudes(spec)
    n = spec.shape[0]
    y = np.zeros(len(x))
    for t in range(1, n + 1):
        k = t - 1  # the older frame
        a = att_per_frame[t] if t < len(att_per_frame) else np.zeros(BINS)
        with np.errstate(divide="ignore"):
            lx = np.log(mags[k])
        lx = np.where(np.isfinite(lx), lx, BIN_FLOOR)
        d = np.minimum(lx - a, 0.0)
        g = np.exp(d)
        if np.all(~(np.log(np.maximum(g, 1e-300)) > BIN_FLOOR)):
            continue
        frame = np.fft.irfft(g * np.exp(1j * np.angle(spec[k])), FRAME) / FRAME_SCALE
        y[k * HOP:k * HOP + FRAME] += frame
    return y
