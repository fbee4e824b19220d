#pragma once

#include <cstddef>
#include <mutex>

/**
    A fixed ring of spectral frames (a magnitude row and a phase row each) with its own mutex.

    The audio thread pushes one frame per hop; readers find a row by its frame lag (0 = newest).
    Rows exist from construction on, so every (frame, bin) can be read at any time. Only the
    pushing thread may read rows without holding the mutex.
*/
class FrameBuffer
{
public:
    FrameBuffer (int numFrames, int numBins);

    /** Sizes the rows; keeps values inside the new dimensions. Takes no lock. */
    void setup (int numChannels, int numFrames, int numBins);

    /** Copies numBins values of each array into the next row. Never allocates. A null phase
        array stands for a row of zeros. */
    void pushFrame (const float* magnitudes, const float* phases);

    /** Like pushFrame, but skips the frame (returns false) when a reader holds the mutex,
        so the audio thread never waits for the message thread. */
    bool tryPushFrame (const float* magnitudes, const float* phases);

    /** Zeroes every row and restarts at row 0; the dimensions stay. */
    void clear();

    /** Row index of the frame pushed `lag` pushes before the newest, or -1 when there is none.
        The caller holds the mutex, or is the pushing thread. */
    int rowForLag (int lag) const noexcept;

    /** Row data; the caller holds the mutex, or is the pushing thread. */
    const float* magnitudeRow (int row) const noexcept { return magnitudes.data() + (size_t) row * (size_t) numBins; }
    const float* phaseRow (int row) const noexcept { return phases.data() + (size_t) row * (size_t) numBins; }

    /** Copies the row at `lag` into the given arrays (either may be null) under the mutex.
        Returns false, leaving the arrays untouched, when the lag has no row. */
    bool copyFrame (int lag, float* magnitudesOut, float* phasesOut, int count) const;

    /** Natural log of one magnitude under the mutex, floorValue for zero, missing or non-finite values. */
    float readLogMagnitude (int lag, int bin) const;

    /** Natural log of a magnitude, floorValue for zero or a non-finite result. */
    static float toLogMagnitude (float magnitude) noexcept;

    std::mutex& getMutex() const noexcept { return mutex; }
    int getNumFrames() const noexcept { return numFrames; }
    int getNumBins() const noexcept { return numBins; }
    int getWriteIndex() const noexcept { return writeIndex; }

    static constexpr float floorValue = -20.0f;

private:
    /** Floats that read as zero from the start, on pages the system fills only when first
        written: an instance opens without zero-filling megabytes of rows, and rows nothing
        writes (zero phases, a ring no engine pushes into) never take memory. */
    class ZeroedFloats
    {
    public:
        ZeroedFloats() = default;
        ~ZeroedFloats();
        ZeroedFloats (const ZeroedFloats&) = delete;
        ZeroedFloats& operator= (const ZeroedFloats&) = delete;

        /** New storage of `count` zeros; throws std::bad_alloc when the system refuses. */
        void allocate (size_t count);
        float* data() noexcept { return values; }
        const float* data() const noexcept { return values; }
        size_t size() const noexcept { return count; }
        void swap (ZeroedFloats& other) noexcept;

    private:
        void release() noexcept;
        float* values = nullptr;
        size_t count = 0;
        size_t bytes = 0;
    };

    void writeRow (const float* magnitudesIn, const float* phasesIn) noexcept;

    mutable std::mutex mutex;
    int writeIndex = 0;
    int numFrames = 0;
    int numChannels = 0;
    int numBins = 0;
    ZeroedFloats magnitudes;
    ZeroedFloats phases;
    // Until a push brings phases, every phase row is zero and is left unwritten.
    bool phasesWritten = false;
};
