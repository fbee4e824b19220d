#include <gtest/gtest.h>

#include "plugin/LunaroAudioProcessor.h"
#include "engine/ModelSlot.h"
#include "inference/Model.h"
#include "support/FakeModels.h"
#include "support/TestSignals.h"

#include <atomic>
#include <thread>

// The views read frame buffers and levels and the editor installs and empties the sample sinks
// on the message thread while the audio thread runs. Built with ThreadSanitizer this test
// shows that none of it races; in a normal build it shows that nothing blocks or breaks.
TEST (ConcurrentViews, ReadingAndReplacingSinksWhileAudioRuns)
{
    auto p = testing_support::makeProcessor();
    testing_support::setParameter (*p, "expert_mode", 1.0f);
    testing_support::setParameter (*p, "stat_max_red", 10.0f);
    p->prepareToPlay (48000.0, 256);
    auto& engine = p->getEngine (0);

    std::atomic<bool> running { true };
    std::atomic<long> samplesSeen { 0 };
    std::thread audio ([&]
    {
        const auto signal = testing_support::noise (256, 0.2f, 3);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 600; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, signal.data(), 256);
            p->processBlock (buffer, midi);
        }
        running = false;
    });

    float sink = 0.0f;
    int rounds = 0;
    while (running || rounds < 10)
    {
        float row[1025];
        engine.spectrumFrames.copyFrame (0, row, nullptr, 1025);
        engine.gainFrames.copyFrame (1, row, nullptr, 1025);
        sink += engine.gainFrames.readLogMagnitude (1, 100) + engine.inputLevel.load() + engine.outputLevel.load() + engine.sampleRate.load();
        for (auto& e : { &p->getEngine (0), &p->getEngine (1), &p->getEngine (2) })
            e->soloMid = (rounds % 2) == 0;

        engine.inputSampleSink.set ([&samplesSeen] (float) { samplesSeen.fetch_add (1, std::memory_order_relaxed); });
        engine.outputSampleSink.set ([&samplesSeen] (float) { samplesSeen.fetch_add (1, std::memory_order_relaxed); });
        std::this_thread::yield();
        engine.inputSampleSink.clear();
        engine.outputSampleSink.clear();
        ++rounds;
    }
    audio.join();
    EXPECT_TRUE (std::isfinite (sink));
    EXPECT_GT (rounds, 0);
}

// Models are replaced by the loading window's thread or a state restore while the audio thread
// runs inference in the same slots: the swap must never let a run use a model being destroyed.
TEST (ConcurrentViews, SwappingModelsWhileInferenceRuns)
{
    auto p = testing_support::makeProcessor();
    testing_support::setParameter (*p, "spectral_mode", 1.0f);
    p->prepareToPlay (48000.0, 256);
    auto& engine = p->getEngine (0);
    const auto text = testing_support::constantMaskModelJson (1.0f);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        const auto signal = testing_support::noise (256, 0.2f, 5);
        juce::AudioBuffer<float> buffer (1, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 1500; ++block)
        {
            buffer.copyFrom (0, 0, signal.data(), 256);
            p->processBlock (buffer, midi);
        }
        running = false;
    });

    int swaps = 0;
    while (running)
    {
        const auto slot = (size_t) (swaps % 3);
        engine.modelSlots[slot]->installModel (ModelSlot::parseModel (text), swaps % 2 == 0 ? "constant" : ModelSlot::builtInName);
        ++swaps;
    }
    audio.join();
    EXPECT_GT (swaps, 0);
    for (auto& slot : engine.modelSlots)
        EXPECT_FALSE (slot->isLoading());
}
