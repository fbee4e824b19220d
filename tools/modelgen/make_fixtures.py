#!/usr/bin/python3
"""Writes the inference library's test fixtures: small models of every supported layer type with
random weights and, under "tests", outputs computed by the numpy reference (reference.py).

    /usr/bin/python3 tools/modelgen/make_fixtures.py [--out tests/inference/fixtures]

Also writes builtin_cases.json: inputs and reference outputs for resources/model/builtin_model.json.
Everything is seeded, so running it again gives the same files.
"""

import argparse
import json
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import builtin  # noqa: E402
import kerasjson as kj  # noqa: E402
import reference  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
TEST_CASES_PER_MODEL = 2
ACTIVATIONS = ['linear', 'relu', 'tanh', 'sigmoid', 'hard_sigmoid', 'softmax', 'elu', 'selu', 'softplus',
               'softsign', 'swish', 'exponential']


class Fixture:
    """Collects layers and their random parameters."""

    def __init__(self, seed):
        self.rng = np.random.default_rng(seed)
        self.layers = []
        self.params = {}

    def add(self, entry, **param_shapes):
        self.layers.append(entry)
        if param_shapes:
            params = {}
            for key, shape in param_shapes.items():
                if key == 'moving_variance':
                    params[key] = self.rng.uniform(0.5, 2.0, size=shape)
                elif key in ('td_input_len', 'td_output_len'):
                    params[key] = np.array(shape, dtype=np.float32)
                else:
                    scale = 0.3 if key in ('bias', 'beta', 'moving_mean') else 0.5
                    params[key] = self.rng.uniform(-scale, scale, size=shape)
            self.params[entry['name']] = {k: v.astype(np.float32) for k, v in params.items()}
        return entry['name']

    def model(self, inputs, input_shapes, outputs, input_range=1.5):
        probe = kj.model_json('fixture', self.layers, inputs, outputs, self.params, input_shapes, [])
        ref = reference.ReferenceModel(probe)
        tests = []
        for _ in range(TEST_CASES_PER_MODEL):
            xs = [self.rng.uniform(-input_range, input_range, size=s).astype(np.float32) for s in input_shapes]
            ys = [np.asarray(y, dtype=np.float32) for y in ref.predict(xs)]
            tests.append({'inputs': xs, 'outputs': ys})
        output_shapes = [list(y.shape) for y in tests[0]['outputs']]
        return kj.model_json('fixture', self.layers, inputs, outputs, self.params, input_shapes, output_shapes, tests)


def dense_fixture():
    f = Fixture(11)
    f.add(kj.input_layer('vector', (7,)))
    f.add(kj.input_layer('rows', (3, 7)))
    f.add(kj.dense('dense_tanh', 'vector', 5, 'tanh'), weights=(7, 5), bias=(5,))
    f.add(kj.dense('dense_rows_no_bias', 'rows', 4, 'sigmoid', use_bias=False), weights=(7, 4))
    f.add(kj.dense('dense_relu', 'dense_tanh', 6, 'relu'), weights=(5, 6), bias=(6,))
    return f.model(['vector', 'rows'], [(7,), (3, 7)], ['dense_relu', 'dense_rows_no_bias'])


def activations_fixture():
    f = Fixture(12)
    f.add(kj.input_layer('x', (2, 6)))
    names = [f.add(kj.activation('act_' + a, 'x', a)) for a in ACTIVATIONS]
    f.add(kj.concatenate('all', names, axis=-1))
    return f.model(['x'], [(2, 6)], ['all'], input_range=3.0)


