#include "support/TestSignals.h"

#include "plugin/LunaroAudioProcessor.h"

#include <cmath>
#include <random>
#include <utility>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace testing_support
{
std::unique_ptr<LunaroAudioProcessor> makeProcessor()
{
    return std::unique_ptr<LunaroAudioProcessor> (dynamic_cast<LunaroAudioProcessor*> (createPluginFilter()));
}

void setParameter (LunaroAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    jassert (parameter != nullptr);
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

std::vector<float> speechLikeNoiseWithClicks (int numSamples, double sampleRate, unsigned seed)
{
    const auto excitation = noise (numSamples, 1.0f, seed);
    const auto floorNoise = noise (numSamples, 0.01f, seed + 1);
    std::vector<float> out ((size_t) numSamples, 0.0f);

    // Formant-like resonances of a vowel, summed.
    for (const auto& [frequency, gain] : { std::pair { 500.0, 0.5f }, std::pair { 1500.0, 0.3f }, std::pair { 2500.0, 0.15f } })
    {
        juce::IIRFilter band;
        band.setCoefficients (juce::IIRCoefficients::makeBandPass (sampleRate, frequency, 4.0));
        auto voiced = excitation;
        band.processSamples (voiced.data(), numSamples);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += gain * voiced[i];
    }

    const double syllableRate = 4.0, clickInterval = 0.35;
    const int clickLength = (int) (sampleRate * 0.002);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = (double) i / sampleRate;
        // Syllables: a raised sine, silent in every fourth syllable so there are pauses.
        const auto syllable = (int) (t * syllableRate);
        const double envelope = (syllable % 4 == 3) ? 0.0 : std::pow (std::sin (juce::MathConstants<double>::pi * t * syllableRate), 2.0);
        float s = (float) envelope * out[(size_t) i] + floorNoise[(size_t) i];
        const int intoClick = i - (int) (std::floor (t / clickInterval) * clickInterval * sampleRate);
        if (intoClick < clickLength)
            s += 0.8f * (1.0f - (float) intoClick / (float) clickLength) * ((intoClick % 2) == 0 ? 1.0f : -1.0f);
        out[(size_t) i] = s;
    }
    return out;
}

std::vector<std::vector<float>> processInBlocks (LunaroAudioProcessor& processor,
                                                 const std::vector<std::vector<float>>& input,
                                                 int blockSize,
                                                 bool bypassed)
{
    const int channels = (int) input.size();
    const int total = (int) input[0].size();
    std::vector<std::vector<float>> output (input);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int offset = 0; offset < total; offset += blockSize)
    {
        const int n = std::min (blockSize, total - offset);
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
    filter.processSamples (out.data(), (int) out.size());
    return out;
}
} // namespace testing_support
