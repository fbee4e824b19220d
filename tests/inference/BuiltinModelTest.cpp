/*
 * Checks the built-in model's declared inputs, outputs, parameter and layer counts and hash. It
 * then checks the model against stored reference cases. It also checks for repeatable, finite
 * output over 50 frames with the recurrent states fed back. Finally, it checks that the load log
 * reports the parameter count. All tests parse the same text, which is read once.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using quelora::inference::LoadOptions;
using quelora::inference::Model;
using namespace quelora::testing;

namespace
{
constexpr std::size_t builtinParameterCount = 909543;
constexpr std::size_t builtinLayerCount = 28;

const std::string& modelText()
{
    static const std::string text = builtinModelText();
    return text;
}

std::vector<std::vector<float>> randomInputs (std::mt19937& rng)
{
    // Ranges per input: frame values in [-13, 0), strength in [0.35, 0.85), states in [-1, 1).
    std::uniform_real_distribution<float> bands (-13.0f, 0.0f), strength (0.35f, 0.85f), state (-1.0f, 1.0f);
    // Sizes follow the declared shapes: {3, 128} flattens to 384 values, then 1, 128 and 256.
    std::vector<std::vector<float>> inputs { std::vector<float> (384), std::vector<float> (1), std::vector<float> (128), std::vector<float> (256) };
    for (auto& v : inputs[0])
        v = bands (rng);
    inputs[1][0] = strength (rng);
    for (auto& v : inputs[2])
        v = state (rng);
    for (auto& v : inputs[3])
        v = state (rng);
    return inputs;
}

TEST (BuiltinModelTest, HasTheBuiltInInterface)
{
    const auto model = Model::fromJson (modelText());

    EXPECT_EQ (model->inputShapes(), (std::vector<std::vector<int>> { { 3, 128 }, { 1, 1 }, { 128 }, { 256 } }));
    EXPECT_EQ (model->outputShapes(), (std::vector<std::vector<int>> { { 128 }, { 128 }, { 256 } }));
    EXPECT_EQ (model->inputNames(), (std::vector<std::string> { "input_5", "input_6", "input_7", "input_8" }));
    EXPECT_EQ (model->outputNames(), (std::vector<std::string> { "birds", "GRU1", "GRU2s" }));
    EXPECT_EQ (model->parameterCount(), builtinParameterCount);
    EXPECT_EQ (model->layerCount(), builtinLayerCount);
    EXPECT_EQ (model->hash().size(), 64u);
}

TEST (BuiltinModelTest, AgreesWithTheNumpyReference)
{
    const auto model = Model::fromJson (modelText());
    const auto cases = nlohmann::json::parse (readTextFile (fixturePath ("builtin_cases.json")));
    // Checked first, so a reference file made from a different model text fails with one message
    // instead of thousands of value mismatches.
    ASSERT_EQ (cases["model_hash"].get<std::string>(), model->hash()) << "regenerate the fixtures with tools/modelgen/make_fixtures.py";

    for (const auto& test : cases["tests"])
    {
        std::vector<std::vector<float>> inputs;
        for (const auto& tensor : test["inputs"])
            inputs.push_back (decodeValues (tensor["values"]));
        const auto outputs = run (*model, inputs);
        for (std::size_t o = 0; o < outputs.size(); ++o)
        {
            const auto expected = decodeValues (test["outputs"][o]["values"]);
            ASSERT_EQ (outputs[o].size(), expected.size());
            for (std::size_t k = 0; k < expected.size(); ++k)
                EXPECT_NEAR (outputs[o][k], expected[k], 1e-5f * (1.0f + std::abs (expected[k]))) << "output " << o << " value " << k;
        }
    }
}

TEST (BuiltinModelTest, RunsFramesWithFedBackStatesFiniteAndRepeatably)
{
    const auto first = Model::fromJson (modelText());
    // A second, separate parse: the ASSERT_EQs below demand bit-identical floats across parses and
    // across repeated runs of one model.
    const auto second = Model::fromJson (modelText());
    std::mt19937 rng (7);

    std::vector<float> gru1 (128, 0.0f), gru2 (256, 0.0f);
    for (int frame = 0; frame < 50; ++frame)
    {
        auto inputs = randomInputs (rng);
        inputs[2] = gru1;
        inputs[3] = gru2;
        const auto a = run (*first, inputs);
        const auto b = run (*second, inputs);
        const auto again = run (*first, inputs);
        ASSERT_EQ (a, b) << "frame " << frame;
        ASSERT_EQ (a, again) << "frame " << frame;
        ASSERT_EQ (a[0].size(), 128u);
        for (const auto& output : a)
            for (auto v : output)
                ASSERT_TRUE (std::isfinite (v)) << "frame " << frame;
        // This frame's states become the next frame's state inputs, starting from zeros.
        gru1 = a[1];
        gru2 = a[2];
    }
}

TEST (BuiltinModelTest, LogsItsProgressWhenAsked)
{
    std::vector<std::string> lines;
    LoadOptions options;
    // The lambda holds lines by reference; lines outlives the load it is used in.
    options.log = [&lines] (const std::string& line) { lines.push_back (line); };
    Model::fromJson (modelText(), options);
    ASSERT_FALSE (lines.empty());
    // The first logged line must carry the same figure as builtinParameterCount.
    EXPECT_NE (lines.front().find ("909543 parameters"), std::string::npos) << lines.front();
}

} // namespace
