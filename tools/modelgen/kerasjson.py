"""Writing and reading the Keras-derived JSON model format that the plug-in's inference library runs.

The format is the one the frugally-deep converter writes for Keras 2 models:

* top-level keys "architecture" (the Keras functional-model config), "image_data_format"
  ("channels_last"), "input_shapes" and "output_shapes" (without the batch dimension),
  "trainable_params", optionally "tests", and "hash";
* every parameter array is a list of strings: one base64 text of the little-endian float32 bytes,
  cut into pieces of 1,024 characters (a plain list of numbers is read as well);
* a test tensor is {"shape": [...], "values": <float array>}.

Only numpy and the standard library are used.
"""

import base64
import hashlib
import json

import numpy as np

FLOAT_PIECE_CHARS = 1024


def encode_floats(values):
    """Stored form of a float array: base64 of little-endian float32 bytes in 1,024-character pieces."""
    data = np.ascontiguousarray(np.asarray(values, dtype='<f4').ravel()).tobytes()
    text = base64.b64encode(data).decode('ascii')
    return [text[i:i + FLOAT_PIECE_CHARS] for i in range(0, len(text), FLOAT_PIECE_CHARS)]


def decode_floats(value):
    """Float32 array from a stored float array (base64 pieces or plain numbers)."""
    if len(value) > 0 and isinstance(value[0], str):
        data = base64.b64decode(''.join(value), validate=True)
        if len(data) % 4 != 0:
            raise ValueError('float array is not a whole number of float32 values')
        return np.frombuffer(data, dtype='<f4').astype(np.float32)
    return np.asarray(value, dtype=np.float32)


def tensor_json(array):
    """A test tensor: its shape (no batch dimension) and its values."""
    array = np.asarray(array, dtype=np.float32)
    return {'shape': list(array.shape), 'values': encode_floats(array)}


def tensor_from_json(tensor):
    return decode_floats(tensor['values']).reshape(tensor['shape'])


def _initializer(class_name, **config):
    return {'class_name': class_name, 'config': config}


def _weight_settings():
    # Keys Keras writes next to the ones that matter; the reader must pass over them.
    return {
        'kernel_initializer': _initializer('GlorotUniform', seed=None),
        'bias_initializer': _initializer('Zeros'),
        'kernel_regularizer': None,
        'bias_regularizer': None,
        'activity_regularizer': None,
        'kernel_constraint': None,
        'bias_constraint': None,
    }


def _inbound(refs):
    """[[[source, 0, tensor_index, {}], ...]] from names or (name, tensor_index) pairs."""
    refs = [ref for ref in refs if ref is not None]
    if not refs:
        return []
    nodes = []
    for ref in refs:
        name, index = (ref, 0) if isinstance(ref, str) else ref
        nodes.append([name, 0, index, {}])
    return [nodes]


def layer(class_name, name, config, inbound):
    """One layer entry of the architecture, Keras 2 style."""
    full = {'name': name, 'trainable': True, 'dtype': 'float32'}
    full.update(config)
    return {'class_name': class_name, 'config': full, 'name': name, 'inbound_nodes': _inbound(inbound)}


def input_layer(name, shape):
    return {
        'class_name': 'InputLayer',
        'config': {'batch_input_shape': [None] + list(shape), 'dtype': 'float32', 'sparse': False,
                   'ragged': False, 'name': name},
        'name': name,
        'inbound_nodes': [],
    }


def dense(name, inbound, units, activation='linear', use_bias=True):
    config = {'units': units, 'activation': activation, 'use_bias': use_bias}
    config.update(_weight_settings())
    return layer('Dense', name, config, [inbound])


def conv2d(name, inbound, filters, kernel_size, strides=(1, 1), padding='valid', dilation_rate=(1, 1),
           activation='linear', use_bias=True):
    config = {'filters': filters, 'kernel_size': list(kernel_size), 'strides': list(strides), 'padding': padding,
              'data_format': 'channels_last', 'dilation_rate': list(dilation_rate), 'groups': 1,
              'activation': activation, 'use_bias': use_bias}
    config.update(_weight_settings())
    return layer('Conv2D', name, config, [inbound])


def conv1d(name, inbound, filters, kernel_size, strides=1, padding='valid', dilation_rate=1,
           activation='linear', use_bias=True):
    config = {'filters': filters, 'kernel_size': [kernel_size], 'strides': [strides], 'padding': padding,
              'data_format': 'channels_last', 'dilation_rate': [dilation_rate], 'groups': 1,
              'activation': activation, 'use_bias': use_bias}
    config.update(_weight_settings())
    return layer('Conv1D', name, config, [inbound])


