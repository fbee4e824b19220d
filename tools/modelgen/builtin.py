#!/usr/bin/python3
"""The built-in network of the plug-in: its architecture, parameter layouts and JSON export.

Python API (numpy only), used by tools/train to export trained weights:

    builtin_param_shapes()              stored shape of every parameter array
    random_builtin_params(seed)         Keras-like random parameters in the stored layout
    builtin_model_json(params, tests)   the complete model text
    reference_predict(model, inputs)    numpy forward pass of any model text of the format

Command line:

    /usr/bin/python3 tools/modelgen/builtin.py --random --seed 1 --out resources/model/builtin_model.json

Inputs, in order: "input_5" [3, 128] (two earlier frames and the current frame in model bands),
"input_6" [1, 1] (strength), "input_7" [128] (state of GRU1), "input_8" [256] (state of GRU2s).
Outputs, in order: "birds" [128] (band mask), the state of "GRU1" [128], the state of "GRU2s" [256].
"""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kerasjson as kj  # noqa: E402
import reference  # noqa: E402

MODEL_NAME = 'model_1'
INPUT_NAMES = ['input_5', 'input_6', 'input_7', 'input_8']
INPUT_SHAPES = [(3, 128), (1, 1), (128,), (256,)]
OUTPUTS = [('birds', 0), ('GRU1', 1), ('GRU2s', 1)]
OUTPUT_SHAPES = [(128,), (128,), (256,)]
PARAMETER_COUNT = 909543
TIME_DISTRIBUTED = 'time_distributed_8'


def _layers():
    return [
        kj.input_layer('input_5', INPUT_SHAPES[0]),
        kj.reshape('reshape_7', 'input_5', (3, 128, 1)),
        kj.time_distributed(TIME_DISTRIBUTED, 'reshape_7', kj.cropping1d('cropping1d_1', None, (0, 8))),
        kj.batch_normalization('NormIn1', TIME_DISTRIBUTED, [3]),
        kj.conv2d('ConvIn1', 'NormIn1', 32, (3, 1), padding='valid', activation='relu'),
        kj.conv2d('ConvIn3', 'ConvIn1', 24, (1, 3), padding='same', activation='relu'),
        kj.conv2d('ConvIn4', 'ConvIn3', 24, (1, 3), padding='same', activation='relu'),
        kj.batch_normalization('NormIn2', 'ConvIn4', [3]),
        kj.flatten('flatten_1', 'NormIn2'),
        kj.dense('DenseBeforeGru', 'flatten_1', 128, activation='relu'),
        kj.reshape('reshape_8', 'DenseBeforeGru', (1, 128)),
        kj.input_layer('input_6', INPUT_SHAPES[1]),
        kj.concatenate('concatenate_3', ['reshape_8', 'input_6']),
        kj.input_layer('input_7', INPUT_SHAPES[2]),
        kj.gru('GRU1', ['concatenate_3', 'input_7'], 128, return_sequences=True, return_state=True),
        kj.concatenate('concatenate_4', [('GRU1', 0), 'reshape_8', 'input_6']),
        kj.input_layer('input_8', INPUT_SHAPES[3]),
        kj.gru('GRU2s', ['concatenate_4', 'input_8'], 256, return_sequences=False, return_state=True),
        kj.dense('Dense', 'GRU2s', 128, activation='relu'),
        kj.reshape('reshape_9', 'Dense', (32, 4)),
        kj.batch_normalization('NormOut1', 'reshape_9', [2]),
        kj.conv1d('ConvOut0', 'NormOut1', 64, 3, padding='same', activation='relu'),
        kj.up_sampling1d('up_sampling1d_2', 'ConvOut0', 2),
        kj.conv1d('ConvOut1', 'up_sampling1d_2', 32, 3, padding='same', activation='relu'),
        kj.up_sampling1d('up_sampling1d_3', 'ConvOut1', 2),
        kj.conv1d('ConvOut3', 'up_sampling1d_3', 16, 3, padding='same', activation='tanh'),
        kj.conv1d('ConvOut4', 'ConvOut3', 1, 1, padding='same', activation='linear'),
        kj.flatten('birds', 'ConvOut4'),
    ]


def _batch_norm_shapes(channels):
    return {key: (channels,) for key in ('gamma', 'beta', 'moving_mean', 'moving_variance')}


