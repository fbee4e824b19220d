/*
 * Builds model text for a small functional network with four input layers. A Flatten layer feeds a
 * 128-unit "mask" Dense layer, and two Dense layers map 128- and 256-wide state inputs to outputs
 * of the same width. inputLayer, layer and dense assemble the layer records, and base64Floats
 * packs each weight and bias array. fakeModelJson joins the architecture and the parameters into
 * one dumped string. The spec chooses which input the Flatten reads, the mask weights and bias,
 * and whether each state layer adds one or outputs zeros.
 */
#include "support/FakeModels.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <vector>

namespace testing_support
{
namespace
{
using nlohmann::json;

json inputLayer (const std::string& name, std::vector<int> shape)
{
    // The leading null is the batch dimension, so the shape {3, 128} is written as [null, 3, 128].
    json batchShape = json::array ({ nullptr });
    for (int d : shape)
        batchShape.push_back (d);
    return { { "class_name", "InputLayer" },
             { "name", name },
             { "config", { { "name", name }, { "batch_input_shape", batchShape }, { "dtype", "float32" } } },
             { "inbound_nodes", json::array() } };
}

json layer (const std::string& className, const std::string& name, json config, const std::string& source)
{
    // The config's name is overwritten so that it always matches the layer's own name.
    config["name"] = name;
    return { { "class_name", className },
             { "name", name },
             { "config", config },
             { "inbound_nodes", json::array ({ json::array ({ json::array ({ source, 0, 0, json::object() }) }) }) } };
}

json dense (const std::string& name, int units, const std::string& source)
{
    return layer ("Dense", name, { { "units", units }, { "activation", "linear" }, { "use_bias", true } }, source);
}

/** Floats as the format stores them: base64 of little-endian float32 bytes (NaN survives, unlike JSON numbers). */
json base64Floats (const std::vector<float>& values)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes (values.size() * 4);
    // Copies each float's four bytes as they lie in memory.
    std::memcpy (bytes.data(), values.data(), bytes.size());
    std::string text;
    // Every three bytes become four characters, and missing trailing bytes count as 0 and are
    // written as '='. For example, 4 floats give 16 bytes, which form groups at i = 0, 3, …, 15.
    // The last group holds one byte, so the text is 24 characters ending in "==".
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const unsigned b0 = bytes[i];
        const unsigned b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const unsigned b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const unsigned triple = (b0 << 16) | (b1 << 8) | b2;
        text += alphabet[(triple >> 18) & 63];
        text += alphabet[(triple >> 12) & 63];
        text += i + 1 < bytes.size() ? alphabet[(triple >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[triple & 63] : '=';
    }
    // The encoded text is wrapped in a one-element array.
    return json::array ({ text });
}

// Returns a row-major size × size matrix. It has ones on the diagonal when identity is true and is
// all zeros otherwise.
std::vector<float> identityPlus (int size, bool identity)
{
    std::vector<float> weights ((size_t) (size * size), 0.0f);
    if (identity)
        for (int i = 0; i < size; ++i)
            weights[(size_t) (i * size + i)] = 1.0f;
    return weights;
}
} // namespace

std::string fakeModelJson (const FakeModelSpec& spec)
{
    const int frames = spec.historyFrames;
    // The Flatten reads input_6 (a single strength value) when the mask adds strength; otherwise
    // it reads the history input_5.
    json layers = json::array ({ inputLayer ("input_5", { frames, 128 }),
                                 inputLayer ("input_6", { 1, 1 }),
                                 inputLayer ("input_7", { 128 }),
                                 inputLayer ("input_8", { 256 }),
                                 layer ("Flatten", "flat", json::object ({ { "data_format", "channels_last" } }), spec.maskAddsStrength ? "input_6" : "input_5"),
                                 dense ("mask", 128, "flat"),
                                 dense ("state1", 128, "input_7"),
                                 dense ("state2", 256, "input_8") });

    // The mask's row count matches the Flatten width: 1 with strength, otherwise frames × 128 (3 ×
    // 128 = 384 rows, 49152 weights). With one all-ones row, each mask unit outputs strength +
    // maskValue. With zero weights, only the bias maskValue remains.
    const auto maskInputs = spec.maskAddsStrength ? 1 : frames * 128;
    // Identity weights with a bias of 1 make each state output its input plus 1. Zero weights with
    // a zero bias make every state output 0.
    const float stateBias = spec.statesCountRuns ? 1.0f : 0.0f;
    json params = {
        { "mask", { { "weights", base64Floats (std::vector<float> ((size_t) maskInputs * 128, spec.maskAddsStrength ? 1.0f : 0.0f)) },
                    { "bias", base64Floats (std::vector<float> (128, spec.maskValue)) } } },
        { "state1", { { "weights", base64Floats (identityPlus (128, spec.statesCountRuns)) }, { "bias", base64Floats (std::vector<float> (128, stateBias)) } } },
        { "state2", { { "weights", base64Floats (identityPlus (256, spec.statesCountRuns)) }, { "bias", base64Floats (std::vector<float> (256, stateBias)) } } },
    };

    json model = {
        { "architecture",
          { { "class_name", "Functional" },
            { "config",
              { { "name", "fake" },
                { "layers", layers },
                { "input_layers", json::array ({ json::array ({ "input_5", 0, 0 }), json::array ({ "input_6", 0, 0 }), json::array ({ "input_7", 0, 0 }), json::array ({ "input_8", 0, 0 }) }) },
                { "output_layers", json::array ({ json::array ({ "mask", 0, 0 }), json::array ({ "state1", 0, 0 }), json::array ({ "state2", 0, 0 }) }) } } } } },
        { "image_data_format", "channels_last" },
        { "input_shapes", json::array ({ json::array ({ frames, 128 }), json::array ({ 1, 1 }), json::array ({ 128 }), json::array ({ 256 }) }) },
        { "output_shapes", json::array ({ json::array ({ 128 }), json::array ({ 128 }), json::array ({ 256 }) }) },
        { "trainable_params", params },
    };
    return model.dump();
}

std::string constantMaskModelJson (float maskValue)
{
    // Only maskValue is set, so the defaults apply: 3 history frames, no strength term and zero
    // states.
    return fakeModelJson ({ maskValue });
}
} // namespace testing_support
