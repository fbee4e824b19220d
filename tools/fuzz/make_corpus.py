#!/usr/bin/env python3
"""Writes the hand-made fuzz corpus (seeds and known hostile inputs) into tests/fuzz/corpus.

Inputs found by the fuzzers are added to the same folders as they are (tools/fuzz.sh keeps them
apart until someone copies a reproducer over). Model files need the model key, so those are
packed by the build's quelora_pack_model: pass its path to write them too.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fuzz", "corpus")

PARAMETERS = [
    ("stat_sensitivity", "50.0"), ("instat_sensitivity", "50.0"), ("stat_max_red", "0.0"), ("instat_max_red", "12.0"),
    ("low_mid_freq", "400.0"), ("mid_high_freq", "3000.0"), ("makeup_gain", "0.0"), ("spectral_mode", "0.0"),
    ("expert_mode", "0.0"), ("bypass", "0.0"),
] + [(f"{p}_{band}", v) for band in ("low", "mid", "high")
     for p, v in (("stat_sensitivity", "50.0"), ("instat_sensitivity", "50.0"), ("stat_max_red", "0.0"), ("instat_max_red", "12.0"))] + [
    ("link_channels", "1.0"), ("only_noise", "0.0")]


def write(folder, name, data):
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(root, folder, name), "wb") as f:
        f.write(data)


def blob(text, length=None):
    if isinstance(text, str):
        text = text.encode("utf-8")
    return b"VC2!" + struct.pack("<i", len(text) if length is None else length) + text + b"\0"


def state(params=PARAMETERS, model="BASE_MODEL", extra=""):
    body = "".join(f'<PARAM id="{i}" value="{v}"/>' for i, v in params)
    return f'<?xml version="1.0" encoding="UTF-8"?> <Quelora current_model="{model}">{body}{extra}</Quelora>'


def state_blobs():
    write("state_blob", "seed-default", blob(state()))
    write("state_blob", "seed-changed-values", blob(state([(i, "7.5") for i, _ in PARAMETERS])))
    write("state_blob", "seed-lower-case-root", blob(state().replace("Quelora", "quelora")))
    write("state_blob", "seed-missing-model-file", blob(state(model="/nonexistent/folder/voice.mrvz2")))
    # Reported: invalid UTF-8 read past the end of the text; deep nesting overflowed the stack.
    write("state_blob", "crash-invalid-utf8", bytes.fromhex("56433221 0a000000 3c5175656c6f7261 fb00".replace(" ", "")))
    write("state_blob", "crash-nesting-100000", blob("<Quelora>" + "<a>" * 100000))
    # Variations of the same kinds.
    write("state_blob", "utf8-overlong", blob(b'<Quelora current_model="\xc0\xaf"/>'))
    write("state_blob", "utf8-surrogate", blob(b'<Quelora current_model="\xed\xa0\x80"/>'))
    write("state_blob", "utf8-truncated-at-end", blob(b'<Quelora current_model="x"/>\xe2\x82'))
    write("state_blob", "utf8-above-max", blob(b'<Quelora current_model="\xf4\x90\x80\x80"/>'))
    write("state_blob", "nesting-in-attribute-quotes", blob("<Quelora>" + '<a x="</a>">' * 5000))
    write("state_blob", "nesting-self-closing-in-quotes", blob("<Quelora>" + "<a x='/>'>" * 5000))
    write("state_blob", "nesting-under-param", blob(state(extra='<PARAM id="x"><a><a><a/></a></a></PARAM>')))
    write("state_blob", "text-element", blob(state(extra="some text")))
    write("state_blob", "pi-then-text-in-element", blob(state(extra="<?pi?>x")))
    write("state_blob", "cdata-element", blob(state(extra="<![CDATA[x]]>")))
    write("state_blob", "base64-empty-name", blob(state(extra='<PARAM id="x" base64:="QUJD"/>')))
    write("state_blob", "base64-value", blob('<Quelora><PARAM id="bypass" base64:value="QUJD"/></Quelora>'))
    write("state_blob", "tag-starts-with-digit", blob("<Quelora><1/></Quelora>"))
    write("state_blob", "attribute-starts-with-dash", blob('<Quelora -x="1"/>'))
    write("state_blob", "latin1-declaration", blob('<?xml version="1.0" encoding="ISO-8859-1"?><Quelora/>'))
    write("state_blob", "reference-above-unicode", blob('<Quelora current_model="&#x110000;"/>'))
    write("state_blob", "reference-surrogate", blob('<Quelora current_model="&#55296;"/>'))
    write("state_blob", "reference-zero", blob('<Quelora current_model="a&#0;b"/>'))
    write("state_blob", "reference-long", blob('<Quelora current_model="&#99999999999999;"/>'))
    write("state_blob", "entity-unknown", blob('<Quelora current_model="&model;"/>'))
    laughs = '<!DOCTYPE Quelora [<!ENTITY a "aaaaaaaaaa">' + "".join(
        f'<!ENTITY {chr(98 + i)} "' + f"&{chr(97 + i)};" * 10 + '">' for i in range(8)) + "]>"
    write("state_blob", "entity-expansion", blob(laughs + '<Quelora current_model="&i;"/>'))
    write("state_blob", "values-not-finite", blob(state([(i, v) for (i, _), v in zip(PARAMETERS, ["nan", "inf", "-inf", "1e999"] * 6)])))
    write("state_blob", "values-out-of-range", blob(state([(i, v) for (i, _), v in zip(PARAMETERS, ["-1e30", "1e30", "12345", "-7"] * 6)])))
    write("state_blob", "length-negative", blob(state(), length=-5))
    write("state_blob", "length-beyond-blob", blob(state(), length=1 << 30))
    write("state_blob", "length-cuts-a-character", blob('<Quelora current_model="\u00e9"/>'.encode()[:25] + b"\xc3", length=26))
    write("state_blob", "too-short", b"VC2!\x01\x00\x00")
    write("state_blob", "not-a-state", b"\x00" * 64)
    write("state_blob", "many-attributes", blob("<Quelora " + " ".join(f'a{i}="{i}"' for i in range(3000)) + "/>"))
    write("state_blob", "many-elements", blob("<Quelora>" + '<PARAM id="x"/>' * 5000 + "</Quelora>"))


def layer(name, cls, config, inputs):
    config = dict(config, name=name)
    inbound = [[[[i, 0, 0, {}] for i in inputs]]] if inputs else []
    return {"class_name": cls, "name": name, "config": config, "inbound_nodes": inbound[0] if inbound else []}


def input_layer(name, shape):
    return layer(name, "InputLayer", {"batch_input_shape": [None] + shape, "dtype": "float32"}, [])


def model(layers, inputs, outputs, input_shapes, output_shapes, params=None):
    return json.dumps({
        "architecture": {"class_name": "Functional", "config": {
            "name": "m", "layers": layers,
            "input_layers": [[n, 0, 0] for n in inputs], "output_layers": [[n, 0, 0] for n in outputs]}},
        "image_data_format": "channels_last", "input_shapes": input_shapes, "output_shapes": output_shapes,
        "trainable_params": params or {}}, separators=(",", ":"))


def slot_model():
    """Takes and gives what a model slot needs; the outputs pass the last three inputs through."""
    layers = [input_layer("frames", [3, 128]), input_layer("strength", [1, 1]), input_layer("state1", [128]),
              input_layer("state2", [256]),
              layer("mask", "Activation", {"activation": "sigmoid"}, ["state1"]),
              layer("next1", "Activation", {"activation": "tanh"}, ["state1"]),
              layer("next2", "Activation", {"activation": "linear"}, ["state2"])]
    return model(layers, ["frames", "strength", "state1", "state2"], ["mask", "next1", "next2"],
                 [[3, 128], [1, 1], [128], [256]], [[128], [128], [256]])


def upsampling_model(activations):
    """Reported: a short text planning gigabytes, one 256 MB tensor per layer."""
    layers = [input_layer("in", [1, 1]), layer("up", "UpSampling1D", {"size": 1 << 26}, ["in"])]
    previous = "up"
    for i in range(activations):
        layers.append(layer(f"a{i}", "Activation", {"activation": "relu"}, [previous]))
        previous = f"a{i}"
    return model(layers, ["in"], [previous], [[1, 1]], [[1 << 26, 1]])


SLOT_INPUTS = [("frames", [3, 128]), ("strength", [1, 1]), ("state1", [128]), ("state2", [256])]


def slot_with(chain, last, params=None, tests=None):
    """A text with the slot's inputs and outputs whose mask comes out of the given layers.

    Where the chain does not end in [128] the text is refused once every layer is built, which
    is as far as the fuzzers need to reach the shape arithmetic of each kind."""
    layers = [input_layer(n, s) for n, s in SLOT_INPUTS] + chain + [
        layer("next1", "Activation", {"activation": "tanh"}, ["state1"]),
        layer("next2", "Activation", {"activation": "linear"}, ["state2"])]
    text = json.loads(model(layers, [n for n, _ in SLOT_INPUTS], [last, "next1", "next2"],
                            [s for _, s in SLOT_INPUTS], [[128], [128], [256]], params))
    if tests is not None:
        text["tests"] = tests
    return json.dumps(text, separators=(",", ":"))


def to_mask(name):
    """Layers that bring a [3, 128, 1] tensor back to the slot's [128] mask."""
    return [layer(name + "_rows", "Reshape", {"target_shape": [3, 128]}, [name]),
            layer(name + "_crop", "Cropping1D", {"cropping": [1, 1]}, [name + "_rows"]),
            layer(name + "_mask", "Reshape", {"target_shape": [128]}, [name + "_crop"])], name + "_mask"


