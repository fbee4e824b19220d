/*
 * Keeps a ring of spectral rows in storage that starts out zero, guarded by one mutex.
 * ZeroedFloats takes zeroed pages from the system, or calloc under AddressSanitizer. setup sizes
 * the magnitude and phase arrays, and writeRow fills the row at writeIndex and advances it. The
 * push, copy and read methods do their work under the mutex, and rowForLag counts back from the
 * row written last.
 */
#include "engine/FrameBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// Under AddressSanitizer the rows come from the heap, where it can see an overrun.
#if defined(__SANITIZE_ADDRESS__)
 #define QUELORA_FRAME_ROWS_ON_HEAP 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define QUELORA_FRAME_ROWS_ON_HEAP 1
 #endif
#endif
#ifndef QUELORA_FRAME_ROWS_ON_HEAP
 #define QUELORA_FRAME_ROWS_ON_HEAP 0
#endif

#if QUELORA_FRAME_ROWS_ON_HEAP
 #include <cstdlib>
#elif defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#else
 #include <sys/mman.h>
#endif

FrameBuffer::ZeroedFloats::~ZeroedFloats()
{
    release();
}

// Old storage is released first, so if allocation fails the object is left empty rather than
// holding old data.
void FrameBuffer::ZeroedFloats::allocate (size_t newCount)
{
    release();
    if (newCount == 0)
        return;
    const size_t newBytes = newCount * sizeof (float);
    // Fresh anonymous pages read as zero and cost nothing until written.
#if QUELORA_FRAME_ROWS_ON_HEAP
    void* memory = std::calloc (newCount, sizeof (float));
    if (memory == nullptr)
        throw std::bad_alloc();
#elif defined(_WIN32)
    void* memory = VirtualAlloc (nullptr, newBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr)
        throw std::bad_alloc();
#else
    void* memory = mmap (nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
#endif
    values = static_cast<float*> (memory);
    count = newCount;
    bytes = newBytes;
}

void FrameBuffer::ZeroedFloats::release() noexcept
{
    if (values != nullptr)
    {
#if QUELORA_FRAME_ROWS_ON_HEAP
        std::free (values);
#elif defined(_WIN32)
        // MEM_RELEASE takes size 0 and frees the whole region VirtualAlloc returned.
        VirtualFree (values, 0, MEM_RELEASE);
#else
        // munmap needs the mapped length, which is why bytes is kept alongside count.
        munmap (values, bytes);
#endif
    }
    values = nullptr;
    count = 0;
    bytes = 0;
}

void FrameBuffer::ZeroedFloats::swap (ZeroedFloats& other) noexcept
{
    std::swap (values, other.values);
    std::swap (count, other.count);
    std::swap (bytes, other.bytes);
}

FrameBuffer::FrameBuffer (int framesToHold, int binsPerFrame)
{
    setup (1, framesToHold, binsPerFrame);
}

void FrameBuffer::setup (int channels, int frames, int bins)
{
    const int newChannels = std::max (1, channels);
    const int newFrames = std::max (1, frames);
    const int newBins = std::max (1, bins);
    // Only channel 0 is ever pushed or read; the other layers are kept for the shape's sake.
    const auto size = (size_t) newChannels * (size_t) newFrames * (size_t) newBins;

    // Builds new zeroed storage, copies the overlapping part of each old row into it, then swaps
    // it in; the old storage is freed when resized leaves scope.
    const auto resize = [&] (ZeroedFloats& values, bool copyOld)
    {
        ZeroedFloats resized;
        resized.allocate (size);
        if (copyOld && values.data() != nullptr)
        {
            const int keptChannels = std::min (numChannels, newChannels);
            const int keptFrames = std::min (numFrames, newFrames);
            const int keptBins = std::min (numBins, newBins);
            // Rows are laid out [channel][frame][bin]: going from 4 frames of 10 bins to 8 frames
            // of 6 bins copies the first 6 bins of frames 0 to 3.
            for (int c = 0; c < keptChannels; ++c)
                for (int f = 0; f < keptFrames; ++f)
                    std::memcpy (resized.data() + ((size_t) c * (size_t) newFrames + (size_t) f) * (size_t) newBins,
                                 values.data() + ((size_t) c * (size_t) numFrames + (size_t) f) * (size_t) numBins,
                                 (size_t) keptBins * sizeof (float));
        }
        values.swap (resized);
    };
    resize (magnitudes, true);
    // Phases never written are all zero, so fresh zeroed storage already holds them without a
    // copy.
    resize (phases, phasesWritten);

    numChannels = newChannels;
    numFrames = newFrames;
    numBins = newBins;
    // Keeps the next write inside a shrunken ring: with 8 frames at writeIndex 6 shrunk to 4
    // frames, writing resumes at row 3.
    writeIndex = std::min (writeIndex, numFrames - 1);
}

void FrameBuffer::writeRow (const float* magnitudesIn, const float* phasesIn) noexcept
{
    const auto offset = (size_t) writeIndex * (size_t) numBins;
    std::copy (magnitudesIn, magnitudesIn + numBins, magnitudes.data() + offset);
    if (phasesIn != nullptr)
    {
        std::copy (phasesIn, phasesIn + numBins, phases.data() + offset);
        phasesWritten = true;
    }
    else if (phasesWritten)
    {
        // Once phases have been written, a push without them must clear its row, or that row would
        // keep an older frame's phases.
        std::fill (phases.data() + offset, phases.data() + offset + numBins, 0.0f);
    }
    writeIndex = (writeIndex + 1 == numFrames) ? 0 : writeIndex + 1;
}

void FrameBuffer::pushFrame (const float* magnitudesIn, const float* phasesIn)
{
    const std::lock_guard<std::mutex> lock (mutex);
    writeRow (magnitudesIn, phasesIn);
}

bool FrameBuffer::tryPushFrame (const float* magnitudesIn, const float* phasesIn)
{
    const std::unique_lock<std::mutex> lock (mutex, std::try_to_lock);
    if (! lock.owns_lock())
        return false;
    writeRow (magnitudesIn, phasesIn);
    return true;
}

void FrameBuffer::clear()
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Writing every magnitude row here, off the audio thread, also brings its pages in, so the
    // pushes that follow never wait for the system to supply one.
    std::fill (magnitudes.data(), magnitudes.data() + magnitudes.size(), 0.0f);
    if (phasesWritten)
        std::fill (phases.data(), phases.data() + phases.size(), 0.0f);
    // All phase rows are zero again, matching the state where none were ever written, so later
    // phase-less pushes can skip them.
    phasesWritten = false;
    writeIndex = 0;
}