def conv2d_fixture():
    f = Fixture(13)
    f.add(kj.input_layer('image', (5, 7, 3)))
    f.add(kj.conv2d('valid_3x3', 'image', 4, (3, 3), activation='relu'), weights=(4, 3, 3, 3), bias=(4,))
    f.add(kj.conv2d('same_strided', 'image', 3, (2, 3), strides=(2, 1), padding='same', use_bias=False),
          weights=(3, 2, 3, 3))
    f.add(kj.conv2d('same_dilated', 'image', 2, (3, 2), dilation_rate=(2, 1), padding='same', activation='tanh'),
          weights=(2, 3, 2, 3), bias=(2,))
    f.add(kj.conv2d('pointwise', 'valid_3x3', 2, (1, 1)), weights=(2, 1, 1, 4), bias=(2,))
    f.add(kj.conv2d('column', 'image', 3, (5, 1), activation='relu'), weights=(3, 5, 1, 3), bias=(3,))
    f.add(kj.conv2d('row_same', 'image', 2, (1, 3), padding='same', activation='relu'), weights=(2, 1, 3, 3), bias=(2,))
    f.add(kj.conv2d('row_strided', 'image', 3, (1, 2), strides=(2, 1)), weights=(3, 1, 2, 3), bias=(3,))
    return f.model(['image'], [(5, 7, 3)], ['pointwise', 'same_strided', 'same_dilated', 'column', 'row_same',
                                            'row_strided'])


def conv1d_fixture():
    f = Fixture(14)
    f.add(kj.input_layer('signal', (9, 3)))
    f.add(kj.conv1d('same', 'signal', 4, 3, padding='same', activation='relu'), weights=(4, 3, 3), bias=(4,))
    f.add(kj.conv1d('valid_strided', 'signal', 2, 3, strides=2), weights=(2, 3, 3), bias=(2,))
    f.add(kj.conv1d('causal_dilated', 'signal', 3, 2, dilation_rate=2, padding='causal', use_bias=False),
          weights=(3, 2, 3))
    f.add(kj.conv1d('pointwise', 'same', 2, 1, padding='same', activation='tanh'), weights=(2, 1, 4), bias=(2,))
    f.add(kj.conv1d('same_even', 'signal', 2, 4, padding='same'), weights=(2, 4, 3), bias=(2,))
    return f.model(['signal'], [(9, 3)], ['pointwise', 'valid_strided', 'causal_dilated', 'same_even'])


def batch_norm_fixture():
    f = Fixture(15)
    f.add(kj.input_layer('x', (4, 5, 3)))
    bn = ('gamma', 'beta', 'moving_mean', 'moving_variance')
    f.add(kj.batch_normalization('last_axis', 'x', [3]), **{k: (3,) for k in bn})
    f.add(kj.batch_normalization('first_axis_no_center', 'x', 1, center=False),
          **{k: (4,) for k in bn if k != 'beta'})
    f.add(kj.batch_normalization('middle_axis_no_scale', 'x', -2, epsilon=0.01, scale=False),
          **{k: (5,) for k in bn if k != 'gamma'})
    return f.model(['x'], [(4, 5, 3)], ['last_axis', 'first_axis_no_center', 'middle_axis_no_scale'])


def reshaping_fixture():
    f = Fixture(16)
    f.add(kj.input_layer('frames', (3, 8)))
    f.add(kj.input_layer('blocks', (2, 3, 4)))
    f.add(kj.input_layer('extra', (2, 1, 4)))
    f.add(kj.reshape('frames_3d', 'frames', (3, 8, 1)))
    f.add(kj.time_distributed('crop_each', 'frames_3d', kj.cropping1d('crop', None, (1, 2))),
          td_input_len=(3.0,), td_output_len=(3.0,))
    f.add(kj.reshape('regrouped', 'crop_each', (-1, 5)))
    f.add(kj.up_sampling1d('repeated', 'regrouped', 3))
    f.add(kj.cropping1d('cropped', 'repeated', (2, 1)))
    f.add(kj.dropout('dropped', 'cropped'))
    f.add(kj.flatten('flat', 'dropped'))
    f.add(kj.time_distributed('dense_each', 'frames', kj.dense('inner_dense', None, 2, 'tanh')),
          weights=(8, 2), bias=(2,), td_input_len=(2.0,), td_output_len=(2.0,))
    f.add(kj.concatenate('joined_middle', ['blocks', 'extra'], axis=2))
    f.add(kj.concatenate('joined_first', ['blocks', 'blocks'], axis=1))
    return f.model(['frames', 'blocks', 'extra'], [(3, 8), (2, 3, 4), (2, 1, 4)],
                   ['flat', 'dense_each', 'joined_middle', 'joined_first'])