def batch_normalization(name, inbound, axis, epsilon=0.001, center=True, scale=True):
    config = {'axis': axis, 'momentum': 0.99, 'epsilon': epsilon, 'center': center, 'scale': scale,
              'beta_initializer': _initializer('Zeros'), 'gamma_initializer': _initializer('Ones'),
              'moving_mean_initializer': _initializer('Zeros'),
              'moving_variance_initializer': _initializer('Ones'),
              'beta_regularizer': None, 'gamma_regularizer': None, 'beta_constraint': None,
              'gamma_constraint': None}
    return layer('BatchNormalization', name, config, [inbound])


def gru(name, inbound, units, activation='tanh', recurrent_activation='sigmoid', use_bias=True,
        return_sequences=False, return_state=False, reset_after=True, stateful=False, explicit_defaults=True):
    """GRU; inbound is the sequence, or [sequence, initial_state]."""
    config = {'return_sequences': return_sequences, 'return_state': return_state, 'go_backwards': False,
              'stateful': stateful, 'unroll': False, 'time_major': False, 'units': units,
              'activation': activation, 'use_bias': use_bias,
              'kernel_initializer': _initializer('GlorotUniform', seed=None),
              'recurrent_initializer': _initializer('Orthogonal', gain=1.0, seed=None),
              'bias_initializer': _initializer('Zeros'), 'kernel_regularizer': None,
              'recurrent_regularizer': None, 'bias_regularizer': None, 'activity_regularizer': None,
              'kernel_constraint': None, 'recurrent_constraint': None, 'bias_constraint': None,
              'dropout': 0.0, 'recurrent_dropout': 0.0, 'implementation': 2}
    if explicit_defaults:
        config['recurrent_activation'] = recurrent_activation
        config['reset_after'] = reset_after
    refs = inbound if isinstance(inbound, list) else [inbound]
    return layer('GRU', name, config, refs)


def reshape(name, inbound, target_shape):
    return layer('Reshape', name, {'target_shape': list(target_shape)}, [inbound])


def flatten(name, inbound):
    return layer('Flatten', name, {'data_format': 'channels_last'}, [inbound])


def concatenate(name, inbound, axis=-1):
    return layer('Concatenate', name, {'axis': axis}, inbound)


def up_sampling1d(name, inbound, size):
    return layer('UpSampling1D', name, {'size': size}, [inbound])


def cropping1d(name, inbound, cropping):
    return layer('Cropping1D', name, {'cropping': list(cropping)}, [inbound])


def activation(name, inbound, function):
    return layer('Activation', name, {'activation': function}, [inbound])


def dropout(name, inbound, rate=0.5):
    return layer('Dropout', name, {'rate': rate, 'noise_shape': None, 'seed': None}, [inbound])


def time_distributed(name, inbound, inner):
    """TimeDistributed around an inner layer entry (as built by the functions above)."""
    inner_entry = {'class_name': inner['class_name'], 'config': inner['config']}
    return layer('TimeDistributed', name, {'layer': inner_entry}, [inbound])


def model_hash(layers, params):
    """sha256 over every layer's stored parameter bytes (parameters by name) and its name, in layer order."""
    digest = hashlib.sha256()
    for entry in layers:
        name = entry['name']
        for key in sorted(params.get(name, {})):
            digest.update(np.asarray(params[name][key], dtype='<f4').tobytes())
        digest.update(name.encode('ascii'))
    return digest.hexdigest()


def model_json(name, layers, inputs, outputs, params, input_shapes, output_shapes, tests=None):
    """The whole model as a dict with the format's key order.

    inputs: names of the input layers; outputs: names or (name, tensor_index) pairs;
    params: {layer: {parameter: float array in stored layout}}; tests: [{'inputs': [...], 'outputs': [...]}]
    with numpy arrays.
    """
    architecture = {
        'class_name': 'Functional',
        'config': {
            'name': name,
            'layers': layers,
            'input_layers': [[n, 0, 0] for n in inputs],
            'output_layers': [[o, 0, 0] if isinstance(o, str) else [o[0], 0, o[1]] for o in outputs],
        },
        'keras_version': '2.11.0',
        'backend': 'tensorflow',
    }
    model = {
        'architecture': architecture,
        'image_data_format': 'channels_last',
        'input_shapes': [list(s) for s in input_shapes],
        'output_shapes': [list(s) for s in output_shapes],
        'trainable_params': {layer_name: {key: encode_floats(values) for key, values in layer_params.items()}
                             for layer_name, layer_params in params.items()},
    }
    if tests:
        model['tests'] = [{'inputs': [tensor_json(x) for x in t['inputs']],
                           'outputs': [tensor_json(y) for y in t['outputs']]} for t in tests]
    model['hash'] = model_hash(layers, params)
    return model


def dumps(model):
    """Compact JSON text, as the converter writes it."""
    return json.dumps(model, separators=(',', ':'), allow_nan=False)
