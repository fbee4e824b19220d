#include "support/TestSignals.h"

#include "plugin/LunaroAudioProcessor.h"

#include <cmath>
#include <random>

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