BOUNDARY_INTEGERS = [("0", 0), ("1", 1), ("minus1", -1), ("2e15", 1 << 15), ("2e16", 1 << 16), ("2e31-1", (1 << 31) - 1),
                     ("2e31", 1 << 31), ("2e32", 1 << 32), ("2e63-1", (1 << 63) - 1), ("minus2e63", -(1 << 63)),
                     ("2e64", 1 << 64), ("float-2e32", 4294967296.0), ("float-huge", 1e300)]


def conv_config(rank, **override):
    config = {"filters": 1, "kernel_size": [1] * rank, "strides": [1] * rank, "dilation_rate": [1] * rank, "padding": "same",
              "activation": "linear", "use_bias": False}
    config.update(override)
    return config


def boundary_models():
    """One text per layer kind, integer key and boundary value, with stored weights left empty:
    sizes that wrap to zero then match them."""
    reshape = layer("cube", "Reshape", {"target_shape": [3, 128, 1]}, ["frames"])
    kinds = {
        "dense": lambda v: ([layer("x", "Dense", {"units": v, "activation": "linear", "use_bias": False}, ["frames"])], {"x": {"weights": []}}),
        "gru": lambda v: ([layer("x", "GRU", {"units": v, "activation": "tanh", "use_bias": False, "stateful": False,
                                             "return_sequences": False, "return_state": False}, ["frames"])],
                          {"x": {"weights": [], "recurrent_weights": []}}),
        "batch-norm-axis": lambda v: ([layer("x", "BatchNormalization", {"axis": v, "epsilon": 0.001, "center": False, "scale": False},
                                             ["frames"])], {"x": {"moving_mean": [], "moving_variance": []}}),
        "concatenate-axis": lambda v: ([layer("x", "Concatenate", {"axis": v}, ["frames", "frames"])], None),
        "cropping": lambda v: ([layer("x", "Cropping1D", {"cropping": [v, v]}, ["frames"])], None),
        "cropping-one-side": lambda v: ([layer("x", "Cropping1D", {"cropping": [1, v]}, ["frames"])], None),
        "upsampling": lambda v: ([layer("x", "UpSampling1D", {"size": v}, ["frames"])], None),
        "reshape": lambda v: ([layer("x", "Reshape", {"target_shape": [v, -1]}, ["frames"])], None),
        "time-distributed-dense": lambda v: ([layer("x", "TimeDistributed", {"layer": {"class_name": "Dense", "config": {
            "units": v, "activation": "linear", "use_bias": False}}}, ["frames"])], {"x": {"weights": [], "td_input_len": [2], "td_output_len": [2]}}),
        "input-axis": lambda v: ([layer("x", "Activation", {"activation": "relu"}, ["frames"])], None),
    }
    for key in ("filters", "kernel_size", "strides", "dilation_rate"):
        kinds["conv1d-" + key] = (lambda k: lambda v: ([layer("x", "Conv1D", conv_config(1, **{k: v if k == "filters" else [v]}), ["frames"])],
                                                        {"x": {"weights": []}}))(key)
        kinds["conv2d-" + key] = (lambda k: lambda v: ([reshape, layer("x", "Conv2D", conv_config(2, **{k: v if k == "filters" else [v, v]}), ["cube"])],
                                                        {"x": {"weights": []}}))(key)
    for kind, make in kinds.items():
        for label, value in BOUNDARY_INTEGERS:
            chain, params = make(value)
            text = slot_with(chain, "x", params)
            if kind == "input-axis":
                text = text.replace('"batch_input_shape":[null,3,128]', '"batch_input_shape":[null,%s,128]' % json.dumps(value), 1)
            write("model_text", f"int-{kind}-{label}", text)


