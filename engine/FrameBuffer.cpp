#include "engine/FrameBuffer.h"

#include <algorithm>
#include <cmath>

FrameBuffer::FrameBuffer (int framesToHold, int binsPerFrame)
{
    setup (1, framesToHold, binsPerFrame);
}

void FrameBuffer::setup (int channels, int frames, int bins)
{
    numChannels = std::max (1, channels);
    numFrames = std::max (1, frames);
    numBins = std::max (1, bins);
    // Only channel 0 is ever pushed or read; the other layers are kept for the shape's sake.
    const auto size = (size_t) numChannels * (size_t) numFrames * (size_t) numBins;
    magnitudes.resize (size, 0.0f);
    phases.resize (size, 0.0f);
    writeIndex = std::min (writeIndex, numFrames - 1);
}

void FrameBuffer::writeRow (const float* magnitudesIn, const float* phasesIn) noexcept
{
    const auto offset = (size_t) writeIndex * (size_t) numBins;
    std::copy (magnitudesIn, magnitudesIn + numBins, magnitudes.begin() + (std::ptrdiff_t) offset);
    std::copy (phasesIn, phasesIn + numBins, phases.begin() + (std::ptrdiff_t) offset);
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
    std::fill (magnitudes.begin(), magnitudes.end(), 0.0f);
    std::fill (phases.begin(), phases.end(), 0.0f);
    writeIndex = 0;
}

int FrameBuffer::rowForLag (int lag) const noexcept
{
    if (lag < 0 || lag >= numFrames)
        return -1;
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
    const float logValue = std::log (magnitude);
    return std::isfinite (logValue) ? logValue : floorValue;
}
