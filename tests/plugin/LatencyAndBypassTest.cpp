#include <gtest/gtest.h>

#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

using testing_support::makeProcessor;

TEST (Latency, FollowsTheFrameRateAtEveryHostRate)
{
    const std::pair<double, int> cases[] = {
        { 22050.0, 1414 }, { 32000.0, 2051 }, { 44100.0, 3072 }, { 48000.0, 3072 },
        { 88200.0, 6147 }, { 96000.0, 6147 }, { 176400.0, 11292 }, { 192000.0, 12291 },
    };
    auto p = makeProcessor();
    // A host may ask before it activates the plug-in.
    EXPECT_EQ (p->getLatencySamples(), 3072);
    for (const auto& [rate, latency] : cases)
    {
        SCOPED_TRACE (rate);
        p->prepareToPlay (rate, 512);
        EXPECT_EQ (p->getLatencySamples(), latency);
    }
}

TEST (HostBypass, DelaysByExactlyTheLatencyForAnyBlockSize)
{
    for (double rate : { 48000.0, 384000.0 })
    {
        for (int blockSize : { 1, 64, 1000, 4096 })
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + " block " + std::to_string (blockSize));
            auto p = makeProcessor();
            p->prepareToPlay (rate, blockSize);
            const int latency = p->getLatencySamples();
            const auto left = testing_support::noise (latency + 9000, 0.5f, 1);
            const auto right = testing_support::noise (latency + 9000, 0.5f, 2);
            const auto out = testing_support::processInBlocks (*p, { left, right }, blockSize, true);
            for (size_t i = 0; i < left.size(); ++i)
            {
                const float expectedLeft = i < (size_t) latency ? 0.0f : left[i - (size_t) latency];
                const float expectedRight = i < (size_t) latency ? 0.0f : right[i - (size_t) latency];
                ASSERT_EQ (out[0][i], expectedLeft) << i;
                ASSERT_EQ (out[1][i], expectedRight) << i;
            }
        }
    }
}

TEST (Buses, OnlyMonoToMonoAndStereoToStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
    };
    auto p = makeProcessor();
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p->isBusesLayoutSupported (layout), c.accepted) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, DegenerateBlocksAndRatesStayFinite)
{
    auto p = makeProcessor();
    juce::MidiBuffer midi;
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), 100.0 })
    {
        p->prepareToPlay (rate, 512);
        if (rate != 100.0)
        {
            EXPECT_EQ (p->getLatencySamples(), 3072);
        }
        juce::AudioBuffer<float> none (0, 512);
        p->processBlock (none, midi);
        juce::AudioBuffer<float> empty (2, 0);
        p->processBlock (empty, midi);

        const auto signal = testing_support::noise (8192, 0.5f, 3);
        const auto out = testing_support::processInBlocks (*p, { signal, signal }, 512);
        for (float s : out[0])
            ASSERT_TRUE (std::isfinite (s));
    }
}

TEST (HostBypass, SwitchingNeverReplaysOldAudio)
{
    // Loud, then a long stretch of silence on the other path, then silence after the switch:
    // whatever comes out after the switch must be silence, not the loud audio of before.
    for (bool loudWhileBypassed : { true, false })
    {
        SCOPED_TRACE (loudWhileBypassed ? "bypass → process → bypass" : "process → bypass → process");
        auto p = makeProcessor();
        p->prepareToPlay (48000.0, 512);
        const auto loud = testing_support::noise (512 * 20, 0.9f, 4);
        const std::vector<float> silence (512 * 40, 0.0f);
        testing_support::processInBlocks (*p, { loud, loud }, 512, loudWhileBypassed);
        testing_support::processInBlocks (*p, { silence, silence }, 512, ! loudWhileBypassed);
        const auto after = testing_support::processInBlocks (*p, { silence, silence }, 512, loudWhileBypassed);
        float peak = 0.0f;
        for (float s : after[0])
            peak = std::max (peak, std::abs (s));
        EXPECT_LT (peak, 1e-4f);
    }
}