def builtin_param_shapes():
    """Shape of every stored parameter array, per layer name and parameter name.

    The values are stored row-major (C order) in exactly these shapes:

    * Dense "weights": (in, units), the Keras kernel as it is; "bias": (units,).
      A torch nn.Linear weight (units, in) is stored transposed: weight.T.
    * Conv2D "weights": (filters, kh, kw, in). This is NOT the Keras kernel order (kh, kw, in, filters):
      stored = keras_kernel.transpose(3, 0, 1, 2). From a torch Conv2d weight (filters, in, kh, kw):
      stored = weight.permute(0, 2, 3, 1). "bias": (filters,).
    * Conv1D "weights": (filters, k, in); stored = keras_kernel.transpose(2, 0, 1), or from a torch
      Conv1d weight (filters, in, k): weight.permute(0, 2, 1). "bias": (filters,).
    * GRU "weights": (in, 3 units), "recurrent_weights": (units, 3 units), the Keras kernels as they
      are, with the three gate blocks in the order z (update), r (reset), h (candidate).
      "bias": (2, 3 units) because reset_after is set: row 0 the input biases, row 1 the recurrent
      biases, each in the order z, r, h. The cell computes
          z = sigmoid(x Wz + bz + h Uz + cz),  r = sigmoid(x Wr + br + h Ur + cr),
          n = tanh(x Wh + bh + r * (h Uh + ch)),  h' = z * h + (1 - z) * n.
      A torch nn.GRU has the same cell, but its gate blocks are ordered r, z, n and its matrices are
      (3 units, in): split weight_ih_l0 into (W_r, W_z, W_n), store concat([W_z, W_r, W_n]).T, same for
      weight_hh_l0 and the two biases (bias_ih_l0 is row 0, bias_hh_l0 row 1). Torch's update gate
      z weighs the old state exactly as above.
    * BatchNormalization "gamma", "beta", "moving_mean", "moving_variance": (channels,);
      y = (x - moving_mean) / sqrt(moving_variance + 0.001) * gamma + beta.
    * time_distributed_8 "td_input_len", "td_output_len": (1,), both the value 3.0 (the ranks around
      the wrapper); they count among the 909,543 values.
    """
    return {
        TIME_DISTRIBUTED: {'td_input_len': (1,), 'td_output_len': (1,)},
        'NormIn1': _batch_norm_shapes(1),
        'ConvIn1': {'weights': (32, 3, 1, 1), 'bias': (32,)},
        'ConvIn3': {'weights': (24, 1, 3, 32), 'bias': (24,)},
        'ConvIn4': {'weights': (24, 1, 3, 24), 'bias': (24,)},
        'NormIn2': _batch_norm_shapes(24),
        'DenseBeforeGru': {'weights': (2880, 128), 'bias': (128,)},
        'GRU1': {'weights': (129, 384), 'recurrent_weights': (128, 384), 'bias': (2, 384)},
        'GRU2s': {'weights': (257, 768), 'recurrent_weights': (256, 768), 'bias': (2, 768)},
        'Dense': {'weights': (256, 128), 'bias': (128,)},
        'NormOut1': _batch_norm_shapes(4),
        'ConvOut0': {'weights': (64, 3, 4), 'bias': (64,)},
        'ConvOut1': {'weights': (32, 3, 64), 'bias': (32,)},
        'ConvOut3': {'weights': (16, 3, 32), 'bias': (16,)},
        'ConvOut4': {'weights': (1, 1, 16), 'bias': (1,)},
    }


def _glorot(rng, shape, fan_in, fan_out):
    limit = np.sqrt(6.0 / (fan_in + fan_out))
    return rng.uniform(-limit, limit, size=shape)


def _orthogonal_blocks(rng, units, blocks):
    """Keras' orthogonal initialiser for a recurrent kernel of shape (units, blocks * units).

    Orthonormal columns of a Gaussian (blocks * units, units) matrix by Gram-Schmidt (twice, for
    accuracy); LAPACK's QR is needlessly slow on some machines for this one-off job.
    """
    a = rng.normal(size=(blocks * units, units))
    for j in range(units):
        v = a[:, j]
        for _ in range(2):
            v = v - a[:, :j] @ (a[:, :j].T @ v)
        a[:, j] = v / np.linalg.norm(v)
    return a.T


def random_builtin_params(seed):
    """Keras-like random parameters (float32) in the stored layout of builtin_param_shapes().

    Kernels are Glorot-uniform, recurrent kernels orthogonal, biases small uniform values (not zeros,
    so that a wrongly ordered bias shows in tests), BatchNormalization statistics plausible for the
    layer's input (NormIn1 sees log magnitudes in [-13, 0]) with positive variances.
    """
    rng = np.random.default_rng(seed)
    shapes = builtin_param_shapes()
    params = {}

    def bias(n):
        return rng.uniform(-0.05, 0.05, size=(n,))

    def batch_norm(channels, mean, variance):
        return {'gamma': rng.uniform(0.8, 1.2, size=channels), 'beta': rng.uniform(-0.1, 0.1, size=channels),
                'moving_mean': mean + rng.uniform(-0.5, 0.5, size=channels),
                'moving_variance': variance * rng.uniform(0.5, 1.5, size=channels)}

    for name, layer_shapes in shapes.items():
        if name == TIME_DISTRIBUTED:
            params[name] = {'td_input_len': np.array([3.0]), 'td_output_len': np.array([3.0])}
        elif name.startswith('Norm'):
            channels = layer_shapes['gamma'][0]
            params[name] = batch_norm(channels, -6.5, 12.0) if name == 'NormIn1' else batch_norm(channels, 0.3, 0.2)
        elif name.startswith('Conv'):
            weight_shape = layer_shapes['weights']
            filters, inputs = weight_shape[0], weight_shape[-1]
            taps = int(np.prod(weight_shape[1:-1]))
            params[name] = {'weights': _glorot(rng, weight_shape, taps * inputs, taps * filters), 'bias': bias(filters)}
        elif name.startswith('GRU'):
            inputs, gates = layer_shapes['weights']
            units = gates // 3
            params[name] = {'weights': _glorot(rng, (inputs, gates), inputs, gates),
                            'recurrent_weights': _orthogonal_blocks(rng, units, 3),
                            'bias': rng.uniform(-0.05, 0.05, size=(2, gates))}
        else:
            inputs, units = layer_shapes['weights']
            params[name] = {'weights': _glorot(rng, (inputs, units), inputs, units), 'bias': bias(units)}

    return {name: {key: np.asarray(value, dtype=np.float32).reshape(shapes[name][key])
                   for key, value in layer.items()} for name, layer in params.items()}


