// Counts heap allocations made by processBlock once the processor is prepared: operator new and,
// through the network runner's counter, malloc too (Eigen allocates with malloc). Linking the
// counter replaces the global allocation functions, so this binary is kept apart from the others.
#include <gtest/gtest.h>

#include "plugin/LunaroAudioProcessor.h"
#include "engine/ModelSlot.h"
#include "inference/AllocationCounter.h"
#include "inference/Model.h"
#include "support/FakeModels.h"
#include "support/TestSignals.h"

using quelora::testing::AllocationCounter;

TEST (ProcessBlockAllocation, NoneAfterPrepare)
{
    struct Case
    {
        double rate;
        int channels;
        bool spectral, expert, withSinks;
        int blockSize;
        bool otherModelInMidBand = false;
    };
    // Every case runs the transforms; spectral mode runs the three bands through one batched pass,
    // or, with another model in the mid band (a load half done), that band on its own.
    const Case cases[] = {
        { 48000.0, 1, false, false, false, 512 },
        { 48000.0, 2, false, true, true, 480 },
        { 44100.0, 2, true, true, true, 4096 },
        { 96000.0, 2, true, false, true, 333 },
        { 48000.0, 1, true, false, false, 256, true },
        { 22050.0, 1, false, true, false, 1024 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + std::to_string (c.rate) + " channels " + std::to_string (c.channels));
        auto p = testing_support::makeProcessor();
        testing_support::setParameter (*p, "spectral_mode", c.spectral ? 1.0f : 0.0f);
        testing_support::setParameter (*p, "expert_mode", c.expert ? 1.0f : 0.0f);
        testing_support::setParameter (*p, "stat_max_red", 12.0f);
        testing_support::setParameter (*p, "instat_max_red", 30.0f);
        if (c.otherModelInMidBand)
            p->getEngine (0).modelSlots[1]->installModel (ModelSlot::parseModel (testing_support::constantMaskModelJson (1.0f)), "other");
        p->prepareToPlay (c.rate, c.blockSize);
        if (c.withSinks)
        {
            p->getEngine (0).inputSampleSink.set ([] (float) {});
            p->getEngine (0).outputSampleSink.set ([] (float) {});
        }

        const auto signal = testing_support::noise (c.blockSize, 0.3f, 1);
        juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
        juce::MidiBuffer midi;
        auto* bypass = p->parameters.getRawParameterValue ("bypass");
        auto runBlocks = [&] (int count)
        {
            for (int b = 0; b < count; ++b)
            {
                // The bypass parameter switched now and then, as a host's automation does it: the
                // processor then fades between the engines' output and the delayed input.
                if (b % 5 == 0)
                    bypass->store (b % 10 == 0 ? 1.0f : 0.0f);
                for (int ch = 0; ch < c.channels; ++ch)
                    buffer.copyFrom (ch, 0, signal.data(), c.blockSize);
                // Host bypass now and then: it keeps the engines running too.
                if (b % 7 == 3)
                    p->processBlockBypassed (buffer, midi);
                else
                    p->processBlock (buffer, midi);
            }
        };

        runBlocks (20);   // warm-up: every lazily created object exists now
        AllocationCounter::start();
        runBlocks (200);
        EXPECT_EQ (AllocationCounter::stop(), 0u);

        p->getEngine (0).inputSampleSink.clear();
        p->getEngine (0).outputSampleSink.clear();
    }
}
