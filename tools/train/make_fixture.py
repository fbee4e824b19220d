"""Writes tests/inference/fixtures/builtin_sequence.json: torch's outputs of the committed
built-in model on a short frame sequence, states fed back from frame to frame as the engine
does. Run it again whenever resources/model/builtin_model.json changes.

    /usr/bin/python3 tools/train/make_fixture.py
"""
import json
import os
import sys

import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import dsp  # noqa: E402
import evaluate  # noqa: E402
import export  # noqa: E402

MODEL = os.path.join(ROOT, "resources", "model", "builtin_model.json")
FIXTURE = os.path.join(ROOT, "tests", "inference", "fixtures", "builtin_sequence.json")
FRAMES = 6
STRENGTH = 0.6  # instat_sensitivity 50 through the built-in model's mapping


def test_signal():
    """A voiced vowel-like tone with a click and a knock, at 48 kHz."""
    rate = 48000
    n = dsp.FRAME + dsp.HOP * (FRAMES - 1)
    t = np.arange(n) / rate
    f0 = 140 * (1 + 0.05 * np.sin(2 * np.pi * 3 * t))
    phase = 2 * np.pi * np.cumsum(f0) / rate
    voice = sum(np.sin(k * phase) / k for k in range(1, 30)) * 0.02
    rng = np.random.default_rng(3)
    x = voice + 0.001 * rng.standard_normal(n)
    c = dsp.HOP * 3 + 500
    x[c:c + 40] += 0.4 * np.hanning(40)
    k = dsp.HOP * 4 + 200
    m = min(3000, n - k)
    x[k:k + m] += 0.1 * np.sin(2 * np.pi * 180 * t[:m]) * np.exp(-t[:m] / 0.02)
    return x


def main():
    text = open(MODEL).read()
    net = evaluate.net_from_params(evaluate.params_from_json(MODEL))
    logb = dsp.log_bands(dsp.to_bands(dsp.magnitudes(dsp.stft(test_signal())))).astype(np.float32)
    frames = dsp.model_inputs(logb)
    runs = export.torch_sequence(net, frames, np.float32(STRENGTH))
    worst = export.check_against_reference(text, runs)
    print("reference vs torch: max abs difference %.3g" % worst)
    fixture = {
        "model_hash": json.loads(text)["hash"],
        "strength": float(np.float32(STRENGTH)),
        "frames": [{
            "input": [float(v) for v in inputs[0].reshape(-1)],
            "mask": [float(v) for v in outputs[0]],
            "gru1_state": [float(v) for v in outputs[1]],
            "gru2_state": [float(v) for v in outputs[2]],
        } for inputs, outputs in runs],
    }
    with open(FIXTURE, "w") as f:
        json.dump(fixture, f)
        f.write("\n")
    print("wrote %s (%d frames, largest mask value %.3f)" % (
        FIXTURE, len(runs), max(float(np.max(o[0])) for _, o in runs)))


if __name__ == "__main__":
    main()