def reported_models():
    """Texts that once wrote out of bounds or ran for too long, made small."""
    # A 32-bit patch size wrapped to zero: no scratch area, and the warm-up wrote past it.
    cube = layer("cube", "Reshape", {"target_shape": [3, 128, 1]}, ["frames"])
    conv = layer("conv", "Conv2D", conv_config(2, kernel_size=[65536, 65536]), ["cube"])
    tail, mask = to_mask("conv")
    write("model_text", "crash-conv2d-patch-wraps", slot_with([cube, conv] + tail, mask, {"conv": {"weights": []}}))
    # kernel x dilation beyond int.
    column = layer("column", "Reshape", {"target_shape": [384, 1]}, ["frames"])
    conv = layer("conv", "Conv1D", conv_config(1, kernel_size=[32769], strides=[65536], dilation_rate=[65536], padding="valid"), ["column"])
    write("model_text", "crash-conv1d-span-wraps", slot_with([column, conv], "conv", {"conv": {"weights": [0] * 32769}}))
    causal = layer("conv", "Conv1D", conv_config(1, kernel_size=[32769], dilation_rate=[65536], padding="causal"), ["column"])
    write("model_text", "crash-conv1d-causal-padding-wraps", slot_with([column, causal], "conv", {"conv": {"weights": [0] * 32769}}))
    # 4097 inputs of 2^20 rows: the axis sum wrapped to 2^20.
    rows = layer("rows", "UpSampling1D", {"size": 2731}, ["column"])
    write("model_text", "crash-concatenate-4097", slot_with([column, rows, layer("joined", "Concatenate", {"axis": 1}, ["rows"] * 4097)], "joined"))
    write("model_text", "crash-cropping-int-max", slot_with([layer("crop", "Cropping1D", {"cropping": [2147483647, 2147483647]}, ["frames"])], "crop"))
    # A long sequence through a convolution: seconds per run (the report's was x5000 then a kernel of 64).
    up = layer("up", "UpSampling1D", {"size": 5000}, ["frames"])
    conv = layer("conv", "Conv1D", conv_config(1, filters=128, padding="valid"), ["up"])
    write("model_text", "slow-upsampled-conv1d", slot_with([up, conv], "conv", {"conv": {"weights": [0] * (128 * 128)}}))
    # More stored tests than are run at load (the report's 2000 ran for over an hour).
    test = {"inputs": [{"values": [0] * 384}, {"values": [0]}, {"values": [0] * 128}, {"values": [0] * 256}],
            "outputs": [{"values": [0.5] * 128}, {"values": [0] * 128}, {"values": [0] * 256}]}
    mask = layer("mask", "Activation", {"activation": "sigmoid"}, ["state1"])
    write("model_text", "slow-stored-tests", slot_with([mask], "mask", tests=[test] * 33))
    # A long name copied into a message per inbound entry (the report's: 30 MB x 2,000,000).
    name = "n" * 4096
    write("model_text", "slow-long-name-many-inputs", slot_with([layer(name, "Concatenate", {"axis": -1}, ["state1"] * 4000)], name))
    # Empty objects under a key the reader ignores take thirty times their text once parsed.
    text = json.loads(slot_model())
    text["notes"] = [{}] * 10000
    write("model_text", "memory-empty-objects", json.dumps(text, separators=(",", ":")))