int FrameBuffer::rowForLag (int lag) const noexcept
{
    if (lag < 0 || lag >= numFrames)
        return -1;
    // writeIndex is the row the next push fills, so the newest is the row before it: with 4 frames
    // and writeIndex 1, lag 0 is row 0 and lag 1 wraps to row 3; with writeIndex 0, lag 0 is row
    // 3.
    const int w = writeIndex == 0 ? numFrames : writeIndex;
    int row = w - 1 - lag;
    if (row < 0)
        row += numFrames;
    return row;
}

bool FrameBuffer::copyFrame (int lag, float* magnitudesOut, float* phasesOut, int count) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    const int row = rowForLag (lag);
    if (row < 0)
        return false;
    const int n = std::min (count, numBins);
    if (magnitudesOut != nullptr)
        std::copy (magnitudeRow (row), magnitudeRow (row) + n, magnitudesOut);
    if (phasesOut != nullptr)
        std::copy (phaseRow (row), phaseRow (row) + n, phasesOut);
    return true;
}

float FrameBuffer::readLogMagnitude (int lag, int bin) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    const int row = rowForLag (lag);
    if (row < 0 || bin < 0 || bin >= numBins)
        return floorValue;
    return toLogMagnitude (magnitudeRow (row)[bin]);
}

float FrameBuffer::toLogMagnitude (float magnitude) noexcept
{
    if (magnitude == 0.0f)
        return floorValue;
    // A negative magnitude gives NaN and an infinite one infinity, both mapped to floorValue; tiny
    // positive values are not clamped, so 1e-30 gives about -69.1.
    const float logValue = std::log (magnitude);
    return std::isfinite (logValue) ? logValue : floorValue;
}
