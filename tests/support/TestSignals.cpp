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
std::vector<float> speechWithClicks (int numSamples, double sampleRate, int clickInterval)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    const double pi = juce::MathConstants<double>::pi;
    std::mt19937 generator (7);
    std::uniform_real_distribution<float> jitter (-1.0f, 1.0f);
    for (int n = 0; n < numSamples; ++n)
    {
        const double t = n / sampleRate;
        // Syllables: a raised-cosine envelope at about 4 Hz with short pauses between words.
        const double syllable = std::max (0.0, std::sin (2.0 * pi * 3.7 * t));
        const double word = std::sin (2.0 * pi * 0.45 * t) > -0.6 ? 1.0 : 0.0;
        const double pitch = 140.0 * (1.0 + 0.08 * std::sin (2.0 * pi * 0.9 * t));
        double voice = 0.0;
        for (int h = 1; h <= 12; ++h)
        {
            // A formant-like emphasis around 500 Hz and 1.5 kHz.
            const double f = pitch * h;
            const double weight = 1.0 / h + 0.6 * std::exp (-std::pow ((f - 500.0) / 250.0, 2.0)) + 0.3 * std::exp (-std::pow ((f - 1500.0) / 400.0, 2.0));
            voice += weight * std::sin (2.0 * pi * f * t);
        }
        out[(size_t) n] = (float) (0.12 * syllable * word * voice) + 0.002f * jitter (generator);
    }
    const int clickLength = (int) (0.003 * sampleRate);
    for (int start = clickInterval / 2; start < numSamples; start += clickInterval)
        for (int i = 0; i < clickLength && start + i < numSamples; ++i)
            out[(size_t) (start + i)] += 0.8f * std::exp (-(float) i / (float) (clickLength / 4)) * jitter (generator);
    return out;
}
} // namespace testing_support
