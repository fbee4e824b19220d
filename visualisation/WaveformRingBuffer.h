#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

/**
    One trace of the live waveform: a ring of {min, max} entries, each summarising a fixed number
    of consecutive samples.

    One thread (the audio thread, through a sample sink) pushes samples; any other thread may take
    snapshots at any moment. Neither side locks, waits or allocates. An entry is completely written
    before the index that makes it the newest is published, and entries are stored and loaded
    whole, so a reader never sees a half-written or stale newest entry.
*/
class WaveformRingBuffer
{
public:
    struct Entry
    {
        float min = 0.0f;
        float max = 0.0f;
    };

    /** All entries start as {0, 0}; the first sample pushed completes the zero entry at index 1. */
    WaveformRingBuffer (int numEntries, int samplesPerEntry);

    WaveformRingBuffer (const WaveformRingBuffer&) = delete;
    WaveformRingBuffer& operator= (const WaveformRingBuffer&) = delete;

    /** Producer, one thread only: folds one sample into the entry being gathered. Every
        samplesPerEntry-th sample completes that entry and opens the next one. Non-finite samples
        count as silence, so nothing downstream ever sees them. */
    void pushSample (float v) noexcept;

    /** Consumer, any thread: copies all getNumEntries() entries into dest and returns the index
        of the newest completed entry among them. */
    int snapshot (Entry* dest) const noexcept;

    /** Index of the newest completed entry. */
    int getWriteIndex() const noexcept { return indexOf (completedEntries.load (std::memory_order_acquire)); }
    /** Entries completed since construction; the newest is at index (this mod getNumEntries()). */
    uint64_t getCompletedEntries() const noexcept { return completedEntries.load (std::memory_order_acquire); }
    int getNumEntries() const noexcept { return numEntries; }
    int getSamplesPerEntry() const noexcept { return samplesPerEntry; }

private:
    int indexOf (uint64_t completed) const noexcept { return (int) (completed % (uint64_t) numEntries); }

    // Packed so that an entry is one lock-free atomic store and load.
    using StoredEntry = std::atomic<Entry>;
    static_assert (StoredEntry::is_always_lock_free, "ring entries must be lock-free");

    const int numEntries;
    const int samplesPerEntry;
    std::unique_ptr<StoredEntry[]> entries;
    // A count rather than an index, so a reader can tell "nothing completed" from "a whole lap completed".
    std::atomic<uint64_t> completedEntries { 0 };

    // Touched by the producer only.
    float currentMin = 0.0f;
    float currentMax = 0.0f;
    int samplesLeft = 0;
};
