"""Reference forward pass of the JSON model format in plain numpy (float64), following Keras semantics.

It is written from the Keras layer definitions, independently of the C++ runner, so that the two can
check each other: weights are turned back into Keras kernel layouts and every layer is computed the
direct way (convolutions tap by tap, the GRU step by step).
"""

import json

import numpy as np

from kerasjson import decode_floats

# Keras 2's hard_sigmoid is the segment 0.2 x + 0.5 clipped to [0, 1].
_HARD_SIGMOID_SLOPE = 0.2
_SELU_ALPHA = 1.6732632423543772848170429916717
_SELU_SCALE = 1.0507009873554804934193349852946


def _sigmoid(x):
    return 1.0 / (1.0 + np.exp(-x))


def activate(name, x):
    if name == 'linear':
        return x
    if name == 'relu':
        return np.maximum(x, 0.0)
    if name == 'tanh':
        return np.tanh(x)
    if name == 'sigmoid':
        return _sigmoid(x)
    if name == 'hard_sigmoid':
        return np.clip(_HARD_SIGMOID_SLOPE * x + 0.5, 0.0, 1.0)
    if name == 'softmax':
        e = np.exp(x - np.max(x, axis=-1, keepdims=True))
        return e / np.sum(e, axis=-1, keepdims=True)
    if name == 'elu':
        return np.where(x > 0, x, np.expm1(x))
    if name == 'selu':
        return _SELU_SCALE * np.where(x > 0, x, _SELU_ALPHA * np.expm1(x))
    if name == 'softplus':
        return np.log1p(np.exp(-np.abs(x))) + np.maximum(x, 0.0)
    if name == 'softsign':
        return x / (1.0 + np.abs(x))
    if name in ('swish', 'silu'):
        return x * _sigmoid(x)
    if name == 'exponential':
        return np.exp(x)
    raise ValueError('unknown activation ' + name)


def _axis(axis, rank):
    if isinstance(axis, list):
        axis = axis[0]
    return axis + rank if axis < 0 else axis - 1


