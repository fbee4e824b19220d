"""Checks of the model generator and the numpy reference (run by ctest as modelgen_python_tests)."""

import json
import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import builtin  # noqa: E402
import kerasjson as kj  # noqa: E402
import reference  # noqa: E402


class BuiltinExportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.params = builtin.random_builtin_params(3)
        cls.text = builtin.builtin_model_json(cls.params)
        cls.model = json.loads(cls.text)

    def test_parameter_count_includes_the_time_distributed_values(self):
        shapes = builtin.builtin_param_shapes()
        self.assertEqual(sum(int(np.prod(s)) for layer in shapes.values() for s in layer.values()), 909543)
        self.assertEqual(sum(v.size for layer in self.params.values() for v in layer.values()), 909543)

    def test_top_level_layout(self):
        self.assertEqual(list(self.model), ['architecture', 'image_data_format', 'input_shapes', 'output_shapes',
                                            'trainable_params', 'hash'])
        self.assertEqual(self.model['input_shapes'], [[3, 128], [1, 1], [128], [256]])
        self.assertEqual(self.model['output_shapes'], [[128], [128], [256]])
        config = self.model['architecture']['config']
        self.assertEqual(config['output_layers'], [['birds', 0, 0], ['GRU1', 0, 1], ['GRU2s', 0, 1]])
        for name in ('GRU1', 'GRU2s'):
            gru = next(l for l in config['layers'] if l['name'] == name)['config']
            self.assertEqual(gru['recurrent_activation'], 'sigmoid')
            self.assertTrue(gru['reset_after'])

    def test_floats_are_stored_exactly_in_1024_character_pieces(self):
        stored = self.model['trainable_params']['DenseBeforeGru']['weights']
        self.assertTrue(all(len(piece) == kj.FLOAT_PIECE_CHARS for piece in stored[:-1]))
        self.assertLessEqual(len(stored[-1]), kj.FLOAT_PIECE_CHARS)
        for name, layer in self.params.items():
            for key, values in layer.items():
                decoded = kj.decode_floats(self.model['trainable_params'][name][key])
                np.testing.assert_array_equal(decoded, values.ravel())

    def test_batch_norm_variances_are_positive(self):
        for name in ('NormIn1', 'NormIn2', 'NormOut1'):
            self.assertTrue(np.all(self.params[name]['moving_variance'] > 0))

    def test_hash_follows_the_weights(self):
        self.assertEqual(json.loads(builtin.builtin_model_json(self.params))['hash'], self.model['hash'])
        changed = {name: dict(layer) for name, layer in self.params.items()}
        changed['Dense'] = dict(changed['Dense'], bias=changed['Dense']['bias'] + 1.0)
        self.assertNotEqual(json.loads(builtin.builtin_model_json(changed))['hash'], self.model['hash'])

    def test_stored_tests_get_reference_outputs(self):
        inputs = builtin.random_inputs(np.random.default_rng(5))
        model = json.loads(builtin.builtin_model_json(self.params, [{'inputs': inputs}]))
        outputs = [kj.tensor_from_json(t) for t in model['tests'][0]['outputs']]
        expected = builtin.reference_predict(self.text, inputs)
        self.assertEqual([o.shape for o in outputs], [(128,), (128,), (256,)])
        for got, want in zip(outputs, expected):
            np.testing.assert_allclose(got, want, rtol=1e-6, atol=1e-7)

    def test_wrong_parameter_shapes_are_refused(self):
        bad = {name: dict(layer) for name, layer in self.params.items()}
        bad['ConvIn1'] = dict(bad['ConvIn1'], weights=np.zeros((3, 1, 1, 32), np.float32))
        with self.assertRaises(ValueError):
            builtin.builtin_model_json(bad)


def _as_stored(values):
    """The values as the model text keeps them (float32)."""
    return values.astype(np.float32).astype(np.float64)


