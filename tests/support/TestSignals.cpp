#include "support/TestSignals.h"

#include "plugin/LunaroAudioProcessor.h"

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
} // namespace testing_support
