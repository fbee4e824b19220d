#include "visualisation/WaveformRingBuffer.h"

#include <algorithm>
#include <cmath>

WaveformRingBuffer::WaveformRingBuffer (int entriesToHold, int samplesInEachEntry)
    : numEntries (std::max (1, entriesToHold)),
      samplesPerEntry (std::max (1, samplesInEachEntry)),
      entries (new StoredEntry[(size_t) numEntries])
{
    for (int i = 0; i < numEntries; ++i)
        entries[(size_t) i].store ({}, std::memory_order_relaxed);
}

void WaveformRingBuffer::pushSample (float v) noexcept
{
    if (! std::isfinite (v))
        v = 0.0f;

    if (--samplesLeft > 0)
    {
        currentMin = std::min (currentMin, v);
        currentMax = std::max (currentMax, v);
        return;
    }

    // This thread is the only writer of the count, so the relaxed load sees its own last store.
    // The entry is stored before the count that makes it the newest is published.
    const auto completed = completedEntries.load (std::memory_order_relaxed) + 1;
    entries[(size_t) indexOf (completed)].store ({ currentMin, currentMax }, std::memory_order_relaxed);
    completedEntries.store (completed, std::memory_order_release);

    samplesLeft = samplesPerEntry;
    currentMin = currentMax = v;
}

int WaveformRingBuffer::snapshot (Entry* dest) const noexcept
{
    // A copy that overlaps the completion of entries may hold some of the oldest already
    // overwritten by newer ones; copying again (microseconds against an entry's milliseconds)
    // nearly always gives a consistent picture. The count used was read before its copy, so the
    // entry it names is in the copy complete unless a whole lap was written during the copy.
    constexpr int attempts = 3;
    auto newest = completedEntries.load (std::memory_order_acquire);
    for (int attempt = 1;; ++attempt)
    {
        for (int i = 0; i < numEntries; ++i)
            dest[i] = entries[(size_t) i].load (std::memory_order_relaxed);

        const auto after = completedEntries.load (std::memory_order_acquire);
        if (after == newest || attempt == attempts)
            return indexOf (newest);
        newest = after;
    }
}
