"""Converts a training checkpoint to the model text of the built-in network and checks the
text's numpy forward pass against torch on a short sequence.

    /usr/bin/python3 tools/train/export.py --checkpoint tools/train/work/run_1/ckpt_0005600.pt \
        --out resources/model/builtin_model.json
"""
import argparse
import os
import sys

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "modelgen"))
import builtin  # noqa: E402
from model import ImpulseNet  # noqa: E402

TOLERANCE = 1e-4


def _np(t):
    return t.detach().cpu().numpy().astype(np.float32)


def _gru(gru):
    """torch gate blocks r, z, n -> stored z, r, h, transposed to (in, 3 units)."""
    def reorder(m):
        r, z, n = np.split(_np(m), 3, axis=0)
        return np.concatenate([z, r, n], axis=0)
    return {"weights": reorder(gru.weight_ih_l0).T.copy(),
            "recurrent_weights": reorder(gru.weight_hh_l0).T.copy(),
            "bias": np.stack([reorder(gru.bias_ih_l0), reorder(gru.bias_hh_l0)])}


def _bn(bn):
    return {"gamma": _np(bn.weight), "beta": _np(bn.bias),
            "moving_mean": _np(bn.running_mean), "moving_variance": _np(bn.running_var)}


def _conv(conv):
    w = conv.weight
    stored = w.permute(0, 2, 3, 1) if w.dim() == 4 else w.permute(0, 2, 1)
    return {"weights": _np(stored), "bias": _np(conv.bias)}


def _dense(lin):
    return {"weights": _np(lin.weight).T.copy(), "bias": _np(lin.bias)}


def params_from_net(net):
    p = {
        "NormIn1": _bn(net.NormIn1), "NormIn2": _bn(net.NormIn2), "NormOut1": _bn(net.NormOut1),
        "GRU1": _gru(net.GRU1), "GRU2s": _gru(net.GRU2s),
        "DenseBeforeGru": _dense(net.DenseBeforeGru), "Dense": _dense(net.Dense),
    }
    for name in ["ConvIn1", "ConvIn3", "ConvIn4", "ConvOut0", "ConvOut1", "ConvOut3", "ConvOut4"]:
        p[name] = _conv(getattr(net, name))
    return p


def load_net(checkpoint, offset=0.0):
    """The checkpoint's network in inference mode. offset (nepers) is subtracted from every
    mask value through the last layer's bias: a calibration that trades residual noise for
    less attenuation where nothing needs removing."""
    net = ImpulseNet()
    st = torch.load(checkpoint, map_location="cpu", weights_only=False)
    net.load_state_dict(st["net"] if "net" in st else st)
    net.eval()
    with torch.no_grad():
        net.ConvOut4.bias -= offset
    return net


def torch_sequence(net, frames, strength):
    """Frame-by-frame outputs with the states fed back, as the engine runs the model.
    frames [T, 3, 128]; returns per-frame (mask, h1, h2) and the inputs of each run."""
    h1 = torch.zeros(1, 128)
    h2 = torch.zeros(1, 256)
    runs = []
    with torch.no_grad():
        for t in range(frames.shape[0]):
            x = torch.from_numpy(frames[t:t + 1][None].astype(np.float32))
            s = torch.full((1, 1), float(strength))
            inputs = [frames[t].astype(np.float32), np.full((1, 1), strength, np.float32), _np(h1[0]), _np(h2[0])]
            m, h1, h2 = net(x, s, h1, h2)
            runs.append((inputs, [_np(m[0, 0]), _np(h1[0]), _np(h2[0])]))
    return runs


def check_against_reference(model_json, runs):
    worst = 0.0
    for inputs, outputs in runs:
        ref = builtin.reference_predict(model_json, inputs)
        for a, b in zip(ref, outputs):
            worst = max(worst, float(np.max(np.abs(np.asarray(a).reshape(-1) - b.reshape(-1)))))
    return worst


def sample_frames(seed, count):
    """A short plausible band sequence: a floor-level history, then noisy log bands."""
    rng = np.random.default_rng(seed)
    bands = np.clip(rng.normal(-7.0, 2.0, (count, 128)) - np.linspace(0, 3, 128), -13, 0)
    bands[count // 2, 40:90] += 3.5  # an impulse in the middle
    bands = np.clip(bands, -13, 0).astype(np.float32)
    pad = np.full((2, 128), -13.0, np.float32)
    h = np.concatenate([pad, bands])
    return np.stack([h[:-2], h[1:-1], h[2:]], axis=1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--checkpoint", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--offset", type=float, default=0.0, help="nepers subtracted from the mask (see load_net)")
    a = ap.parse_args()
    net = load_net(a.checkpoint, a.offset)
    text = builtin.builtin_model_json(params_from_net(net))
    runs = torch_sequence(net, sample_frames(7, 6), 0.6)
    worst = check_against_reference(text, runs)
    print("reference vs torch, 6 frames: max abs difference %.3g" % worst)
    if not worst < TOLERANCE:
        raise SystemExit("export does not match torch")
    with open(a.out, "w") as f:
        f.write(text)
    print("wrote %s (%d bytes)" % (a.out, len(text)))


if __name__ == "__main__":
    main()