def _checked_params(params):
    shapes = builtin_param_shapes()
    checked = {}
    for name, layer_shapes in shapes.items():
        given = dict(params.get(name, {}))
        if name == TIME_DISTRIBUTED:
            given.setdefault('td_input_len', np.array([3.0]))
            given.setdefault('td_output_len', np.array([3.0]))
        if set(given) != set(layer_shapes):
            raise ValueError('layer {}: parameters {} expected, got {}'.format(name, sorted(layer_shapes), sorted(given)))
        checked[name] = {}
        for key, shape in layer_shapes.items():
            array = np.asarray(given[key], dtype=np.float32)
            if array.size != int(np.prod(shape)):
                raise ValueError('{} {}: {} values expected for shape {}, got {}'.format(name, key, int(np.prod(shape)),
                                                                                        shape, array.size))
            if array.ndim > 1 and array.shape != shape:
                raise ValueError('{} {}: shape {} expected, got {}'.format(name, key, shape, array.shape))
            if not np.all(np.isfinite(array)):
                raise ValueError('{} {}: values are not all finite'.format(name, key))
            checked[name][key] = array.reshape(shape)
    unknown = set(params) - set(shapes)
    if unknown:
        raise ValueError('unknown layers in params: {}'.format(sorted(unknown)))
    return checked


def builtin_model_json(params, tests=None):
    """The complete model text of the built-in architecture with the given parameters.

    params: {layer: {parameter: array}} in the stored layout of builtin_param_shapes() (flat arrays of
    the right size are accepted; the two TimeDistributed values may be left out).
    tests: optional list of {'inputs': [4 arrays], 'outputs': [3 arrays]}; an entry without 'outputs'
    gets them from the reference forward pass. They are stored under "tests" and run at load time.
    """
    checked = _checked_params(params)
    layers = _layers()
    model = kj.model_json(MODEL_NAME, layers, INPUT_NAMES, OUTPUTS, checked, INPUT_SHAPES, OUTPUT_SHAPES)
    if tests:
        filled = []
        for test in tests:
            inputs = [np.asarray(x, dtype=np.float32).reshape(s) for x, s in zip(test['inputs'], INPUT_SHAPES)]
            outputs = test.get('outputs') or reference.predict(model, inputs)
            filled.append({'inputs': inputs, 'outputs': [np.asarray(y, dtype=np.float32) for y in outputs]})
        model = kj.model_json(MODEL_NAME, layers, INPUT_NAMES, OUTPUTS, checked, INPUT_SHAPES, OUTPUT_SHAPES, filled)
    return kj.dumps(model)


def reference_predict(model_json, inputs):
    """Outputs of any model of the format (JSON text or parsed dict) for inputs without batch dimension."""
    return [np.asarray(y) for y in reference.predict(model_json, inputs)]


def random_inputs(rng):
    """Plausible inputs: log band magnitudes, a strength, recurrent states."""
    return [rng.uniform(-12.0, -1.0, size=INPUT_SHAPES[0]).astype(np.float32),
            rng.uniform(0.35, 0.85, size=INPUT_SHAPES[1]).astype(np.float32),
            rng.uniform(-0.6, 0.6, size=INPUT_SHAPES[2]).astype(np.float32),
            rng.uniform(-0.6, 0.6, size=INPUT_SHAPES[3]).astype(np.float32)]


def main():
    parser = argparse.ArgumentParser(description='Write the built-in model text.')
    parser.add_argument('--random', action='store_true', help='random Keras-like weights (the placeholder model)')
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('--tests', type=int, default=0, help='number of stored test cases (default none)')
    parser.add_argument('--out', required=True)
    args = parser.parse_args()
    if not args.random:
        parser.error('only --random is available here; trained weights are exported through builtin_model_json()')

    params = random_builtin_params(args.seed)
    rng = np.random.default_rng(args.seed + 1000)
    tests = [{'inputs': random_inputs(rng)} for _ in range(args.tests)]
    text = builtin_model_json(params, tests)
    with open(args.out, 'w', encoding='ascii') as f:
        f.write(text)
    print('wrote {} ({} bytes, {} parameter values)'.format(args.out, len(text),
                                                            sum(v.size for layer in params.values() for v in layer.values())))


if __name__ == '__main__':
    main()
