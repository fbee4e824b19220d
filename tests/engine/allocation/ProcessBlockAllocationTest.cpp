// Counts heap allocations made by processBlock once the processor is prepared. This binary
// replaces the global allocation functions, so it is kept apart from the other tests.
#include <gtest/gtest.h>

#include "engine/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };

void* countedAllocation (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    return std::malloc (size == 0 ? 1 : size);
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

TEST (ProcessBlockAllocation, NoneAfterPrepare)
{
    struct Case
    {
        double rate;
        int channels;
        bool spectral, expert, withSinks;
        int blockSize;
    };
    const Case cases[] = {
        { 48000.0, 1, false, false, false, 512 },
        { 48000.0, 2, false, true, true, 480 },
        { 44100.0, 2, true, true, true, 4096 },
        { 96000.0, 2, true, false, true, 333 },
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
        p->prepareToPlay (c.rate, c.blockSize);
        if (c.withSinks)
        {
            p->getEngine (0).inputSampleSink.set ([] (float) {});
            p->getEngine (0).outputSampleSink.set ([] (float) {});
        }

        const auto signal = testing_support::noise (c.blockSize, 0.3f, 1);
        juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
        juce::MidiBuffer midi;
        auto runBlocks = [&] (int count)
        {
            for (int b = 0; b < count; ++b)
            {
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
        allocations = 0;
        counting = true;
        runBlocks (200);
        counting = false;
        EXPECT_EQ (allocations.load(), 0);

        p->getEngine (0).inputSampleSink.clear();
        p->getEngine (0).outputSampleSink.clear();
    }
}
