/*
 * Helpers that make processors, set their parameters, synthesise test signals and run audio
 * through a processor block by block. Every generator draws from an mt19937 seeded by the caller,
 * so a seed always repeats the same samples. steppedNoise and the hiss in speechWithClicks both
 * come from noise. processInBlocks copies each block into a buffer, calls processBlock or
 * processBlockBypassed, and copies the result back.
 */
#include "support/TestSignals.h"

#include "plugin/LunaroAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>

// Declared here so that tests get their processor from the same factory function a host calls.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace testing_support
{
std::unique_ptr<LunaroAudioProcessor> makeProcessor()
{
    // The result is null if the factory's object is not a LunaroAudioProcessor, which callers
    // assert against.
    return std::unique_ptr<LunaroAudioProcessor> (dynamic_cast<LunaroAudioProcessor*> (createPluginFilter()));
}

void setParameter (LunaroAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    jassert (parameter != nullptr);
    // The plain value is converted to the normalised 0..1 range, and the change is sent to the
    // parameter's listeners.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

std::vector<float> noise (int numSamples, float amplitude, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    std::vector<float> samples ((size_t) numSamples);
    for (auto& s : samples)
        s = distribution (generator);
    return samples;
}

std::vector<float> steppedNoise (int numSamples, float amplitude, unsigned seed, int stepLength)
{
    auto samples = noise (numSamples, amplitude, seed);
    for (size_t i = 0; i < samples.size(); ++i)
        if ((i / (size_t) stepLength) % 2 == 1)
            samples[i] *= 0.1f;
    return samples;
}

double rms (const std::vector<float>& signal, size_t from, size_t to)
{
    // When from equals to, the division below is 0/0 and the result is NaN.
    to = std::min (to, signal.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) signal[i] * signal[i];
    return std::sqrt (sum / (double) (to - from));
}

std::vector<float> speechWithClicks (int numSamples, double sampleRate, unsigned seed)
{
    std::mt19937 random (seed);
    const auto uniform = [&random] (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (random); };
    std::vector<float> out ((size_t) numSamples, 0.0f);

    // Voiced syllables: a pulse train through three formant resonators under a raised-cosine envelope.
    struct Vowel { double f1, f2, f3; };
    const Vowel vowels[] = { { 730, 1090, 2440 }, { 270, 2290, 3010 }, { 300, 870, 2240 }, { 530, 1840, 2480 }, { 570, 840, 2410 } };
    std::array<juce::IIRFilter, 3> formants;
    const double formantGains[] = { 1.0, 0.5, 0.25 };
    double phase = 0.0;
    // The first syllable starts after 0.2 s, which is sample 9600 at 48 kHz.
    int position = (int) (0.2 * sampleRate);
    int syllablesInPhrase = 0;
    while (position < numSamples)
    {
        const int length = (int) (uniform (0.15, 0.35) * sampleRate);
        const auto& vowel = vowels[(size_t) std::uniform_int_distribution<int> (0, 4) (random)];
        const double frequencies[] = { vowel.f1, vowel.f2, vowel.f3 };
        for (size_t k = 0; k < formants.size(); ++k)
            formants[k].setCoefficients (juce::IIRCoefficients::makeBandPass (sampleRate, frequencies[k], 8.0));
        const double basePitch = uniform (120.0, 200.0);
        const double glide = uniform (-0.3, 0.3);
        for (int i = 0; i < length && position + i < numSamples; ++i)
        {
            const double t = (double) i / (double) length;
            const double pitch = basePitch * (1.0 + glide * t);
            // The phase counts pitch cycles and gives a unit pulse each time it passes 1. At 150
            // Hz and 48 kHz, that is one pulse every 320 samples.
            phase += pitch / sampleRate;
            float pulse = 0.0f;
            if (phase >= 1.0)
            {
                phase -= 1.0;
                pulse = 1.0f;
            }
            float voiced = 0.0f;
            for (size_t k = 0; k < formants.size(); ++k)
                voiced += (float) formantGains[k] * formants[k].processSingleSampleRaw (pulse);
            // The raised cosine is 0 at the syllable's start and end and 1 at its middle.
            const auto envelope = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * t));
            out[(size_t) (position + i)] += envelope * voiced;
        }
        position += length;
        // Short gaps between syllables, a longer pause after each phrase.
        const bool phraseEnds = ++syllablesInPhrase >= 4 + (int) uniform (0.0, 3.0);
        if (phraseEnds)
            syllablesInPhrase = 0;
        position += (int) ((phraseEnds ? uniform (0.5, 0.9) : uniform (0.04, 0.2)) * sampleRate);
    }

    float peak = 0.0f;
    for (auto x : out)
        peak = std::max (peak, std::abs (x));
    // The voiced part is scaled to a peak of 0.5 before hiss and clicks are added. Scaling is
    // skipped when no syllable fits and the peak is 0.
    if (peak > 0.0f)
        for (auto& x : out)
            x *= 0.5f / peak;

    // Seed + 1 gives the hiss a different sequence from one drawn with the caller's seed.
    const auto hiss = noise (numSamples, 0.001f, seed + 1);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] += hiss[i];

    // Clicks: 3 ms bursts of noise decaying with a 0.6 ms time constant.
    const int clickLength = (int) (0.003 * sampleRate);
    // Click times ignore where the syllables are, so clicks fall into pauses as well.
    for (int at = (int) (uniform (0.05, 0.2) * sampleRate); at < numSamples; at += (int) (uniform (0.12, 0.3) * sampleRate))
    {
        const double amplitude = uniform (0.3, 0.7);
        for (int i = 0; i < clickLength && at + i < numSamples; ++i)
            out[(size_t) (at + i)] += (float) (amplitude * uniform (-1.0, 1.0) * std::exp (-(double) i / (0.0006 * sampleRate)));
    }
    return out;
}

std::vector<std::vector<float>> processInBlocks (LunaroAudioProcessor& processor,
                                                 const std::vector<std::vector<float>>& input,
                                                 int blockSize,
                                                 bool bypassed)
{
    const int channels = (int) input.size();
    // The total length is taken from channel 0, so input must not be empty and every channel needs
    // at least that many samples.
    const int total = (int) input[0].size();
    // The output starts as a copy of the input only to get its shape; every sample is overwritten
    // block by block.
    std::vector<std::vector<float>> output (input);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int offset = 0; offset < total; offset += blockSize)
    {
        const int n = std::min (blockSize, total - offset);
        // Resizes without reallocating, so the last block can be shorter. For example, 1000
        // samples in blocks of 256 give blocks of 256, 256, 256 and 232.
        buffer.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, input[(size_t) ch].data() + offset, n);
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            std::copy_n (buffer.getReadPointer (ch), n, output[(size_t) ch].begin() + offset);
    }
    return output;
}

std::vector<float> highPassed (const std::vector<float>& signal, double sampleRate)
{
    juce::IIRFilter filter;
    filter.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, 75.0));
    auto out = signal;
    // One filter runs over the whole signal in a single pass, so its state carries through from
    // start to end.
    filter.processSamples (out.data(), (int) out.size());
    return out;
}
} // namespace testing_support
