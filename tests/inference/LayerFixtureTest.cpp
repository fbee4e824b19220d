/*
 * Checks each layer fixture in two ways: by running the loaded model and comparing every output
 * value with the fixture's stored expectations, and by letting the loader check those same stored
 * tests itself. The suite is parameterised by fixture name, and each name maps to one JSON file
 * read through `fixturePath` and `readTextFile`. Each file is expected to hold `input_shapes` and
 * a `tests` array of input and output tensors.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using quelora::inference::LoadOptions;
using quelora::inference::Model;
using namespace quelora::testing;

namespace
{
// The fixtures' expected outputs come from an independent float64 numpy forward pass.
constexpr float relativeTolerance = 1e-5f;
// Each value may differ by 1e-6 plus 1e-5 of its expected magnitude, so small outputs are judged
// absolutely and large ones relatively.
constexpr float absoluteTolerance = 1e-6f;

class LayerFixtureTest : public ::testing::TestWithParam<const char*>
{
protected:
    std::string text() const { return readTextFile (fixturePath (std::string (GetParam()) + ".json")); }
};

TEST_P (LayerFixtureTest, AgreesWithTheNumpyReference)
{
    const auto modelText = text();
    ASSERT_FALSE (modelText.empty());
    const auto json = nlohmann::json::parse (modelText);

    LoadOptions options;
    options.verify = false;
    // Verification is off, so a stored test that fails does not throw during loading, and the
    // value-by-value comparison below gets to report which output and index differ.
    const auto model = Model::fromJson (modelText, options);

    ASSERT_EQ (model->inputCount(), json["input_shapes"].size());
    for (std::size_t i = 0; i < model->inputCount(); ++i)
        EXPECT_EQ (model->inputShapes()[i], json["input_shapes"][i].get<std::vector<int>>());

    for (const auto& test : json["tests"])
    {
        std::vector<std::vector<float>> inputs;
        for (const auto& tensor : test["inputs"])
            inputs.push_back (decodeValues (tensor["values"]));
        // The inputs are passed in the order the fixture lists them, and `run` sizes each output
        // buffer from the model.
        const auto outputs = run (*model, inputs);

        ASSERT_EQ (outputs.size(), test["outputs"].size());
        for (std::size_t o = 0; o < outputs.size(); ++o)
        {
            const auto expected = decodeValues (test["outputs"][o]["values"]);
            ASSERT_EQ (outputs[o].size(), expected.size()) << "output " << o;
            for (std::size_t k = 0; k < expected.size(); ++k)
                EXPECT_NEAR (outputs[o][k], expected[k], absoluteTolerance + relativeTolerance * std::abs (expected[k]))
                    << "output " << o << " ('" << model->outputNames()[o] << "') value " << k;
        }
    }
}

TEST_P (LayerFixtureTest, PassesItsStoredTestsAtLoad)
{
    std::vector<std::string> lines;
    LoadOptions options;
    // The loader's own tolerance is set to the relative one used above, so both tests in this file
    // demand the same accuracy.
    options.tolerance = relativeTolerance;
    options.log = [&lines] (const std::string& line) { lines.push_back (line); };

    EXPECT_NO_THROW (Model::fromJson (text(), options));
    // This log line appears only if the loader reached a second stored test out of exactly two, so
    // each fixture must hold exactly two tests.
    EXPECT_NE (std::find (lines.begin(), lines.end(), "Running test 2 of 2"), lines.end());
}

// The test names are the fixture names themselves, so every fixture name must also be a valid
// gtest name.
INSTANTIATE_TEST_SUITE_P (Layers, LayerFixtureTest,
                          ::testing::Values ("dense", "activations", "conv2d", "conv1d", "batch_norm", "reshaping", "gru", "graph"),
                          [] (const ::testing::TestParamInfo<const char*>& param) { return std::string (param.param); });

} // namespace