def _one_layer_model(entry, params, input_shapes, inputs):
    layers = [kj.input_layer('in%d' % i, s) for i, s in enumerate(input_shapes)] + [entry]
    return kj.model_json('m', layers, ['in%d' % i for i in range(len(input_shapes))], [entry['name']],
                         {entry['name']: params}, input_shapes, [])


class ReferenceTest(unittest.TestCase):
    """The reference against direct, loop-by-loop formulas."""

    def test_conv2d_matches_a_direct_loop(self):
        rng = np.random.default_rng(1)
        x = rng.normal(size=(5, 6, 2))
        kernel = _as_stored(rng.normal(size=(3, 2, 2, 4)))  # Keras layout (kh, kw, in, out)
        stored = kernel.transpose(3, 0, 1, 2)
        for strides, dilation, padding in (((1, 1), (1, 1), 'valid'), ((2, 1), (1, 1), 'same'),
                                           ((1, 1), (2, 2), 'same')):
            entry = kj.conv2d('c', 'in0', 4, (3, 2), strides=strides, padding=padding, dilation_rate=dilation,
                              use_bias=False)
            got = reference.predict(_one_layer_model(entry, {'weights': stored}, [(5, 6, 2)], None), [x])[0]
            span = [(k - 1) * d + 1 for k, d in zip((3, 2), dilation)]
            if padding == 'valid':
                out = [(n - s) // st + 1 for n, s, st in zip((5, 6), span, strides)]
                pad = [0, 0]
            else:
                out = [-(-n // st) for n, st in zip((5, 6), strides)]
                pad = [max((o - 1) * st + s - n, 0) // 2 for o, st, s, n in zip(out, strides, span, (5, 6))]
            want = np.zeros((out[0], out[1], 4))
            for i in range(out[0]):
                for j in range(out[1]):
                    for a in range(3):
                        for b in range(2):
                            r = i * strides[0] + a * dilation[0] - pad[0]
                            c = j * strides[1] + b * dilation[1] - pad[1]
                            if 0 <= r < 5 and 0 <= c < 6:
                                want[i, j] += x[r, c] @ kernel[a, b]
            np.testing.assert_allclose(got, want, rtol=1e-12, atol=1e-12)

    def test_gru_step_matches_the_keras_equations(self):
        rng = np.random.default_rng(2)
        units, features = 3, 2
        kernel = _as_stored(rng.normal(size=(features, 3 * units)))
        recurrent = _as_stored(rng.normal(size=(units, 3 * units)))
        bias = _as_stored(rng.normal(size=(2, 3 * units)))
        x = rng.normal(size=(1, features))
        h0 = rng.normal(size=units)
        entry = kj.gru('g', ['in0', 'in1'], units)
        got = reference.predict(_one_layer_model(entry, {'weights': kernel, 'recurrent_weights': recurrent, 'bias': bias},
                                                 [(1, features), (units,)], None), [x, h0])[0]

        def sigmoid(v):
            return 1 / (1 + np.exp(-v))
        want = np.zeros(units)
        for u in range(units):
            xz = sum(x[0, f] * kernel[f, u] for f in range(features)) + bias[0, u]
            xr = sum(x[0, f] * kernel[f, units + u] for f in range(features)) + bias[0, units + u]
            xh = sum(x[0, f] * kernel[f, 2 * units + u] for f in range(features)) + bias[0, 2 * units + u]
            hz = sum(h0[j] * recurrent[j, u] for j in range(units)) + bias[1, u]
            hr = sum(h0[j] * recurrent[j, units + u] for j in range(units)) + bias[1, units + u]
            hh = sum(h0[j] * recurrent[j, 2 * units + u] for j in range(units)) + bias[1, 2 * units + u]
            z, r = sigmoid(xz + hz), sigmoid(xr + hr)
            want[u] = z * h0[u] + (1 - z) * np.tanh(xh + r * hh)
        np.testing.assert_allclose(got, want, rtol=1e-12)


if __name__ == '__main__':
    unittest.main()