def model_texts():
    write("model_text", "seed-slot-model", slot_model())
    fixtures = os.path.join(os.path.dirname(root), "..", "inference", "fixtures")
    for name in ("activations", "dense", "gru", "conv1d", "batch_norm", "reshaping", "graph"):
        with open(os.path.join(fixtures, name + ".json"), "rb") as f:
            write("model_text", "seed-" + name, f.read())
    write("model_text", "crash-upsampling-1.2gb", upsampling_model(3))
    write("model_text", "crash-upsampling-2.4gb", upsampling_model(8))
    write("model_text", "crash-upsampling-11gb", upsampling_model(42))
    # Variations: memory planned by other layers; texts that do not even fit the slot.
    layers = [input_layer("in", [1 << 20, 4])] + [layer(f"c{i}", "Concatenate", {"axis": -1}, ["in", "in"]) for i in range(6)]
    write("model_text", "memory-concatenate", model(layers, ["in"], ["c5"], [[1 << 20, 4]], [[1 << 20, 8]]))
    write("model_text", "memory-batch-norm-defaults", model(
        [input_layer("in", [1, 1 << 24]), layer("bn", "BatchNormalization", {"axis": -1, "epsilon": 0.001, "center": False, "scale": False}, ["in"])],
        ["in"], ["bn"], [[1, 1 << 24]], [[1, 1 << 24]], {"bn": {"moving_mean": [], "moving_variance": []}}))
    write("model_text", "misfit-shapes", model([input_layer("in", [4])], ["in"], ["in"], [[4]], [[4]]))
    write("model_text", "json-nesting", "[" * 100000)
    write("model_text", "invalid-utf8-in-string", b'{"architecture":"\xfb"}')
    write("model_text", "empty", b"")
    boundary_models()
    reported_models()


