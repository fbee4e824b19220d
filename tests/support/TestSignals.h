#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>
#include <memory>
#include <vector>

class LunaroAudioProcessor;

namespace testing_support
{
/** A processor made the way hosts make it, through the plug-in factory. */
std::unique_ptr<LunaroAudioProcessor> makeProcessor();

/** Sets a parameter by ID to a plain (unnormalised) value. */
void setParameter (LunaroAudioProcessor& processor, const char* id, float plainValue);

/** Deterministic white noise in [-amplitude, amplitude]. */
std::vector<float> noise (int numSamples, float amplitude, unsigned seed);

/** noise() whose level drops to a tenth in every other stretch of stepLength samples, so the
    steady-noise reduction changes from frame to frame and leaves the loud stretches mostly alone. */
std::vector<float> steppedNoise (int numSamples, float amplitude, unsigned seed, int stepLength);

/** Root mean square of signal[from, to); to is clamped to the end. */
double rms (const std::vector<float>& signal, size_t from, size_t to = std::numeric_limits<size_t>::max());

/** Speech-like sound with clicks: syllables of a voiced buzz (a glottal pulse train through three
    formants, pitch gliding around 120-200 Hz) separated by pauses, a little steady hiss, and
    sharp clicks (decaying bursts of about 3 ms) about five times a second, some of them in
    the pauses. Deterministic for a seed. */
std::vector<float> speechWithClicks (int numSamples, double sampleRate, unsigned seed);

/** Runs channels (one vector per channel) through processBlock in blocks of blockSize; returns the output. */
std::vector<std::vector<float>> processInBlocks (LunaroAudioProcessor& processor,
                                                 const std::vector<std::vector<float>>& input,
                                                 int blockSize,
                                                 bool bypassed = false);

/** Applies JUCE's 75 Hz high-pass (as the engine's input filter) to a signal. */
std::vector<float> highPassed (const std::vector<float>& signal, double sampleRate);
} // namespace testing_support