def _padding(size, kernel, stride, dilation, padding):
    """(output size, padding before) of one spatial axis, TensorFlow's rule for 'same'."""
    span = (kernel - 1) * dilation + 1
    if padding == 'valid':
        return (size - span) // stride + 1, 0
    if padding == 'causal':
        return (size - 1) // stride + 1, span - 1
    out = -(-size // stride)
    total = max((out - 1) * stride + span - size, 0)
    return out, total // 2


def _conv2d(x, kernel, strides, dilation, padding):
    """x [h, w, c], kernel [kh, kw, c, f] (Keras layout)."""
    h, w, _ = x.shape
    kh, kw, _, filters = kernel.shape
    out_h, pad_h = _padding(h, kh, strides[0], dilation[0], padding)
    out_w, pad_w = _padding(w, kw, strides[1], dilation[1], padding)
    padded = np.zeros((h + (kh - 1) * dilation[0] + strides[0] * out_h, w + (kw - 1) * dilation[1] + strides[1] * out_w,
                       x.shape[2]))
    padded[pad_h:pad_h + h, pad_w:pad_w + w, :] = x
    y = np.zeros((out_h, out_w, filters))
    for i in range(kh):
        for j in range(kw):
            rows = padded[i * dilation[0]:i * dilation[0] + strides[0] * out_h:strides[0]]
            taps = rows[:, j * dilation[1]:j * dilation[1] + strides[1] * out_w:strides[1]]
            y += taps @ kernel[i, j]
    return y


class ReferenceModel:
    """A model read from its JSON text (or parsed dict), run in float64."""

    def __init__(self, model):
        if isinstance(model, str):
            model = json.loads(model)
        self.model = model
        config = model['architecture']['config']
        self.layers = {entry['name']: entry for entry in config['layers']}
        self.input_layers = [entry[0] for entry in config['input_layers']]
        self.output_layers = [(entry[0], entry[2]) for entry in config['output_layers']]
        self.params = {name: {key: decode_floats(value).astype(np.float64) for key, value in entries.items()}
                       for name, entries in model['trainable_params'].items()}

    def predict(self, inputs):
        values = {}
        for name, x in zip(self.input_layers, inputs):
            values[name] = [np.asarray(x, dtype=np.float64)]

        def outputs_of(name):
            if name not in values:
                entry = self.layers[name]
                args = [outputs_of(ref[0])[ref[2]] for ref in entry['inbound_nodes'][0]]
                values[name] = self._run(entry['class_name'], entry['config'], self.params.get(name, {}), args)
            return values[name]

        return [outputs_of(name)[index] for name, index in self.output_layers]

    def _run(self, class_name, config, p, args):
        x = args[0]
        if class_name == 'Dense':
            kernel = p['weights'].reshape(x.shape[-1], config['units'])
            y = x @ kernel
            if config['use_bias']:
                y = y + p['bias']
            return [activate(config['activation'], y)]
        if class_name == 'Conv2D':
            filters = config['filters']
            kh, kw = config['kernel_size']
            # stored (filters, kh, kw, in) -> Keras (kh, kw, in, filters)
            kernel = p['weights'].reshape(filters, kh, kw, x.shape[-1]).transpose(1, 2, 3, 0)
            y = _conv2d(x, kernel, config['strides'], config['dilation_rate'], config['padding'])
            if config['use_bias']:
                y = y + p['bias']
            return [activate(config['activation'], y)]
        if class_name == 'Conv1D':
            filters = config['filters']
            k = config['kernel_size'][0]
            # stored (filters, k, in) -> Keras (k, in, filters), run as a 2D convolution of height 1
            kernel = p['weights'].reshape(filters, k, x.shape[-1]).transpose(1, 2, 0)[np.newaxis]
            y = _conv2d(x[np.newaxis], kernel, [1, config['strides'][0]], [1, config['dilation_rate'][0]],
                        config['padding'])[0]
            if config['use_bias']:
                y = y + p['bias']
            return [activate(config['activation'], y)]
        if class_name == 'BatchNormalization':
            axis = _axis(config['axis'], x.ndim)
            shape = [1] * x.ndim
            shape[axis] = x.shape[axis]
            gamma = p['gamma'] if config['scale'] else np.ones(x.shape[axis])
            beta = p['beta'] if config['center'] else np.zeros(x.shape[axis])
            normalised = (x - p['moving_mean'].reshape(shape)) / np.sqrt(p['moving_variance'].reshape(shape)
                                                                          + config['epsilon'])
            return [normalised * gamma.reshape(shape) + beta.reshape(shape)]
        if class_name == 'GRU':
            return self._gru(config, p, args)
        if class_name == 'Concatenate':
            return [np.concatenate(args, axis=_axis(config['axis'], x.ndim))]
        if class_name == 'Reshape':
            return [x.reshape(config['target_shape'])]
        if class_name == 'Flatten':
            return [x.reshape(-1)]
        if class_name == 'Dropout':
            return [x]
        if class_name == 'Activation':
            return [activate(config['activation'], x)]
        if class_name == 'Cropping1D':
            start, end = config['cropping']
            return [x[start:x.shape[0] - end]]
        if class_name == 'UpSampling1D':
            return [np.repeat(x, config['size'], axis=0)]
        if class_name == 'TimeDistributed':
            inner = config['layer']
            inner_params = {k: v for k, v in p.items() if not k.startswith('td_')}
            return [np.stack([self._run(inner['class_name'], inner['config'], inner_params, [s])[0] for s in x])]
        raise ValueError('unsupported layer ' + class_name)

    @staticmethod
    def _gru(config, p, args):
        x = args[0]
        units = config['units']
        reset_after = config.get('reset_after', False)
        recurrent_activation = config.get('recurrent_activation', 'hard_sigmoid')
        kernel = p['weights'].reshape(x.shape[1], 3 * units)
        recurrent = p['recurrent_weights'].reshape(units, 3 * units)
        if config['use_bias']:
            bias = p['bias'].reshape(2 if reset_after else 1, 3 * units)
        else:
            bias = np.zeros((2 if reset_after else 1, 3 * units))
        input_bias = bias[0]
        recurrent_bias = bias[1] if reset_after else np.zeros(3 * units)

        # gate order in every kernel and bias: update z, reset r, candidate h
        w_z, w_r, w_h = kernel[:, :units], kernel[:, units:2 * units], kernel[:, 2 * units:]
        u_z, u_r, u_h = recurrent[:, :units], recurrent[:, units:2 * units], recurrent[:, 2 * units:]
        b_z, b_r, b_h = input_bias[:units], input_bias[units:2 * units], input_bias[2 * units:]
        c_z, c_r, c_h = recurrent_bias[:units], recurrent_bias[units:2 * units], recurrent_bias[2 * units:]

        h = np.asarray(args[1], dtype=np.float64) if len(args) > 1 else np.zeros(units)
        sequence = []
        for step in x:
            z = activate(recurrent_activation, step @ w_z + b_z + h @ u_z + c_z)
            r = activate(recurrent_activation, step @ w_r + b_r + h @ u_r + c_r)
            if reset_after:
                candidate = activate(config['activation'], step @ w_h + b_h + r * (h @ u_h + c_h))
            else:
                candidate = activate(config['activation'], step @ w_h + b_h + (r * h) @ u_h)
            h = z * h + (1.0 - z) * candidate
            sequence.append(h)

        first = np.stack(sequence) if config['return_sequences'] else h
        return [first, h] if config['return_state'] else [first]


def predict(model, inputs):
    """Outputs (float64) of a model given as JSON text or parsed dict, for inputs without batch dimension."""
    return ReferenceModel(model).predict(inputs)


