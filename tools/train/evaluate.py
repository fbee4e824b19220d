"""Evaluates impulse models on the validation mixes (validation speech never trained on,
mixed with synthetic noise of unseen seeds, or with the real sounds of one held-out package;
one set per held-out package).

    /usr/bin/python3 tools/train/evaluate.py --model resources/model/builtin_model.json
    /usr/bin/python3 tools/train/evaluate.py --checkpoint tools/train/work/run_1/ckpt_0004600.pt
    /usr/bin/python3 tools/train/evaluate.py --model M.json --renderer build/quelora_render
    /usr/bin/python3 tools/train/evaluate.py --select $QUELORA_TRAIN_WORK/run_1   # checkpoint choice

Without --renderer the engine is simulated in numpy/torch: the model runs frame by frame with
the history, strength mapping and silent-frame rule of the engine, its mask is expanded to bins,
capped by instat_max_red, slew-limited, smoothed across frequency and applied to the frame one
hop older than the newest, and the output is resynthesised. With --renderer the same mixes go
through the plug-in's command-line renderer instead (48 kHz mono float WAV, latency removed).

--select scores every kept checkpoint of a run that has no score yet (engine simulation,
instat_max_red 30, the export offset applied) into scores.json there, and names the best: the
highest SI-SDR improvement averaged over the held-out packages among the checkpoints whose
speech change stays within SPEECH_BOUND_DB on every set.

Reported per set and maximum reduction, against zero reduction and the placeholder (random)
model: SI-SDR improvement (dB, reference = speech + steady noise), impulsive-noise reduction
(level drop in hops where impulsive noise dominates, dB) and speech-level change (output level
against input level in hops where speech is at least 20 dB above the impulsive noise, dB).
"""
import argparse
import glob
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
import sources  # noqa: E402
import train  # noqa: E402
from model import ImpulseNet, map_strength  # noqa: E402

RATE = 48000
EVAL_SEED = 900001  # far from any training shard seed
SYNTHETIC = "synthetic"
# The order fixes each set's validation seed: synthetic and kolf keep theirs from the first runs.
SETS = [SYNTHETIC] + ["real (%s)" % p for p in sources.held_out_packages()]
SPEECH_BOUND_DB = -0.5
SELECT_MAX_RED = 30.0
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
    if which == SYNTHETIC:
        src, share = mixer.Sources("val", package="kolf"), dict(real_share=0.0, synth=True, augment=False)
    else:
        src = mixer.Sources("val", package=which[len("real ("):-1])
        share = dict(real_share=1.0, synth=False, augment=False)
    mixes = []
    for k in range(count):
        rng = np.random.default_rng([EVAL_SEED, SETS.index(which), k])
        sp, st, imp, _ = mixer.make_mix(rng, src, RATE, seconds, **share)
        mixes.append((sp + st + imp, sp + st, imp))
    return mixes


def score(net, mixes, max_red, strength, renderer="", path=None, sensitivity=50.0, example=None):
    """Mean (SI-SDR improvement, impulse reduction, speech change) over the mixes."""
    res = []
    for idx, (noisy, ref, imp) in enumerate(mixes):
        if renderer:
            out = render(renderer, noisy, max_red, sensitivity, path or None)
            res.append(metrics(out, highpass(noisy), highpass(ref), highpass(imp)))
        else:
            out = simulate(net, noisy, max_red, strength, ref)
            res.append(metrics(out, noisy, ref, imp))
        if example and idx < example[1]:
            os.makedirs(example[0], exist_ok=True)
            sf.write(os.path.join(example[0], "%s_%d.wav" % (example[2], idx)),
                     (noisy if net is None else out).astype(np.float32), RATE, subtype="FLOAT")
    r = np.array([x[:3] for x in res], float)
    return [float(v) for v in np.nanmean(r, axis=0)]


def held_out_figure(per_set):
    """(mean SI-SDR improvement over the held-out packages, worst speech change of any set)."""
    real = [v for k, v in per_set.items() if k != SYNTHETIC]
    return float(np.mean([v[0] for v in real])), float(min(v[2] for v in per_set.values()))