TEST (Processor, OneChannelBlocksOnAStereoLayoutLeaveTheChannelsInStep)
{
    // Some hosts hand a stereo plug-in a block of one channel now and then. The stereo engines
    // must still be in step with the analysing one when stereo blocks come back: here the same
    // stretch given as stereo with both sides equal must leave exactly the same output after it.
    constexpr int block = 512;
    const int length = 48000 * 4;
    // Level steps make the attenuations change from frame to frame, so a frame's gains applied to
    // another frame show.
    const auto left = testing_support::steppedNoise (length, 0.25f, 3, 6000);
    const auto right = testing_support::steppedNoise (length, 0.25f, 4, 6000);
    // Ten blocks: five hops, within the attenuation history an applying engine looks up.
    const int oneChannelFrom = 40 * block, oneChannelTo = 50 * block;

    std::vector<float> outputs[2][2];
    for (int run = 0; run < 2; ++run)
    {
        auto p = makeProcessor();
        testing_support::setParameter (*p, "instat_max_red", 0.0f);
        testing_support::setParameter (*p, "expert_mode", 1.0f);
        testing_support::setParameter (*p, "stat_max_red", 20.0f);
        p->prepareToPlay (48000.0, block);
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += block)
        {
            const bool stretch = start >= oneChannelFrom && start < oneChannelTo;
            juce::AudioBuffer<float> buffer (run == 0 && stretch ? 1 : 2, block);
            buffer.copyFrom (0, 0, left.data() + start, block);
            if (buffer.getNumChannels() == 2)
                buffer.copyFrom (1, 0, (stretch ? left : right).data() + start, block);
            p->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* y = buffer.getReadPointer (std::min (ch, buffer.getNumChannels() - 1));
                outputs[run][ch].insert (outputs[run][ch].end(), y, y + block);
            }
        }
    }

    const auto settled = (size_t) (oneChannelTo + 2 * 3072);
    for (int ch = 0; ch < 2; ++ch)
    {
        float worst = 0.0f;
        for (size_t i = settled; i < (size_t) length; ++i)
            worst = std::max (worst, std::abs (outputs[0][ch][i] - outputs[1][ch][i]));
        EXPECT_EQ (worst, 0.0f) << "channel " << ch;
    }
}

// The bypass parameter switched every 256 to 1024 samples on a sine: the output fades between the
// processed and the dry signal, so it never goes above what either gives alone, and never jumps.
TEST (EngineBypass, SwitchingNeverRaisesTheLevelOrSteps)
{
    constexpr double rate = 48000.0;
    constexpr int length = 48000 * 2;
    const auto peakAndStep = [] (const std::vector<float>& signal, size_t from)
    {
        float peak = 0.0f, step = 0.0f;
        for (size_t i = from; i < signal.size(); ++i)
        {
            peak = std::max (peak, std::abs (signal[i]));
            step = std::max (step, std::abs (signal[i] - signal[i - 1]));
        }
        return std::pair { peak, step };
    };

    for (double frequency : { 1000.0, 100.0 })
    {
        SCOPED_TRACE ("sine of " + std::to_string (frequency) + " Hz");
        std::vector<float> sine ((size_t) length);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate);

        // 0: never bypassed, 1: always, 2: switched every 256 to 1024 samples.
        const auto render = [&] (int pattern)
        {
            auto p = makeProcessor();
            testing_support::setParameter (*p, "bypass", pattern == 1 ? 1.0f : 0.0f);
            p->prepareToPlay (rate, 1024);
            juce::Random random (7);
            std::vector<float> out;
            bool on = pattern == 1;
            for (int start = 0; start < length;)
            {
                const int n = std::min (length - start, 256 + random.nextInt (769));
                const std::vector<float> part (sine.begin() + start, sine.begin() + start + n);
                const auto y = testing_support::processInBlocks (*p, { part, part }, n)[0];
                out.insert (out.end(), y.begin(), y.end());
                start += n;
                if (pattern == 2)
                {
                    on = ! on;
                    testing_support::setParameter (*p, "bypass", on ? 1.0f : 0.0f);
                }
            }
            return std::pair { out, p->getLatencySamples() };
        };

        const auto [processed, latency] = render (0);
        const auto dry = render (1).first;
        const auto switched = render (2).first;

        // Bypassed, the output is the input delayed by exactly the latency.
        for (size_t i = (size_t) latency; i < dry.size(); ++i)
            ASSERT_EQ (dry[i], sine[i - (size_t) latency]) << i;

        // Past the fade-in of the first frames after preparing.
        const auto from = (size_t) (latency + 2 * SpectralGateEngine::hopSize);
        const auto [processedPeak, processedStep] = peakAndStep (processed, from);
        const auto [dryPeak, dryStep] = peakAndStep (dry, from);
        const auto [peak, step] = peakAndStep (switched, from);
        EXPECT_LE (peak, std::max (processedPeak, dryPeak) + 1e-3f);
        // A switch may add to the signals' own steps no more than a fade of their difference over
        // 100 samples (about 2 ms) would; a hard switch adds the whole difference at once.
        float difference = 0.0f;
        for (size_t i = from; i < dry.size(); ++i)
            difference = std::max (difference, std::abs (dry[i] - processed[i]));
        EXPECT_LE (step, std::max (processedStep, dryStep) + difference / 100.0f);
        EXPECT_LE (testing_support::rms (switched, from), std::max (testing_support::rms (processed, from), testing_support::rms (dry, from)) + 1e-4);
    }
}
