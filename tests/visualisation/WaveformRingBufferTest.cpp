#include <gtest/gtest.h>

#include "visualisation/WaveformRingBuffer.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using Entry = WaveformRingBuffer::Entry;

std::vector<Entry> entriesOf (const WaveformRingBuffer& ring, int* newest = nullptr)
{
    std::vector<Entry> copy ((size_t) ring.getNumEntries());
    const int w = ring.snapshot (copy.data());
    if (newest != nullptr)
        *newest = w;
    return copy;
}
} // namespace

TEST (WaveformRingBuffer, EachEntryHoldsTheOpenerAndTheNext699Samples)
{
    WaveformRingBuffer ring (512, 700);
    EXPECT_EQ (ring.getWriteIndex(), 0);

    // The first sample completes the zero entry at index 1 and opens the next entry.
    ring.pushSample (-0.25f);
    int w = 0;
    auto entries = entriesOf (ring, &w);
    EXPECT_EQ (w, 1);
    EXPECT_EQ (entries[1].min, 0.0f);
    EXPECT_EQ (entries[1].max, 0.0f);

    // 699 more samples stay in the open entry; the largest is the last of them.
    for (int i = 1; i < 700; ++i)
        ring.pushSample (i == 699 ? 0.75f : 0.1f);
    EXPECT_EQ (ring.getWriteIndex(), 1);

    // The 700th sample after the opener completes it and opens the next with itself.
    ring.pushSample (2.0f);
    entries = entriesOf (ring, &w);
    EXPECT_EQ (w, 2);
    EXPECT_EQ (entries[2].min, -0.25f);
    EXPECT_EQ (entries[2].max, 0.75f);

    for (int i = 1; i < 700; ++i)
        ring.pushSample (0.5f);
    ring.pushSample (0.0f);
    entries = entriesOf (ring, &w);
    EXPECT_EQ (w, 3);
    EXPECT_EQ (entries[3].min, 0.5f);
    EXPECT_EQ (entries[3].max, 2.0f);
}

TEST (WaveformRingBuffer, IndexWrapsAfter512Entries)
{
    WaveformRingBuffer ring (512, 700);
    ring.pushSample (0.0f);
    const struct
    {
        int entriesMore, index;
    } steps[] = { { 509, 510 }, { 1, 511 }, { 1, 0 }, { 1, 1 }, { 512, 1 } };
    float marker = 1.0f;
    for (const auto& step : steps)
    {
        for (int e = 0; e < step.entriesMore; ++e)
        {
            for (int i = 0; i < 699; ++i)
                ring.pushSample (marker);
            ring.pushSample (0.0f);
            marker += 1.0f;
        }
        int w = -1;
        const auto entries = entriesOf (ring, &w);
        EXPECT_EQ (w, step.index);
        // The newest entry is the one just completed, whole.
        EXPECT_EQ (entries[(size_t) w].max, marker - 1.0f);
    }
}

TEST (WaveformRingBuffer, NonFiniteSamplesCountAsSilence)
{
    WaveformRingBuffer ring (4, 3);
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : { 0.5f, std::nanf (""), inf, -inf, -0.5f, 0.0f, 0.0f })
        ring.pushSample (v);
    for (const auto& e : entriesOf (ring))
    {
        EXPECT_TRUE (std::isfinite (e.min) && std::isfinite (e.max));
        EXPECT_LE (e.max, 0.5f);
        EXPECT_GE (e.min, -0.5f);
    }
}

// The audio thread fills a ring while the painter copies it. Every entry is stamped with its
// sequence number (min == max == number, the first completed entry being 0), so a reader can
// tell a torn entry (min != max) and a stale newest entry (not the number the published count
// names). Run under ThreadSanitizer by the test command.
TEST (ConcurrentViews, WaveformRingReaderNeverSeesATornOrStaleNewestEntry)
{
    constexpr int numEntries = 512;
    constexpr int samplesPerEntry = 8;
    constexpr int entriesToWrite = 1 << 20;
    WaveformRingBuffer ring (numEntries, samplesPerEntry);
    std::atomic<bool> done { false };

    std::thread producer ([&]
    {
        // Sample k opens or follows the entry numbered floor(k / samplesPerEntry) + 1; the
        // zero entry completed by the first sample is number 0.
        for (int k = 0; k < entriesToWrite * samplesPerEntry; ++k)
            ring.pushSample ((float) (k / samplesPerEntry + 1));
        done = true;
    });

    std::vector<Entry> copy (numEntries);
    long snapshots = 0, judged = 0, failures = 0;
    constexpr int checkedBehindNewest = 32;
    while (! done.load())
    {
        const auto before = ring.getCompletedEntries();
        const int w = ring.snapshot (copy.data());
        const auto after = ring.getCompletedEntries();
        ++snapshots;
        // When the consumer was held up for most of a lap, even the newest entries may have been
        // overwritten while it copied; such a copy proves nothing either way.
        if (before < (uint64_t) checkedBehindNewest + 1 || after - before >= (uint64_t) (numEntries - checkedBehindNewest))
            continue;
        ++judged;

        // The newest entry is whole and is the one the published count names.
        const auto& newest = copy[(size_t) w];
        const auto number = (uint64_t) newest.max;
        bool ok = newest.min == newest.max && number + 1 >= before && number + 1 <= after
                  && (int) ((number + 1) % numEntries) == w;
        for (int i = 1; i <= checkedBehindNewest && ok; ++i)
        {
            const auto& older = copy[(size_t) ((w - i + numEntries) % numEntries)];
            ok = older.min == older.max && older.max == newest.max - (float) i;
        }
        failures += ok ? 0 : 1;
    }
    producer.join();

    EXPECT_EQ (failures, 0) << "of " << judged << " judged snapshots (" << snapshots << " in all)";
    EXPECT_GT (judged, snapshots / 2);
    int w = 0;
    copy = entriesOf (ring, &w);
    EXPECT_EQ (ring.getCompletedEntries(), (uint64_t) entriesToWrite);
    EXPECT_EQ (copy[(size_t) w].max, (float) entriesToWrite - 1.0f);
}