def model_files(pack_tool):
    with tempfile.TemporaryDirectory() as tmp:
        for name, text in (("seed-slot-model", slot_model()), ("crash-upsampling-2.4gb-packed", upsampling_model(8))):
            source = os.path.join(tmp, name + ".json")
            target = os.path.join(tmp, name + ".mrvz2")
            with open(source, "w") as f:
                f.write(text)
            subprocess.run([pack_tool, source, target], check=True, stdout=subprocess.DEVNULL)
            with open(target, "rb") as f:
                write("model_file", name, f.read())


def unpacked_model_files():
    write("model_file", "empty", b"")
    write("model_file", "one-block", b"\x01" * 8)
    write("model_file", "not-whole-blocks", b"\x02" * 13)
    write("model_file", "plain-text", slot_model())


def model_lists():
    write("model_list", "seed-list", '<?xml version="1.0" encoding="UTF-8"?>\n<Response>'
          '<url name="voice">https://models.invalid/voice.mrvz2</url>'
          '<url name="studio">https://models.invalid/studio.mrvz2</url></Response>')
    write("model_list", "seed-unsafe-names", '<Response><url name="../up">https://h.invalid/a</url><url name="~x">x</url>'
          '<url name="a&#47;b">https://h.invalid/b</url><url name="ok">file:///etc/passwd</url></Response>')
    # Reported: three bytes that made JUCE's XML reader read past the end.
    write("model_list", "crash-invalid-utf8", bytes.fromhex("3c73fb"))
    write("model_list", "nesting-100000", "<Response>" + "<a>" * 20000)
    write("model_list", "nesting-in-quotes", "<Response>" + '<a x="</a>">' * 3000)
    write("model_list", "doctype-entities", '<!DOCTYPE Response [<!ENTITY a "<url name=\'x\'>y</url>">]><Response>&a;</Response>')
    write("model_list", "unknown-entity", '<Response><url name="&a;">x</url></Response>')
    write("model_list", "reference-above-unicode", '<Response><url name="&#x7FFFFFFF;">x</url></Response>')
    write("model_list", "tag-starts-with-digit", "<Response><9/></Response>")
    write("model_list", "latin1-declaration", '<?xml version="1.0" encoding="latin1"?><Response/>')
    write("model_list", "lt-in-attribute", '<Response><url name="<x>">y</url></Response>')
    write("model_list", "unterminated-comment", "<Response><!-- ")
    write("model_list", "unterminated-cdata", "<Response><![CDATA[ x")
    write("model_list", "utf8-cut-in-tag", b"<Response><url name=\"\xe2\x82")
    # Found by the fuzzer: JUCE's reader loops for ever on a processing instruction followed by text.
    write("model_list", "pi-then-text-in-element", "<Response><url name='a'>x<?pi?>y</url></Response>")
    write("model_list", "zero-byte-inside", b"<Response><url name=\"a\0b\">x</url></Response>")


if __name__ == "__main__":
    state_blobs()
    model_texts()
    model_lists()
    unpacked_model_files()
    if len(sys.argv) > 1:
        model_files(sys.argv[1])