def gru_fixture():
    f = Fixture(17)
    f.add(kj.input_layer('sequence', (4, 3)))
    f.add(kj.input_layer('state', (5,)))
    f.add(kj.input_layer('step', (1, 6)))
    f.add(kj.gru('reset_after', ['sequence', 'state'], 5, return_sequences=True, return_state=True),
          weights=(3, 15), recurrent_weights=(5, 15), bias=(2, 15))
    f.add(kj.gru('reset_before_no_bias', 'sequence', 4, recurrent_activation='hard_sigmoid', use_bias=False,
                 reset_after=False), weights=(3, 12), recurrent_weights=(4, 12))
    f.add(kj.gru('keras_defaults', ['step', 'state'], 5, return_state=True, explicit_defaults=False),
          weights=(6, 15), recurrent_weights=(5, 15), bias=(15,))
    f.add(kj.gru('single_step', 'step', 3, activation='relu'), weights=(6, 9), recurrent_weights=(3, 9),
          bias=(2, 9))
    return f.model(['sequence', 'state', 'step'], [(4, 3), (5,), (1, 6)],
                   [('reset_after', 0), ('reset_after', 1), 'reset_before_no_bias', ('keras_defaults', 1),
                    'single_step'])


def graph_fixture():
    """Several inputs and outputs, an input used twice, outputs out of layer order, an output that is a view of an input."""
    f = Fixture(18)
    f.add(kj.input_layer('a', (4,)))
    f.add(kj.input_layer('b', (2, 2)))
    f.add(kj.flatten('b_flat', 'b'))
    f.add(kj.concatenate('ab', ['a', 'b_flat']))
    f.add(kj.dense('left', 'ab', 3, 'relu'), weights=(8, 3), bias=(3,))
    f.add(kj.dense('right', 'a', 3, 'tanh'), weights=(4, 3), bias=(3,))
    f.add(kj.concatenate('both', ['right', 'left', 'a']))
    return f.model(['a', 'b'], [(4,), (2, 2)], ['both', 'b_flat', 'left'])


FIXTURES = {
    'dense': dense_fixture,
    'activations': activations_fixture,
    'conv2d': conv2d_fixture,
    'conv1d': conv1d_fixture,
    'batch_norm': batch_norm_fixture,
    'reshaping': reshaping_fixture,
    'gru': gru_fixture,
    'graph': graph_fixture,
}


def builtin_cases(model_path):
    """Reference outputs of the committed built-in model: random inputs and a silent frame with zero state."""
    with open(model_path, encoding='ascii') as f:
        model = json.load(f)
    ref = reference.ReferenceModel(model)
    rng = np.random.default_rng(21)
    inputs = [builtin.random_inputs(rng) for _ in range(3)]
    inputs.append([np.full((3, 128), -13.0, np.float32), np.full((1, 1), 0.35, np.float32),
                   np.zeros(128, np.float32), np.zeros(256, np.float32)])
    tests = []
    for xs in inputs:
        ys = [np.asarray(y, dtype=np.float32) for y in ref.predict(xs)]
        tests.append({'inputs': [kj.tensor_json(x) for x in xs], 'outputs': [kj.tensor_json(y) for y in ys]})
    return {'model_hash': model['hash'], 'tests': tests}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--out', default=os.path.join(REPO, 'tests', 'inference', 'fixtures'))
    parser.add_argument('--builtin', default=os.path.join(REPO, 'resources', 'model', 'builtin_model.json'))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, make in FIXTURES.items():
        path = os.path.join(args.out, name + '.json')
        with open(path, 'w', encoding='ascii') as f:
            f.write(kj.dumps(make()))
        print('wrote', path)
    path = os.path.join(args.out, 'builtin_cases.json')
    with open(path, 'w', encoding='ascii') as f:
        f.write(kj.dumps(builtin_cases(args.builtin)))
    print('wrote', path)


if __name__ == '__main__':
    main()
