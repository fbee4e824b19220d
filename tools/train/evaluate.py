"""Evaluates impulse models on the validation mixes (validation speech never trained on,
mixed with synthetic noise of unseen seeds, or with the held-out package's real sounds).

    /usr/bin/python3 tools/train/evaluate.py --model resources/model/builtin_model.json
    /usr/bin/python3 tools/train/evaluate.py --checkpoint tools/train/work/run_1/ckpt_0004600.pt
    /usr/bin/python3 tools/train/evaluate.py --model M.json --renderer build/quelora_render

Without --renderer the engine is simulated in numpy/torch: the model runs frame by frame with
the history, strength mapping and silent-frame rule of the engine, its mask is expanded to bins,
capped by instat_max_red, slew-limited, smoothed across frequency and applied to the frame one
hop older than the newest, and the output is resynthesised. With --renderer the same mixes go
through the plug-in's command-line renderer instead (48 kHz mono float WAV, latency removed).

Reported per set and maximum reduction, against zero reduction and the placeholder (random)
model: SI-SDR improvement (dB, reference = speech + steady noise), impulsive-noise reduction
(level drop in hops where impulsive noise dominates, dB) and speech-level change (output level
against input level in hops where speech is at least 20 dB above the impulsive noise, dB).
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
import soundfile as sf
import torch
from scipy import signal

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "modelgen"))
import builtin  # noqa: E402
import kerasjson  # noqa: E402
import dsp  # noqa: E402
import mixer  # noqa: E402
import train  # noqa: E402
from model import ImpulseNet, map_strength  # noqa: E402

RATE = 48000
EVAL_SEED = 900001  # far from any training shard seed
SETS = {"synthetic": dict(real_share=0.0, synth=True), "real (kolf)": dict(real_share=1.0, synth=False)}
NEPERS_PER_DB = np.log(10.0) / 20.0
IDEAL = "ideal"


def net_from_params(params):
    """torch network from parameters in the stored layout (inverse of export.params_from_net)."""
    net = ImpulseNet()

    def t(a):
        return torch.from_numpy(np.ascontiguousarray(a, dtype=np.float32))

    def gru(g, p):
        def back(m):  # stored (in, 3u) z, r, h -> torch (3u, in) r, z, n
            z, r, n = np.split(np.asarray(m).T, 3, axis=0)
            return np.concatenate([r, z, n], axis=0)
        g.weight_ih_l0.data = t(back(p["weights"]))
        g.weight_hh_l0.data = t(back(p["recurrent_weights"]))
        b = np.asarray(p["bias"]).reshape(2, -1)
        g.bias_ih_l0.data = t(back(b[0][None, :]).reshape(-1))
        g.bias_hh_l0.data = t(back(b[1][None, :]).reshape(-1))

    shapes = builtin.builtin_param_shapes()
    for name in ["NormIn1", "NormIn2", "NormOut1"]:
        bn, p = getattr(net, name), params[name]
        bn.weight.data, bn.bias.data = t(p["gamma"]), t(p["beta"])
        bn.running_mean.data, bn.running_var.data = t(p["moving_mean"]), t(p["moving_variance"])
    for name in ["DenseBeforeGru", "Dense"]:
        lin, p = getattr(net, name), params[name]
        lin.weight.data = t(np.asarray(p["weights"]).reshape(shapes[name]["weights"]).T)
        lin.bias.data = t(p["bias"])
    for name in ["ConvIn1", "ConvIn3", "ConvIn4", "ConvOut0", "ConvOut1", "ConvOut3", "ConvOut4"]:
        conv, p = getattr(net, name), params[name]
        w = np.asarray(p["weights"]).reshape(shapes[name]["weights"])
        w = w.transpose(0, 3, 1, 2) if w.ndim == 4 else w.transpose(0, 2, 1)
        conv.weight.data, conv.bias.data = t(w), t(p["bias"])
    gru(net.GRU1, params["GRU1"])
    gru(net.GRU2s, params["GRU2s"])
    net.eval()
    return net


def params_from_json(path):
    model = json.load(open(path))
    shapes = builtin.builtin_param_shapes()
    return {name: {k: kerasjson.decode_floats(v).reshape(shapes[name][k]) for k, v in entries.items()}
            for name, entries in model["trainable_params"].items() if name in shapes}


def model_masks(net, noisy, strength):
    """Per-frame 128-band masks as the engine's model slot produces them (zeros where skipped)."""
    logb = dsp.log_bands(dsp.to_bands(dsp.magnitudes(dsp.stft(noisy)))).astype(np.float32)
    masks = np.zeros_like(logb)
    s = float(np.float32(map_strength(strength)))
    inputs = dsp.model_inputs(logb)
    with torch.no_grad():
        for a, b in train.segments(logb, 0, len(logb), min_len=1):
            x = torch.from_numpy(inputs[a:b])
            st = torch.full((1, b - a), s)
            m, _, _ = net(x[None], st, torch.zeros(1, 128), torch.zeros(1, 256))
            masks[a:b] = m[0].numpy()
    return masks


