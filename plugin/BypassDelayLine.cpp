/*
 * A circular buffer for one channel: each sample is stored at writeIndex, which then advances and
 * wraps, and process reads back the sample stored delay steps earlier.
 */
#include "plugin/BypassDelayLine.h"

#include <algorithm>

void BypassDelayLine::prepare (int delaySamples)
{
    // One more than the delay, so the delay always stays below the size; never smaller than
    // defaultSize.
    buffer.assign ((size_t) std::max (defaultSize, delaySamples + 1), 0.0f);
    writeIndex = 0;
}

void BypassDelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

void BypassDelayLine::process (float* samples, int numSamples, int delaySamples) noexcept
{
    const int size = (int) buffer.size();
    // With delay 0, readIndex is the slot just written, so output equals input.
    const int delay = std::clamp (delaySamples, 0, size - 1);
    for (int i = 0; i < numSamples; ++i)
    {
        buffer[(size_t) writeIndex] = samples[i];
        writeIndex = writeIndex + 1 == size ? 0 : writeIndex + 1;
        int readIndex = writeIndex - 1 - delay;
        if (readIndex < 0)
            readIndex += size;
        samples[i] = buffer[(size_t) readIndex];
    }
}

// Advances the same index as process, so a later process call continues the same history.
void BypassDelayLine::write (const float* samples, int numSamples) noexcept
{
    const int size = (int) buffer.size();
    for (int i = 0; i < numSamples; ++i)
    {
        buffer[(size_t) writeIndex] = samples[i];
        writeIndex = writeIndex + 1 == size ? 0 : writeIndex + 1;
    }
}
