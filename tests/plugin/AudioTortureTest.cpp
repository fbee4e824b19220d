#include <gtest/gtest.h>

#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

#include <cmath>
#include <limits>
#include <random>

using testing_support::makeProcessor;
using testing_support::rms;

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Samples a broken host or a damaged file may deliver, in bursts.
constexpr float hostileSamples[] = { nan, inf, -inf, 1e30f, -1e30f, 1e-40f, -1e-42f, 1e-45f };
// Raw values a host's NaN or out-of-range automation leaves in a parameter.
constexpr float hostileRawValues[] = { nan, inf, -inf, 1e30f, -1e30f, -1.0f, 1e6f };

float largestFinite (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::isfinite (buffer.getSample (ch, i)))
                peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
    return peak;
}

void randomiseParameters (LunaroAudioProcessor& p, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (rng() % 3 == 0)
            p.parameters.getRawParameterValue (ranged->getParameterID())->store (hostileRawValues[rng() % std::size (hostileRawValues)]);
        else
            parameter->setValueNotifyingHost (unit (rng));
    }
}

void restoreDefaults (LunaroAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}
} // namespace

TEST (AudioTorture, HostileSamplesBlocksRatesLayoutsAndParametersGiveFiniteBoundedOutputThatRecovers)
{
    auto p = makeProcessor();
    std::mt19937 rng (20261214);
    std::uniform_real_distribution<float> signal (-0.5f, 0.5f);
    const double rates[] = { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
    const int blockSizes[] = { 0, 1, 7, 4097, 65536 };
    // Make-up gain and overlap-add may raise a peak a little; nothing may run away.
    constexpr float headroom = 16.0f;

    juce::MidiBuffer midi;
    int round = 0;
    for (double rate : rates)
    {
        // Hosts switch layouts and rates; none of them calls releaseResources in between here.
        const bool mono = round == 1 || round == 4;
        ++round;
        const auto set = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (p->setBusesLayout (layout));
        p->prepareToPlay (rate, 65536);
        // Output lags the input by the latency and a filter rings after a spike: the bound follows
        // the largest input since the engines were last reset.
        float inputPeak = 1.0f;

        for (int blockSize : blockSizes)
        {
            for (int channels : { 1, 2 })
            {
                SCOPED_TRACE ("rate " + std::to_string (rate) + ", block " + std::to_string (blockSize) + ", channels " + std::to_string (channels));
                juce::AudioBuffer<float> buffer (channels, blockSize);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, signal (rng));
                // A burst of hostile samples somewhere in the block.
                if (blockSize > 0)
                {
                    const int start = (int) (rng() % (unsigned) blockSize);
                    const int length = std::min (blockSize - start, 1 + (int) (rng() % 600));
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = start; i < start + length; ++i)
                            buffer.setSample (ch, i, hostileSamples[rng() % std::size (hostileSamples)]);
                }
                randomiseParameters (*p, rng);

                inputPeak = std::max (inputPeak, largestFinite (buffer));
                const float bound = headroom * inputPeak;
                p->processBlock (buffer, midi);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float y = buffer.getSample (ch, i);
                        ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= bound) << "sample " << i << " is " << y;
                    }
            }
        }
    }

    // Then clean input, with no reset, beside a fresh instance fed the same. The network remembers
    // what it heard: on sound near its decision, such as steady noise with no speech, loud
    // legitimate input before leaves it in another state too. So the hostile input's traces are
    // looked for in two parts, each on sound whose treatment does not hang on that memory.
    restoreDefaults (*p);
    auto fresh = makeProcessor();
    fresh->prepareToPlay (rates[std::size (rates) - 1], 65536);
    const int second = (int) rates[std::size (rates) - 1];
    const auto latency = (size_t) p->getLatencySamples();
    const auto compare = [&] (const std::vector<float>& clean, size_t from)
    {
        const auto tortured = testing_support::processInBlocks (*p, { clean, clean }, 4096);
        const auto reference = testing_support::processInBlocks (*fresh, { clean, clean }, 4096);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (size_t i = 0; i < clean.size(); ++i)
                ASSERT_TRUE (std::isfinite (tortured[ch][i])) << "channel " << ch << ", sample " << i;
            const double expected = rms (reference[ch], from + latency);
            EXPECT_NEAR (rms (tortured[ch], from + latency), expected, 0.1 * expected) << "channel " << ch;
        }
    };

    // Everything but the network (filters, resampler, the stereo engines' step, the steady-noise
    // tracker), with the network off: noise stepping between two levels comes out as from a fresh
    // instance once the largest burst has decayed from the tracker.
    for (auto* q : { p.get(), fresh.get() })
    {
        testing_support::setParameter (*q, "instat_max_red", 0.0f);
        testing_support::setParameter (*q, "expert_mode", 1.0f);
        testing_support::setParameter (*q, "stat_max_red", 20.0f);
    }
    {
        SCOPED_TRACE ("stepped noise, the network off");
        compare (testing_support::steppedNoise (5 * second, 0.25f, 5, second / 4), (size_t) (3 * second));
    }

    // The network, which the part before left as the hostile input did: speech with clicks at
    // the usual settings comes out as from a fresh instance within a second.
    restoreDefaults (*p);
    restoreDefaults (*fresh);
    {
        SCOPED_TRACE ("speech with clicks, the usual settings");
        compare (testing_support::speechWithClicks (3 * second, rates[std::size (rates) - 1], 6), (size_t) second);
    }
}