def ideal_masks(noisy, ref, strength):
    """The training target as a mask: what a perfect network would return."""
    _, ratio = mixer.features(noisy, ref)
    masks = np.zeros_like(ratio)
    masks[1:] = train.target_from_ratio(torch.from_numpy(ratio[:-1]), strength).numpy()
    return masks


def simulate(net, noisy, max_red_db, strength, ref=None):
    if net is None or max_red_db == 0:
        att = np.zeros((dsp.stft(noisy).shape[0], dsp.BINS))
        return dsp.apply_attenuation(noisy, att)
    masks = ideal_masks(noisy, ref, strength) if net == IDEAL else model_masks(net, noisy, strength)
    cap = max_red_db * NEPERS_PER_DB
    att = dsp.combine_and_smooth(dsp.expand_mask(masks, cap), cap)
    return dsp.apply_attenuation(noisy, att)


def render(renderer, noisy, max_red_db, sensitivity, model_path):
    with tempfile.TemporaryDirectory() as td:
        i, o = os.path.join(td, "in.wav"), os.path.join(td, "out.wav")
        sf.write(i, noisy.astype(np.float32), RATE, subtype="FLOAT")
        cmd = [renderer, "--in", i, "--out", o, "--param", "instat_max_red=%g" % max_red_db,
               "--param", "instat_sensitivity=%g" % sensitivity]
        if model_path:
            cmd += ["--model", model_path]
        subprocess.run(cmd, check=True, capture_output=True)
        y, r = sf.read(o, dtype="float64")
        assert r == RATE
        if y.ndim > 1:
            y = y.mean(axis=1)
    out = np.zeros(len(noisy))
    out[:min(len(y), len(out))] = y[:len(out)]
    return out


def highpass(x):
    """The plug-in's 75 Hz input high-pass, for comparing its output with the references."""
    sos = signal.butter(2, 75.0, btype="high", fs=RATE, output="sos")
    return signal.sosfilt(sos, x)


def si_sdr(est, ref):
    a = np.dot(est, ref) / (np.dot(ref, ref) + 1e-20)
    t = a * ref
    return 10 * np.log10(np.dot(t, t) / (np.dot(est - t, est - t) + 1e-20) + 1e-20)


def hop_energy(x):
    n = len(x) // dsp.HOP
    return np.sum(x[:n * dsp.HOP].reshape(n, dsp.HOP) ** 2, axis=1)


def metrics(out, noisy, ref, imp):
    e = slice(dsp.FRAME, len(noisy) - dsp.FRAME)  # edges are not fully overlapped
    out, noisy, ref, imp = out[e], noisy[e], ref[e], imp[e]
    sdr_i = si_sdr(out, ref) - si_sdr(noisy, ref)
    er, ei, eo, en = hop_energy(ref), hop_energy(imp), hop_energy(out), hop_energy(noisy)
    noise_hops = ei > 2 * er
    speech_hops = (er > 100 * ei) & (er > dsp.HOP * 1e-7)
    nr = 10 * np.log10(en[noise_hops].sum() / (eo[noise_hops].sum() + 1e-20)) if noise_hops.any() else np.nan
    sp = 10 * np.log10(eo[speech_hops].sum() / (en[speech_hops].sum() + 1e-20)) if speech_hops.any() else np.nan
    return sdr_i, nr, sp, int(noise_hops.sum()), int(speech_hops.sum())


