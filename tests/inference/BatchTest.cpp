// Runners that share one parse's weights and step through the network together must compute what
// each computes alone: the engine's three bands run that way on every hop.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace
{

using quelora::inference::Model;

// Absolute bound on any output value between a batched and a single run.
constexpr float tolerance = 1e-5f;

using Tensors = std::vector<std::vector<float>>;

Tensors randomInputs (const Model& model, std::mt19937& rng, float low, float high)
{
    // Values are drawn uniformly from [low, high), with one vector per model input, sized as the
    // model declares.
    std::uniform_real_distribution<float> values (low, high);
    Tensors inputs;
    for (std::size_t i = 0; i < model.inputCount(); ++i)
    {
        inputs.emplace_back (model.inputSize (i));
        for (auto& v : inputs.back())
            v = values (rng);
    }
    return inputs;
}

Tensors outputsFor (const Model& model)
{
    // Zero-filled output tensors with the model's declared sizes.
    Tensors outputs;
    for (std::size_t i = 0; i < model.outputCount(); ++i)
        outputs.emplace_back (model.outputSize (i));
    return outputs;
}

/** predictBatch over runners[i] on inputs[i]; returns each runner's outputs. */
std::vector<Tensors> runBatch (const std::vector<Model*>& runners, const std::vector<Tensors>& inputs)
{
    std::vector<Tensors> outputs;
    // These are sized once here and never resized, so in[r].data() and out[r].data() taken below
    // stay valid through the call.
    std::vector<std::vector<const float*>> in (runners.size());
    std::vector<std::vector<float*>> out (runners.size());
    // Every runner's outputs exist before any pointer into them is taken.
    for (const auto* runner : runners)
        outputs.push_back (outputsFor (*runner));
    std::vector<const float* const*> inputLists;
    std::vector<float* const*> outputLists;
    for (std::size_t r = 0; r < runners.size(); ++r)
    {
        for (const auto& v : inputs[r])
            in[r].push_back (v.data());
        for (auto& v : outputs[r])
            out[r].push_back (v.data());
        inputLists.push_back (in[r].data());
        outputLists.push_back (out[r].data());
    }
    // Runner r reads the arrays listed in inputLists[r] and writes those listed in outputLists[r].
    Model::predictBatch (runners.data(), runners.size(), inputLists.data(), outputLists.data());
    return outputs;
}

void expectNear (const Tensors& got, const Tensors& expected, const std::string& where)
{
    // ASSERT here ends only this helper on the first mismatch; the calling test goes on to its
    // next comparison.
    ASSERT_EQ (got.size(), expected.size()) << where;
    for (std::size_t o = 0; o < got.size(); ++o)
        for (std::size_t i = 0; i < got[o].size(); ++i)
            ASSERT_NEAR (got[o][i], expected[o][i], tolerance) << where << ", output " << o << "[" << i << "]";
}

TEST (BatchTest, BuiltinBandsMatchSingleRunsOverASequenceWithFedBackStates)
{
    // Three bands on the built-in network: one parse shared by the batched runners, and three
    // separate parses run one at a time as the reference. Every band feeds its own states back.
    // The bands see different frames; or the same frame with their own strengths (the steps
    // before the strength enters are shared); or the third band repeats the first entirely.
    enum class Inputs { distinct, sameFrame, thirdRepeatsFirst };
    const auto text = quelora::testing::builtinModelText();
    const auto parsed = Model::fromJson (text);
    for (auto scenario : { Inputs::distinct, Inputs::sameFrame, Inputs::thirdRepeatsFirst })
    {
        SCOPED_TRACE ((int) scenario);
        std::vector<std::unique_ptr<Model>> shared, alone;
        for (int band = 0; band < 3; ++band)
        {
            shared.push_back (parsed->shareWeights());
            alone.push_back (Model::fromJson (text));
            EXPECT_TRUE (shared.back()->sharesWeightsWith (*parsed));
            EXPECT_FALSE (alone.back()->sharesWeightsWith (*parsed));
        }

        // Reseeded for each scenario, so every scenario draws the same random frames.
        std::mt19937 rng (7);
        std::vector<Tensors> batchedState (3), aloneState (3);
        for (size_t band = 0; band < 3; ++band)
            batchedState[band] = aloneState[band] = { std::vector<float> (128, 0.0f), std::vector<float> (256, 0.0f) };

        for (int frame = 0; frame < 20; ++frame)
        {
            std::vector<Tensors> frameInputs;
            for (std::size_t band = 0; band < 3; ++band)
            {
                // randomInputs draws all four inputs, but only the frame and strength are used
                // below; the states come from each side's own feedback.
                frameInputs.push_back (randomInputs (*parsed, rng, -12.0f, -0.5f));
                // Strength per band: 0.3, 0.55 and 0.8.
                frameInputs.back()[1] = { 0.3f + 0.25f * (float) band };
                if (scenario == Inputs::sameFrame && band > 0)
                    frameInputs.back()[0] = frameInputs[0][0];
                if (scenario == Inputs::thirdRepeatsFirst && band == 2)
                    frameInputs.back() = frameInputs[0];
            }
            std::vector<Tensors> batchedInputs, aloneInputs;
            for (std::size_t band = 0; band < 3; ++band)
            {
                const auto& f = frameInputs[band];
                // Input order: frame, strength, then the band's two states.
                batchedInputs.push_back ({ f[0], f[1], batchedState[band][0], batchedState[band][1] });
                aloneInputs.push_back ({ f[0], f[1], aloneState[band][0], aloneState[band][1] });
            }

            const auto batched = runBatch ({ shared[0].get(), shared[1].get(), shared[2].get() }, batchedInputs);
            for (std::size_t band = 0; band < 3; ++band)
            {
                // The reference runs band by band, each on its own parse.
                const auto single = quelora::testing::run (*alone[band], aloneInputs[band]);
                expectNear (batched[band], single, "frame " + std::to_string (frame) + ", band " + std::to_string (band));
                // Output 0 is the frame's result; outputs 1 and 2 become the next frame's states.
                // Each side feeds back its own outputs, so a batching error would compound across
                // the 20 frames instead of being reset.
                batchedState[band] = { batched[band][1], batched[band][2] };
                aloneState[band] = { single[1], single[2] };
            }
        }
    }
}

TEST (BatchTest, EveryLayerKindMatchesSingleRunsInAnyGrouping)
{
    // Groupings: runners of one parse, of several parses (run separately), mixed, and more
    // runners than one pass takes.
    for (const char* name : { "dense", "activations", "conv2d", "conv1d", "batch_norm", "reshaping", "gru", "graph" })
    {
        const auto text = quelora::testing::readTextFile (quelora::testing::fixturePath (std::string (name) + ".json"));
        const auto first = Model::fromJson (text);
        const auto second = Model::fromJson (text);
        std::vector<std::unique_ptr<Model>> runners;
        for (int i = 0; i < 6; ++i)
            runners.push_back (i % 3 == 2 ? second->shareWeights() : first->shareWeights());

        std::mt19937 rng (11);
        // Group sizes: 1 and 2 take runners of first only, 3 adds one of second, and 6 takes all.
        for (std::size_t count : { 1u, 2u, 3u, 6u })
        {
            std::vector<Model*> group;
            std::vector<Tensors> inputs;
            for (std::size_t i = 0; i < count; ++i)
            {
                group.push_back (runners[i].get());
                // first and second come from the same text, so first's input sizes fit every
                // runner.
                inputs.push_back (randomInputs (*first, rng, -2.0f, 2.0f));
            }
            const auto batched = runBatch (group, inputs);
            for (std::size_t i = 0; i < count; ++i)
                expectNear (batched[i], quelora::testing::run (*runners[i], inputs[i]),
                            std::string (name) + ", " + std::to_string (count) + " runners, runner " + std::to_string (i));
        }
    }
}

} // namespace