def select(run, mixes, seconds, strength, offset):
    import export
    path = os.path.join(run, "scores.json")
    scores = json.load(open(path)) if os.path.exists(path) else {}
    sets = {w: validation_mixes(mixes, seconds, w) for w in SETS}
    for ck in sorted(glob.glob(os.path.join(run, "ckpt_*.pt"))):
        step = int(ck[-10:-3])
        keep = torch.load(ck, map_location="cpu", weights_only=False)["args"].get("keep_every", 1000)
        if str(step) in scores or step % keep != 0:
            continue
        net = export.load_net(ck, offset)
        scores[str(step)] = {w: score(net, m, SELECT_MAX_RED, strength) for w, m in sets.items()}
        json.dump(scores, open(path + ".tmp", "w"), indent=1)
        os.replace(path + ".tmp", path)
    print("| step | held-out SI-SDR impr. dB | worst speech change dB | synthetic SI-SDR impr. dB | %s |"
          % " | ".join(w for w in SETS if w != SYNTHETIC))
    best = None
    for step in sorted(scores, key=int):
        held, worst = held_out_figure(scores[step])
        ok = worst >= SPEECH_BOUND_DB
        print("| %s | %+.2f | %+.2f%s | %+.2f | %s |" % (
            step, held, worst, "" if ok else " (over bound)", scores[step][SYNTHETIC][0],
            " | ".join("%+.2f" % scores[step][w][0] for w in SETS if w != SYNTHETIC and w in scores[step])))
        if ok and (best is None or held > best[1]):
            best = (step, held)
    if best:
        print("best: step %s, held-out %+.2f dB" % best)
        open(os.path.join(run, "best.txt"), "w").write("%s\n" % best[0])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--model", action="append", default=[], help="model JSON to evaluate (repeatable)")
    ap.add_argument("--checkpoint", action="append", default=[], help="training checkpoint (repeatable)")
    ap.add_argument("--renderer", default="", help="command-line renderer of the plug-in")
    ap.add_argument("--mixes", type=int, default=0, help="mixes per set (default 8, with --select 16)")
    ap.add_argument("--seconds", type=float, default=12.0)
    ap.add_argument("--sensitivity", type=float, default=50.0)
    ap.add_argument("--max-red", type=float, action="append", default=[])
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--offset", type=float, action="append", default=[],
                    help="evaluate checkpoints also with this mask offset in nepers (repeatable)")
    ap.add_argument("--no-placeholder", action="store_true")
    ap.add_argument("--ideal", action="store_true", help="also the training target used as the mask (simulation only)")
    ap.add_argument("--set", action="append", default=[], help="only these sets (repeatable), e.g. synthetic, kolf")
    ap.add_argument("--save-example", default="", help="write in/out WAVs of the first mixes of each set here")
    ap.add_argument("--examples", type=int, default=1, help="how many mixes per set --save-example writes")
    ap.add_argument("--select", default="", help="score the run's kept checkpoints and name the best")
    ap.add_argument("--select-offset", type=float, default=0.15, help="mask offset (nepers) used by --select")
    a = ap.parse_args()
    torch.set_num_threads(a.threads)
    max_reds = a.max_red or [12.0, 30.0]
    strength = a.sensitivity / 100.0
    if a.select:  # choices between close checkpoints need steadier figures
        select(a.select, a.mixes or 16, a.seconds, strength, a.select_offset)
        return
    a.mixes = a.mixes or 8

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
    sets = [w for w in SETS if not a.set or w in a.set or w[len("real ("):-1] in a.set]
    for which in sets:
        mixes = validation_mixes(a.mixes, a.seconds, which)
        rows = [("zero reduction", None, "", 0.0)]
        rows += [(label, net, path, mr) for mr in max_reds for label, net, path in models]
        for label, net, path, mr in rows:
            example = None
            if a.save_example and (mr == 30.0 or net is None):
                tag = "input" if net is None else "%s_%gdB" % (label.replace(" ", "_"), mr)
                example = (a.save_example, a.examples, "%s_%s" % (which.replace(" ", "_").strip("()"), tag))
            r = score(net, mixes, mr, strength, a.renderer, path, a.sensitivity, example)
            print("| %s | %s | %s | %+.2f | %.2f | %+.2f |" % (which, label, "-" if net is None else "%g" % mr,
                                                            r[0], r[1], r[2]), flush=True)


if __name__ == "__main__":
    main()
