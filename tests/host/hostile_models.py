#!/usr/bin/env python3
"""Writes model texts that a slot would accept by their declared shapes, but whose inside attacks the
reader: sizes that overflow 32 bits, a network that takes seconds per run, thousands of stored tests,
long names with many inbound entries, and megabytes of empty objects under an ignored key.

    hostile_models.py <folder>

The texts are written as <folder>/<name>.json; the host test packs them into model files. The large
ones are made here rather than kept in the repository.
"""
import base64
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "fuzz"))
from make_corpus import input_layer, layer  # noqa: E402

SLOT_INPUTS = [("frames", [3, 128]), ("strength", [1, 1]), ("state1", [128]), ("state2", [256])]


def slot_model(mask_layers, mask_output, params=None, extra=None):
    """A model with the slot's inputs and outputs, whose mask comes out of mask_layers."""
    layers = [input_layer(n, s) for n, s in SLOT_INPUTS] + mask_layers + [
        layer("mask", "Activation", {"activation": "sigmoid"}, [mask_output]),
        layer("next1", "Activation", {"activation": "tanh"}, ["state1"]),
        layer("next2", "Activation", {"activation": "linear"}, ["state2"])]
    text = {
        "architecture": {"class_name": "Functional", "config": {
            "name": "m", "layers": layers,
            "input_layers": [[n, 0, 0] for n, _ in SLOT_INPUTS],
            "output_layers": [[n, 0, 0] for n in ("mask", "next1", "next2")]}},
        "image_data_format": "channels_last",
        "input_shapes": [s for _, s in SLOT_INPUTS], "output_shapes": [[128], [128], [256]],
        "trainable_params": params or {}}
    if extra:
        text.update(extra)
    return text


def reshape(name, shape, source):
    return layer(name, "Reshape", {"target_shape": shape}, [source])


def conv(name, cls, filters, kernel, strides, dilation, padding, source):
    return layer(name, cls, {"filters": filters, "kernel_size": kernel, "strides": strides, "dilation_rate": dilation,
                             "padding": padding, "activation": "linear", "use_bias": False,
                             "data_format": "channels_last"}, [source])


def zeros(count):
    return base64.b64encode(b"\0" * 4 * count).decode()


def conv2d_patch_wraps():
    return slot_model([reshape("r", [3, 128, 1], "frames"),
                       conv("c", "Conv2D", 1, [65536, 65536], [1, 1], [1, 1], "same", "r"),
                       reshape("back", [3, 128], "c"),
                       layer("crop", "Cropping1D", {"cropping": [1, 1]}, ["back"]),
                       reshape("flat", [128], "crop")], "flat", {"c": {"weights": []}})


def conv1d_window_wraps():
    return slot_model([conv("c", "Conv1D", 128, [65536], [65536], [65536], "same", "frames"),
                       reshape("flat", [128], "c")], "flat", {"c": {"weights": []}})


def concatenate_axis_wraps():
    up = layer("up", "UpSampling1D", {"size": 4096}, ["column"])
    cat = layer("cat", "Concatenate", {"axis": 1}, ["up"] * 4097)
    return slot_model([reshape("column", [256, 1], "state2"), up, cat,
                       layer("crop", "Cropping1D", {"cropping": [(1 << 20) - 128, 0]}, ["cat"]),
                       reshape("flat", [128], "crop")], "flat")


def cropping_wraps():
    return slot_model([reshape("column", [384, 1], "frames"),
                       layer("crop1", "Cropping1D", {"cropping": [129, 129]}, ["column"]),
                       layer("crop2", "Cropping1D", {"cropping": [2147483647, 2147483647]}, ["crop1"]),
                       reshape("flat", [128], "crop2")], "flat")


def slow_upsampled_convolution():
    """About 15 G multiply-adds per run in 5.6 MB of text."""
    length = 3 * 5000 - 64 + 1
    return slot_model([layer("up", "UpSampling1D", {"size": 5000}, ["frames"]),
                       conv("c", "Conv1D", 128, [64], [1], [1], "valid", "up"),
                       layer("crop", "Cropping1D", {"cropping": [length - 1, 0]}, ["c"]),
                       reshape("flat", [128], "crop")], "flat", {"c": {"weights": zeros(64 * 128 * 128)}})


def many_stored_tests():
    """A network of moderate cost with 2000 stored tests, each a full run at load."""
    dense = [layer("flat_in", "Flatten", {}, ["frames"]),
             layer("d1", "Dense", {"units": 1024, "activation": "linear", "use_bias": False}, ["flat_in"]),
             layer("d2", "Dense", {"units": 128, "activation": "linear", "use_bias": False}, ["d1"])]
    params = {"d1": {"weights": zeros(384 * 1024)}, "d2": {"weights": zeros(1024 * 128)}}
    test = {"inputs": [{"shape": s, "values": zeros(n)} for s, n in (([3, 128], 384), ([1, 1], 1), ([128], 128), ([256], 256))],
            "outputs": [{"shape": [128], "values": [0.5] * 128}, {"shape": [128], "values": zeros(128)},
                        {"shape": [256], "values": zeros(256)}]}
    return slot_model(dense, "d2", params, {"tests": [test] * 2000})


def long_name_many_inbound(name_bytes, entries):
    """The reader once copied a layer's name into a message for each of its inbound entries."""
    name = "n" * name_bytes
    cat = {"class_name": "Concatenate", "name": name, "config": {"axis": 1, "name": name},
           "inbound_nodes": [[["column", 0, 0, {}]] * entries]}
    return slot_model([reshape("column", [128, 1], "state1"), cat, reshape("flat", [128], name)], "flat")


def ignored_empty_objects(megabytes):
    return slot_model([], "state1", extra={"notes": [{}] * (megabytes * 1024 * 1024 // 3)})


CASES = {
    "conv2d-patch-wraps": conv2d_patch_wraps,
    "conv1d-window-wraps": conv1d_window_wraps,
    "concatenate-axis-wraps": concatenate_axis_wraps,
    "cropping-wraps": cropping_wraps,
    "slow-upsampled-convolution": slow_upsampled_convolution,
    "many-stored-tests": many_stored_tests,
    "long-name-many-inbound": lambda: long_name_many_inbound(4 << 20, 4000),
    "ignored-empty-objects": lambda: ignored_empty_objects(63),
    "ignored-empty-objects-below-the-size-cap": lambda: ignored_empty_objects(30),
}

if __name__ == "__main__":
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for case, make in CASES.items():
        with open(os.path.join(folder, case + ".json"), "w") as f:
            json.dump(make(), f, separators=(",", ":"))
