/*
 * Feeds the loader models that are broken in one known way each, and requires a `ModelError` whose
 * message contains given fragments. Most cases parse a layer fixture, change it through a `damage`
 * callback and serialise it again; the rest supply their whole text directly. Further tests show
 * that verification and tolerance decide whether stored tests can reject a model. A seeded fuzz
 * test corrupts a fixture at random places and requires every result to be refused or to load and
 * run.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using quelora::inference::LoadOptions;
using quelora::inference::Model;
using quelora::inference::ModelError;
using Json = nlohmann::json;
using namespace quelora::testing;

namespace
{
// Searches the functional model's layer list by name. A name the fixture lacks throws
// `std::runtime_error` outside the test's catch blocks, so that case fails outright instead of
// silently changing nothing.
Json& layerNamed (Json& model, const std::string& name)
{
    for (auto& layer : model["architecture"]["config"]["layers"])
        if (layer["name"] == name)
            return layer;
    throw std::runtime_error ("no layer " + name);
}

Json& configOf (Json& model, const std::string& name) { return layerNamed (model, name)["config"]; }

// One row of the error table: `description` becomes the gtest name, and a row supplies either a
// fixture with a `damage` callback or a complete `text`.
struct BadModel
{
    const char* description;
    const char* fixture;                 // model the fault is put into; null: the text is used as it is
    std::function<void (Json&)> damage;  // fault put into the parsed fixture
    std::string text;                    // the whole text, when there is no fixture
    std::vector<std::string> expected;   // fragments the error message must hold
};

// The table is built once on its first call and then shared by test registration and by every test
// run. Indexes into it are the test parameters, so the order of the rows only changes test
// numbering. Descriptions must stay distinct once non-alphanumerics become underscores, because
// gtest rejects duplicate test names.
const std::vector<BadModel>& badModels()
{
    // With `reset_after`, a GRU stores two bias rows of three gates each, so 30 values mean 5
    // units. Turning `reset_after` off makes the loader expect 3 × 5 = 15 values, which the
    // unchanged bias does not match.
    static const std::vector<BadModel> cases {
        { "unknown layer type", "dense", [] (Json& m) { layerNamed (m, "dense_tanh")["class_name"] = "Dense3D"; }, {}, { "'dense_tanh'", "unknown layer type \"Dense3D\"" } },
        { "unknown activation", "dense", [] (Json& m) { configOf (m, "dense_tanh")["activation"] = "mish"; }, {}, { "'dense_tanh'", "unknown activation \"mish\"" } },
        { "unknown activation in a wrapped layer", "reshaping", [] (Json& m) { configOf (m, "dense_each")["layer"]["config"]["activation"] = "gelu"; }, {}, { "'dense_each'", "unknown activation \"gelu\"" } },
        { "stateful GRU", "gru", [] (Json& m) { configOf (m, "reset_after")["stateful"] = true; }, {}, { "'reset_after'", "stateful" } },
        { "GRU running backwards", "gru", [] (Json& m) { configOf (m, "single_step")["go_backwards"] = true; }, {}, { "'single_step'", "go_backwards" } },
        { "missing config key", "dense", [] (Json& m) { configOf (m, "dense_tanh").erase ("units"); }, {}, { "'dense_tanh'", "missing config key \"units\"" } },
        { "missing GRU config key", "gru", [] (Json& m) { configOf (m, "reset_after").erase ("return_state"); }, {}, { "'reset_after'", "missing config key \"return_state\"" } },
        { "config value of the wrong type", "conv1d", [] (Json& m) { configOf (m, "same")["filters"] = "four"; }, {}, { "'same'", "\"filters\" is not an integer" } },
        { "missing parameter", "dense", [] (Json& m) { m["trainable_params"]["dense_tanh"].erase ("bias"); }, {}, { "'dense_tanh'", "missing parameter \"bias\"" } },
        { "parameter of the wrong size", "dense", [] (Json& m) { m["trainable_params"]["dense_tanh"]["weights"] = Json::array ({ 1.0, 2.0, 3.0 }); }, {}, { "'dense_tanh'", "\"weights\" holds 3 values, expected 35" } },
        { "GRU bias without reset_after layout", "gru", [] (Json& m) { configOf (m, "reset_after")["reset_after"] = false; }, {}, { "'reset_after'", "\"bias\" holds 30 values, expected 15" } },
        { "bad base64 character", "dense", [] (Json& m) { auto& s = m["trainable_params"]["dense_tanh"]["weights"][0]; s = "*" + s.get<std::string>().substr (1); }, {}, { "'dense_tanh'", "invalid base64 character" } },
        { "base64 padding inside the data", "dense", [] (Json& m) { m["trainable_params"]["dense_tanh"]["bias"] = Json::array ({ "AAA=", "AAAAAAAA" }); }, {}, { "'dense_tanh'", "base64" } },
        { "bytes that are no whole floats", "dense", [] (Json& m) { m["trainable_params"]["dense_tanh"]["bias"] = Json::array ({ "AAAAAAA=" }); }, {}, { "'dense_tanh'", "not a whole number of float32 values" } },
        { "missing td_input_len", "reshaping", [] (Json& m) { m["trainable_params"]["crop_each"].erase ("td_input_len"); }, {}, { "'crop_each'", "missing parameter \"td_input_len\"" } },
        { "kernel size of zero", "conv1d", [] (Json& m) { configOf (m, "same")["kernel_size"] = Json::array ({ 0 }); }, {}, { "'same'", "\"kernel_size\" must be between 1 and" } },
        { "upsampling beyond any plausible size", "reshaping", [] (Json& m) { configOf (m, "repeated")["size"] = 1 << 30; }, {}, { "'repeated'", "within bounds" } },
        { "declared input shape too large to plan", "conv2d", [] (Json& m) { m["input_shapes"][0] = Json::array ({ 65536, 65536, 65536 }); }, {}, { "too large" } },
        { "unsupported padding", "conv1d", [] (Json& m) { configOf (m, "same")["padding"] = "full"; }, {}, { "'same'", "unsupported padding \"full\"" } },
        { "concatenation that does not fit", "reshaping", [] (Json& m) { configOf (m, "joined_middle")["axis"] = -1; }, {}, { "'joined_middle'", "do not fit" } },
        { "reshape that does not fit", "reshaping", [] (Json& m) { configOf (m, "regrouped")["target_shape"] = Json::array ({ 7, -1 }); }, {}, { "'regrouped'", "does not fit" } },
        { "initial state of the wrong size", "gru", [] (Json& m) { m["input_shapes"][1] = Json::array ({ 6 }); configOf (m, "state")["batch_input_shape"] = Json::array ({ nullptr, 6 }); }, {}, { "'reset_after'", "initial state [6]" } },
        { "not channels_last", "conv2d", [] (Json& m) { m["image_data_format"] = "channels_first"; }, {}, { "image_data_format", "channels_last" } },
        { "missing trainable_params", "dense", [] (Json& m) { m.erase ("trainable_params"); }, {}, { "missing key \"trainable_params\"" } },
        { "declared output shape that does not fit", "dense", [] (Json& m) { m["output_shapes"][0] = Json::array ({ 99 }); }, {}, { "output_shapes" } },
        { "declared input shape that does not fit", "dense", [] (Json& m) { m["input_shapes"][0] = Json::array ({ 8 }); }, {}, { "'vector'", "differs from input_shapes" } },
        { "unknown inbound layer", "dense", [] (Json& m) { layerNamed (m, "dense_relu")["inbound_nodes"][0][0][0] = "nowhere"; }, {}, { "unknown layer 'nowhere'" } },
        { "shared layer", "dense", [] (Json& m) { auto& nodes = layerNamed (m, "dense_relu")["inbound_nodes"]; nodes.push_back (nodes[0]); }, {}, { "'dense_relu'", "more than once" } },
        { "inbound nodes of another Keras generation", "dense", [] (Json& m) { layerNamed (m, "dense_relu")["inbound_nodes"] = Json::parse (R"([{"args": [], "kwargs": {}}])"); }, {}, { "'dense_relu'", "unsupported inbound node format" } },
        { "cycle", "dense", [] (Json& m) { layerNamed (m, "dense_tanh")["inbound_nodes"][0][0][0] = "dense_relu"; }, {}, { "cycle" } },
        { "output index beyond the layer's outputs", "gru", [] (Json& m) { m["architecture"]["config"]["output_layers"][2][2] = 1; }, {}, { "'reset_before_no_bias'", "output 1" } },
        { "stored test that does not match", "dense", [] (Json& m) {
              // Only the first stored test's first output is altered, so the expected message
              // counts tests and outputs from 1 and names the output layer.
              auto& tensor = m["tests"][0]["outputs"][0];
              auto values = decodeValues (tensor["values"]);
              // An error of 0.5 is far outside any tolerance the loader applies by default.
              values[1] += 0.5f;
              // Writing the vector back produces a plain JSON number array; the loader still
              // decodes it and reports a value mismatch, not a format error.
              tensor["values"] = values;
          }, {}, { "test 1", "output 1 ('dense_relu') value 1" } },
        { "stored test with too few values", "dense", [] (Json& m) { m["tests"][0]["inputs"][0]["values"] = Json::array ({ 1.0 }); }, {}, { "test 1 input 1", "1 values, expected 7" } },
        { "empty text", nullptr, {}, "", { "not valid JSON" } },
        { "deeply nested text", nullptr, {}, std::string (100000, '[') + std::string (100000, ']'), { "not a JSON object" } },
        { "deeply nested entry", nullptr, {},
          R"({"architecture": {"class_name": "Functional", "config": {"layers": [], "input_layers": [)" + std::string (100000, '[')
              + std::string (100000, ']')
              + R"(], "output_layers": []}}, "image_data_format": "channels_last", "trainable_params": {}, "input_shapes": [], "output_shapes": []})",
          { "malformed input_layers entry" } },
        { "chain of layers too deep to follow", "graph", [] (Json& m) {
              // This builds a chain of 3000 Dropout layers, each fed by the one before it and
              // starting from layer "a". The model output is then pointed at the last layer, so
              // resolving the graph must follow the whole chain, and the loader must stop with a
              // depth error.
              auto& layers = m["architecture"]["config"]["layers"];
              std::string previous = "a";
              for (int i = 0; i < 3000; ++i)
              {
                  const auto name = "chain_" + std::to_string (i);
                  // Each inbound node uses the nested `[[[name, node, tensor, {}]]]` form that the
                  // fixtures use.
                  layers.push_back ({ { "class_name", "Dropout" }, { "name", name }, { "config", { { "rate", 0.5 } } }, { "inbound_nodes", Json::parse ("[[[\"" + previous + "\", 0, 0, {}]]]") } });
                  previous = name;
              }
              // Only the first output is redirected, so the other outputs of the graph fixture
              // stay as they were.
              m["architecture"]["config"]["output_layers"][0][0] = previous;
          }, {}, { "deeper than" } },
        { "tensors that together exceed the memory cap", nullptr, {},
          R"({"architecture": {"class_name": "Functional", "config": {"layers": [)"
          R"({"class_name": "InputLayer", "name": "in", "config": {"batch_input_shape": [null, 1, 1]}, "inbound_nodes": []},)"
          R"({"class_name": "UpSampling1D", "name": "up", "config": {"size": 2097152}, "inbound_nodes": [[["in", 0, 0, {}]]]},)"
          R"({"class_name": "Activation", "name": "a0", "config": {"activation": "relu"}, "inbound_nodes": [[["up", 0, 0, {}]]]},)"
          R"({"class_name": "Activation", "name": "a1", "config": {"activation": "relu"}, "inbound_nodes": [[["a0", 0, 0, {}]]]}],)"
          R"("input_layers": [["in", 0, 0]], "output_layers": [["a1", 0, 0]]}}, "image_data_format": "channels_last",)"
          R"("trainable_params": {}, "input_shapes": [[1, 1]], "output_shapes": [[2097152, 1]]})",
          { "'a0'", "MB for its tensors" } },
        { "truncated text", nullptr, {}, R"({"architecture": {"class_name": "Functional")", { "not valid JSON" } },
        { "JSON that is no model", nullptr, {}, "[1, 2, 3]", { "not a JSON object" } },
        { "sequential model", nullptr, {}, R"({"architecture": {"class_name": "Sequential", "config": {}}, "image_data_format": "channels_last", "trainable_params": {}, "input_shapes": [], "output_shapes": []})", { "class \"Sequential\"" } },
    };
    // The 100000-bracket texts check that extreme nesting ends in a `ModelError` with a specific
    // message. In the memory case, upsampling a 1×1 input by 2097152 gives tensors of 2097152
    // floats, and the error is expected to name 'a0', not 'up'.
    return cases;
}

class ModelErrorTest : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P (ModelErrorTest, IsRefusedWithAnErrorNamingTheFault)
{
    // Because `GetParam` indexes the same static table used at registration, adding a row needs no
    // other change.
    const auto& bad = badModels()[GetParam()];
    std::string text = bad.text;
    if (bad.fixture != nullptr)
    {
        auto model = Json::parse (readTextFile (fixturePath (std::string (bad.fixture) + ".json")));
        bad.damage (model);
        // The damaged fixture is serialised again, so the loader only ever sees text, just as it
        // does for the text-only rows.
        text = model.dump();
    }

    try
    {
        // This load uses the default options, so stored tests are verified and the "stored test"
        // rows can fail here.
        Model::fromJson (text);
        FAIL() << bad.description << ": the model was accepted";
    }
    catch (const ModelError& e)
    {
        const std::string message = e.what();
        for (const auto& fragment : bad.expected)
            EXPECT_NE (message.find (fragment), std::string::npos) << bad.description << ": \"" << message << "\" lacks \"" << fragment << "\"";
    }
    catch (const std::exception& e)
    {
        // Any other standard exception means the fault escaped the loader's own error type.
        // Exceptions that do not derive from `std::exception` are not caught here and abort the
        // test.
        FAIL() << bad.description << ": wrong exception type: " << e.what();
    }
}

// `badModels()` is evaluated at registration, so the range always matches the table's size.
INSTANTIATE_TEST_SUITE_P (BadModels, ModelErrorTest, ::testing::Range<std::size_t> (0, badModels().size()),
                          [] (const ::testing::TestParamInfo<std::size_t>& param)
                          {
                              std::string name;
                              for (const char c : std::string (badModels()[param.param].description))
                                  name += std::isalnum (static_cast<unsigned char> (c)) ? c : '_';
                              return name;
                          });

TEST (ModelVerificationTest, StoredTestsAreSkippedWhenVerificationIsOff)
{
    auto model = Json::parse (readTextFile (fixturePath ("dense.json")));
    // All six values of the first output become 9.0, so verification fails whenever it runs. The
    // load below passes only because verification is off, and the next one throws because it is on
    // by default.
    model["tests"][0]["outputs"][0]["values"] = Json::array ({ 9.0, 9.0, 9.0, 9.0, 9.0, 9.0 });
    LoadOptions options;
    options.verify = false;
    EXPECT_NO_THROW (Model::fromJson (model.dump(), options));
    EXPECT_THROW (Model::fromJson (model.dump()), ModelError);
}

TEST (ModelVerificationTest, ToleranceDecidesWhetherAStoredTestPasses)
{
    auto model = Json::parse (readTextFile (fixturePath ("dense.json")));
    auto& tensor = model["tests"][0]["outputs"][1];
    auto values = decodeValues (tensor["values"]);
    // The relative error of 1e-3 lies between the default tolerance, which rejects it, and 1e-2,
    // which accepts it.
    values[0] *= 1.0f + 1e-3f;
    tensor["values"] = values;

    LoadOptions strict, loose;
    loose.tolerance = 1e-2f;
    EXPECT_THROW (Model::fromJson (model.dump(), strict), ModelError);
    EXPECT_NO_THROW (Model::fromJson (model.dump(), loose));
}

} // namespace

namespace
{
// Texts damaged at random places: every one must load or be refused with ModelError, and a model
// that loads must still run (the sanitiser builds check that nothing reads out of bounds).
TEST (DamagedModelTest, RandomlyDamagedTextsAreRefusedOrRun)
{
    // The seed is fixed, so every run damages the same 300 texts in the same way.
    constexpr int damagedTexts = 300;
    const auto original = readTextFile (fixturePath ("reshaping.json"));
    std::mt19937 rng (3);
    std::uniform_int_distribution<std::size_t> position (0, original.size() - 1);
    // The replacement characters are JSON punctuation, digits and exponent letters. Many damaged
    // texts therefore still parse and reach the loader's checks on structure, shapes and values.
    const std::string replacements = "0123456789-[]{}\",.:eE ";
    std::uniform_int_distribution<std::size_t> replacement (0, replacements.size() - 1);

    int loaded = 0;
    for (int i = 0; i < damagedTexts; ++i)
    {
        auto text = original;
        // The text at index i receives 1, 2 or 3 random single-character edits, cycling with i %
        // 3, and two edits may hit the same position.
        for (int edits = 1 + i % 3; edits > 0; --edits)
            text[position (rng)] = replacements[replacement (rng)];
        try
        {
            LoadOptions options;
            // Verification is off because damage to stored test values would otherwise refuse
            // models that are structurally sound. Turning it off lets more damaged models reach
            // `predict`.
            options.verify = false;
            auto model = Model::fromJson (text, options);
            std::vector<std::vector<float>> inputs;
            for (std::size_t k = 0; k < model->inputCount(); ++k)
                inputs.emplace_back (model->inputSize (k), 0.5f);
            run (*model, inputs);
            ++loaded;
        }
        catch (const ModelError&)
        {
        }
    }
    // At least one damaged text must be refused, which rules out a loader that accepts everything.
    // Any exception that is not a `ModelError` escapes the loop and fails the test.
    EXPECT_LT (loaded, damagedTexts);
}
} // namespace