def validation_mixes(count, seconds, which):
    sources = mixer.Sources("val")
    mixes = []
    for k in range(count):
        rng = np.random.default_rng([EVAL_SEED, list(SETS).index(which), k])
        sp, st, imp, _ = mixer.make_mix(rng, sources, RATE, seconds, **SETS[which])
        mixes.append((sp + st + imp, sp + st, imp))
    return mixes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--model", action="append", default=[], help="model JSON to evaluate (repeatable)")
    ap.add_argument("--checkpoint", action="append", default=[], help="training checkpoint (repeatable)")
    ap.add_argument("--renderer", default="", help="command-line renderer of the plug-in")
    ap.add_argument("--mixes", type=int, default=8)
    ap.add_argument("--seconds", type=float, default=12.0)
    ap.add_argument("--sensitivity", type=float, default=50.0)
    ap.add_argument("--max-red", type=float, action="append", default=[])
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--offset", type=float, action="append", default=[],
                    help="evaluate checkpoints also with this mask offset in nepers (repeatable)")
    ap.add_argument("--no-placeholder", action="store_true")
    ap.add_argument("--ideal", action="store_true", help="also the training target used as the mask (simulation only)")
    ap.add_argument("--save-example", default="", help="write in/out WAVs of the first synthetic mix here")
    a = ap.parse_args()
    torch.set_num_threads(a.threads)
    max_reds = a.max_red or [12.0, 30.0]
    strength = a.sensitivity / 100.0

    placeholder = None if a.no_placeholder else builtin.random_builtin_params(1)
    models = []  # (label, torch net or None, JSON path for the renderer)
    if placeholder is not None:
        ph_path = os.path.join(tempfile.gettempdir(), "quelora_placeholder_model.json")
        if a.renderer and not os.path.exists(ph_path):
            open(ph_path, "w").write(builtin.builtin_model_json(placeholder))
        models.append(("placeholder (random)", net_from_params(placeholder), ph_path))
    for m in a.model:
        models.append((os.path.basename(m), net_from_params(params_from_json(m)), os.path.abspath(m)))
    for c in a.checkpoint:
        import export
        for off in [0.0] + a.offset:
            net = export.load_net(c, off)
            label = os.path.basename(c) + (" offset %g" % off if off else "")
            path = ""
            if a.renderer:
                path = os.path.join(tempfile.gettempdir(), label.replace(" ", "_") + ".json")
                open(path, "w").write(builtin.builtin_model_json(export.params_from_net(net)))
            models.append((label, net, path))

    if a.ideal and not a.renderer:
        models.append(("ideal (target as mask)", IDEAL, ""))
    where = "plug-in renderer" if a.renderer else "engine simulation"
    print("%s; instat_sensitivity %g; %d mixes x %gs per set" % (where, a.sensitivity, a.mixes, a.seconds))
    print("| set | model | instat_max_red | SI-SDR impr. dB | impulse reduction dB | speech change dB |")
    print("|---|---|---|---|---|---|")
    for which in SETS:
        mixes = validation_mixes(a.mixes, a.seconds, which)
        rows = [("zero reduction", None, "", 0.0)]
        rows += [(label, net, path, mr) for mr in max_reds for label, net, path in models]
        for label, net, path, mr in rows:
            res = []
            for idx, (noisy, ref, imp) in enumerate(mixes):
                if a.renderer:
                    out = render(a.renderer, noisy, mr, a.sensitivity, path or None)
                    r, n = highpass(ref), highpass(noisy)
                    res.append(metrics(out, n, r, highpass(imp)))
                else:
                    out = simulate(net, noisy, mr, strength, ref)
                    res.append(metrics(out, noisy, ref, imp))
                if a.save_example and idx == 0 and which == "synthetic" and (mr == 30.0 or net is None):
                    os.makedirs(a.save_example, exist_ok=True)
                    tag = "input" if net is None else "%s_%gdB" % (label.replace(" ", "_"), mr)
                    sf.write(os.path.join(a.save_example, "%s.wav" % tag), (noisy if net is None else out).astype(np.float32), RATE, subtype="FLOAT")
            r = np.array([x[:3] for x in res], float)
            print("| %s | %s | %s | %+.2f | %.2f | %+.2f |" % (which, label, "-" if net is None else "%g" % mr,
                                                            np.nanmean(r[:, 0]), np.nanmean(r[:, 1]), np.nanmean(r[:, 2])),
                  flush=True)


if __name__ == "__main__":
    main()
