// Prints the cost of one predict of the built-in network: median time over many runs, heap
// allocations per predict, and the real-time share of three predicts per 1024-sample hop at 48 kHz.

#include "AllocationCounter.h"
#include "inference/Model.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int warmUpRuns = 500;
constexpr int timedRuns = 5000;
constexpr int allocationRuns = 1000;
constexpr double hopSeconds = 1024.0 / 48000.0;
constexpr int predictsPerHop = 3;

using Clock = std::chrono::steady_clock;
using quelora::inference::Model;

// Owns one vector for each model input and output, sized by the model, plus the pointer arrays
// that predict takes. in and out point into the inner vectors' storage, so they stay valid when a
// Buffers is moved but not when it is copied.
struct Buffers
{
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<const float*> in;
    std::vector<float*> out;

    explicit Buffers (const Model& model, std::mt19937& rng)
    {
        // Input 0 gets values in [−12, −1]; every other input gets values in [−0.5, 0.5].
        std::uniform_real_distribution<float> bands (-12.0f, -1.0f), unit (-0.5f, 0.5f);
        for (std::size_t i = 0; i < model.inputCount(); ++i)
        {
            inputs.emplace_back (model.inputSize (i));
            for (auto& v : inputs.back())
                v = i == 0 ? bands (rng) : unit (rng);
        }
        for (std::size_t i = 0; i < model.outputCount(); ++i)
            outputs.emplace_back (model.outputSize (i));
        for (const auto& v : inputs)
            in.push_back (v.data());
        for (auto& v : outputs)
            out.push_back (v.data());
    }
};

// For an even count it takes the upper middle value without averaging: for 4 values, index 2.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// Nearest rank by truncation of p·(n−1). With 5000 values and p = 0.99, that is index 4949.
double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    return values[static_cast<std::size_t> (p * static_cast<double> (values.size() - 1))];
}

// Runs untimed warm-up passes first, so first-call costs stay out of the figures. The models then
// take turns in round robin, model m on buffers[m], so buffers needs at least as many entries as
// models. The samples of all models are returned pooled, timedRuns × models.size() of them.
std::vector<double> timePredicts (std::vector<Model*> models, std::vector<Buffers>& buffers)
{
    for (int i = 0; i < warmUpRuns; ++i)
        for (std::size_t m = 0; m < models.size(); ++m)
            models[m]->predict (buffers[m].in.data(), buffers[m].out.data());

    std::vector<double> micros;
    micros.reserve (static_cast<std::size_t> (timedRuns) * models.size());
    for (int i = 0; i < timedRuns; ++i)
        for (std::size_t m = 0; m < models.size(); ++m)
        {
            const auto start = Clock::now();
            models[m]->predict (buffers[m].in.data(), buffers[m].out.data());
            micros.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
        }
    return micros;
}
} // namespace

int main (int argc, char** argv)
{
    // The first argument names a model file; without one, the build's built-in model path is used.
    const std::string path = argc > 1 ? argv[1] : QUELORA_BUILTIN_MODEL;
    std::ifstream file (path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();

    // Only the first parse is timed.
    const auto loadStart = Clock::now();
    const auto first = Model::fromJson (text.str());
    const auto loadMillis = std::chrono::duration<double, std::milli> (Clock::now() - loadStart).count();
    // Separate instances parsed from the same text, so the three-slot timing alternates between
    // distinct model objects.
    const auto second = Model::fromJson (text.str());
    const auto third = Model::fromJson (text.str());

    std::mt19937 rng (1);
    std::vector<Buffers> buffers;
    // All three Buffers are shaped by the first model; the other two are parsed from the same
    // text.
    for (int i = 0; i < 3; ++i)
        buffers.emplace_back (*first, rng);

    // The single case uses only buffers[0].
    const auto single = timePredicts ({ first.get() }, buffers);
    const auto slots = timePredicts ({ first.get(), second.get(), third.get() }, buffers);

    // The engine's three bands: runners sharing the first one's weights, each on its own inputs,
    // in one batched call per hop.
    std::vector<std::unique_ptr<Model>> bands;
    std::vector<Model*> bandRunners;
    std::vector<const float* const*> bandInputs;
    std::vector<float* const*> bandOutputs;
    for (int i = 0; i < 3; ++i)
    {
        bands.push_back (first->shareWeights());
        bandRunners.push_back (bands.back().get());
        bandInputs.push_back (buffers[(std::size_t) i].in.data());
        bandOutputs.push_back (buffers[(std::size_t) i].out.data());
    }
    std::vector<double> batched;
    // Warm-up calls share this loop but are not recorded. Each sample covers all three bands, so
    // it compares with three single predicts.
    for (int i = 0; i < warmUpRuns + timedRuns; ++i)
    {
        const auto start = Clock::now();
        Model::predictBatch (bandRunners.data(), bandRunners.size(), bandInputs.data(), bandOutputs.data());
        if (i >= warmUpRuns)
            batched.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
    }

    // Counts heap allocations across allocationRuns predicts on the first model.
    quelora::testing::AllocationCounter::start();
    for (int i = 0; i < allocationRuns; ++i)
        first->predict (buffers[0].in.data(), buffers[0].out.data());
    const auto allocations = quelora::testing::AllocationCounter::stop();

    const double medianSingle = median (single);
    const double medianSlots = median (slots);
    std::printf ("model: %s (%zu layers, %zu parameters, parsed in %.1f ms)\n", path.c_str(), first->layerCount(), first->parameterCount(), loadMillis);
    std::printf ("one predict, one instance:      median %.1f us, min %.1f us, p99 %.1f us (%d runs)\n", medianSingle,
                 *std::min_element (single.begin(), single.end()), percentile (single, 0.99), timedRuns);
    std::printf ("one predict, three slots taking turns: median %.1f us, p99 %.1f us\n", medianSlots, percentile (slots, 0.99));
    std::printf ("three bands in one batched call (shared weights, different inputs): median %.1f us, p99 %.1f us per hop\n",
                 median (batched), percentile (batched, 0.99));
    std::printf ("heap allocations per predict:   %.3f (%zu in %d predicts)\n", static_cast<double> (allocations) / allocationRuns,
                 allocations, allocationRuns);
    // The share is predictsPerHop × median × 1e-6 / hop. The hop is 1024/48000 ≈ 21.33 ms, so a 50
    // µs median gives 3 × 50e-6 / 0.02133 ≈ 0.70 %.
    std::printf ("real-time share, %d predicts per 1024-sample hop at 48 kHz (%.2f ms): %.2f %% (three slots: %.2f %%)\n", predictsPerHop,
                 hopSeconds * 1e3, 100.0 * predictsPerHop * medianSingle * 1e-6 / hopSeconds,
                 100.0 * predictsPerHop * medianSlots * 1e-6 / hopSeconds);
    // Exits with 1 when any predict allocated and 0 otherwise; the timings do not affect it.
    return allocations == 0 ? 0 : 1;
}
