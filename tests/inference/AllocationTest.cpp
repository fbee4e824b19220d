/*
 * Checks that the allocation counter sees both operator new and malloc. It then checks that
 * predict on the built-in model and on each fixture, and predictBatch over three runners, make no
 * heap allocation across 20 runs each. Every input, output and pointer list is built before
 * start(), so only the runs themselves fall inside the counted span.
 */
#include "AllocationCounter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using quelora::inference::Model;
using namespace quelora::testing;

namespace
{
// Runs per counted span; the tests expect exactly zero, so one allocation in any run fails them.
constexpr int predictsCounted = 20;

std::size_t allocationsPerPredicts (Model& model)
{
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<const float*> in;
    std::vector<float*> out;
    for (std::size_t i = 0; i < model.inputCount(); ++i)
        inputs.emplace_back (model.inputSize (i), 0.25f);
    for (std::size_t i = 0; i < model.outputCount(); ++i)
        outputs.emplace_back (model.outputSize (i));
    for (const auto& v : inputs)
        in.push_back (v.data());
    for (auto& v : outputs)
        out.push_back (v.data());

    AllocationCounter::start();
    for (int i = 0; i < predictsCounted; ++i)
        model.predict (in.data(), out.data());
    return AllocationCounter::stop();
}

TEST (AllocationTest, CounterSeesNewAndMalloc)
{
    // Explicit calls and volatile results: compilers may drop a new-expression or malloc they can see freed.
    AllocationCounter::start();
    void* volatile fromNew = ::operator new (16);
    void* volatile raw = std::malloc (16);
    const auto counted = AllocationCounter::stop();
    ::operator delete (fromNew);
    std::free (raw);
    EXPECT_EQ (counted, 2u);
}

TEST (AllocationTest, BuiltinPredictDoesNotAllocate)
{
    const auto model = Model::fromJson (builtinModelText());
    EXPECT_EQ (allocationsPerPredicts (*model), 0u);
}

TEST (AllocationTest, BatchedPredictsOfSharedWeightsDoNotAllocate)
{
    // Two runners share one parse and run together; the third, parsed apart, runs on its own.
    const auto parsed = Model::fromJson (builtinModelText());
    const auto other = Model::fromJson (builtinModelText());
    // Runners 0 and 1 share parsed's weights and runner 2 shares other's, so the batch mixes two
    // parses.
    std::unique_ptr<Model> runners[] = { parsed->shareWeights(), parsed->shareWeights(), other->shareWeights() };

    std::vector<std::vector<float>> buffers;
    std::vector<std::vector<const float*>> in (3);
    std::vector<std::vector<float*>> out (3);
    std::vector<const float* const*> inputs;
    std::vector<float* const*> outputs;
    // Reserves room for every buffer up front: with the built-in model's 4 inputs and 3 outputs
    // that is 3 × 7 = 21 vectors.
    buffers.reserve (3 * (parsed->inputCount() + parsed->outputCount()));
    for (std::size_t r = 0; r < 3; ++r)
    {
        for (std::size_t i = 0; i < parsed->inputCount(); ++i)
            in[r].push_back (buffers.emplace_back (parsed->inputSize (i), 0.25f).data());
        for (std::size_t i = 0; i < parsed->outputCount(); ++i)
            out[r].push_back (buffers.emplace_back (parsed->outputSize (i)).data());
        // Each runner's entry points at its own pointer list; in and out were sized to 3 at
        // construction and never grow, so these pointers stay valid.
        inputs.push_back (in[r].data());
        outputs.push_back (out[r].data());
    }
    Model* models[] = { runners[0].get(), runners[1].get(), runners[2].get() };

    AllocationCounter::start();
    for (int i = 0; i < predictsCounted; ++i)
        Model::predictBatch (models, 3, inputs.data(), outputs.data());
    EXPECT_EQ (AllocationCounter::stop(), 0u);
}

TEST (AllocationTest, FixturePredictsDoNotAllocate)
{
    for (const char* name : { "dense", "activations", "conv2d", "conv1d", "batch_norm", "reshaping", "gru", "graph" })
    {
        // Each fixture is read from its own JSON file; the name streamed after << tells which one
        // failed.
        const auto model = Model::fromJson (readTextFile (fixturePath (std::string (name) + ".json")));
        EXPECT_EQ (allocationsPerPredicts (*model), 0u) << name;
    }
}

} // namespace
