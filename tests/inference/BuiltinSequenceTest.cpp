// The shipped built-in model must compute what training computed: a short frame sequence run
// through the C++ runner, with its own recurrent states fed back as the engine feeds them, has
// to reproduce torch's masks and states. The fixture comes from tools/train/make_fixture.py.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace
{

using quelora::inference::Model;

constexpr float tolerance = 1e-4f;

std::vector<float> floats (const nlohmann::json& array) { return array.get<std::vector<float>>(); }

TEST (BuiltinSequence, RunnerMatchesTorchFrameByFrame)
{
    const auto fixture = nlohmann::json::parse (quelora::testing::readTextFile (quelora::testing::fixturePath ("builtin_sequence.json")));
    auto model = Model::fromJson (quelora::testing::builtinModelText());

    ASSERT_EQ (model->hash(), fixture.at ("model_hash").get<std::string>())
        << "resources/model/builtin_model.json changed: regenerate the fixture with tools/train/make_fixture.py";

    std::vector<float> strength { fixture.at ("strength").get<float>() };
    std::vector<float> gru1 (128, 0.0f), gru2 (256, 0.0f);
    const auto& frames = fixture.at ("frames");
    ASSERT_GE (frames.size(), 5u);

    for (std::size_t f = 0; f < frames.size(); ++f)
    {
        const auto& frame = frames[f];
        const auto outputs = quelora::testing::run (*model, { floats (frame.at ("input")), strength, gru1, gru2 });
        ASSERT_EQ (outputs.size(), 3u);

        const char* names[] = { "mask", "gru1_state", "gru2_state" };
        for (std::size_t o = 0; o < 3; ++o)
        {
            const auto expected = floats (frame.at (names[o]));
            ASSERT_EQ (outputs[o].size(), expected.size()) << names[o];
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR (outputs[o][i], expected[i], tolerance) << "frame " << f << ", " << names[o] << "[" << i << "]";
        }
        gru1 = outputs[1];
        gru2 = outputs[2];
    }
}

} // namespace
