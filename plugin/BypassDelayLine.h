#pragma once

#include <vector>

/** Delays one channel by a whole number of samples while the host bypasses the plug-in. */
struct BypassDelayLine
{
    /** Room for the largest latency up to 192 kHz (12,291) plus the sample being written. */
    static constexpr int defaultSize = 12292;

    int writeIndex = 0;
    std::vector<float> buffer = std::vector<float> (defaultSize, 0.0f);

    /** Makes room for a delay and zeroes the line. Allocates: call from prepareToPlay only. */
    void prepare (int delaySamples);
    void clear() noexcept;
    /** Takes samples in without giving any out, keeping the line current while it is not heard. */
    void write (const float* samples, int numSamples) noexcept;
    /** Replaces each sample by the one `delaySamples` earlier. */
    void process (float* samples, int numSamples, int delaySamples) noexcept;
};
