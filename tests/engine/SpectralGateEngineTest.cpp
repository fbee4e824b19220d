/*
 * Tests the spectral gate engine through the whole processor. With reduction switched off, the
 * output must equal the test high-pass of the input delayed by the reported latency, across rates,
 * channel counts and block sizes. Stereo with equal channels must match mono bit for bit, and
 * attenuation must follow a fixed fake mask within a per-frame limit and the user's maximum.
 * Make-up gain, band solos, sample sinks and non-finite or huge input must also behave. Each test
 * builds a fresh processor, sets parameters before prepareToPlay, and feeds audio through
 * processInBlocks.
 */
#include <gtest/gtest.h>

#include "plugin/LunaroAudioProcessor.h"
#include "engine/ModelSlot.h"
#include "inference/Model.h"
#include "support/FakeModels.h"
#include "support/TestSignals.h"

#include <cmath>
#include <numeric>

using testing_support::makeProcessor;
using testing_support::noise;
using testing_support::processInBlocks;
using testing_support::setParameter;

namespace
{
/** Everything that could attenuate switched off: the engine should be a pure delay after its high-pass. */
std::unique_ptr<LunaroAudioProcessor> transparentProcessor (double rate)
{
    auto p = makeProcessor();
    // A maximum instationary reduction of 0 is the setting these tests rely on to make the engine
    // pass audio unchanged apart from the high-pass and the delay.
    setParameter (*p, "instat_max_red", 0.0f);
    p->prepareToPlay (rate, 512);
    return p;
}

int peakIndex (const std::vector<float>& signal)
{
    // Returns the index of the sample with the largest magnitude; max_element keeps the earliest
    // of equal maxima.
    return (int) (std::max_element (signal.begin(), signal.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - signal.begin());
}

void installConstantMask (LunaroAudioProcessor& p, float maskValue)
{
    // Every model slot of engine 0 gets a fake model whose mask is the given constant, so the
    // network's answer no longer depends on the input.
    for (auto& slot : p.getEngine (0).modelSlots)
        slot->installModel (ModelSlot::parseModel (testing_support::constantMaskModelJson (maskValue)), "constant");
}
} // namespace

TEST (SpectralEngine, TransparentSettingsGiveTheHighPassedInputDelayedByTheLatency)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        for (int channels : { 1, 2 })
        {
            // The block sizes include a single sample, sizes that do not divide the hop, and sizes
            // far larger than the 512 passed to prepareToPlay, so buffering across block edges is
            // exercised.
            for (int blockSize : { 1, 64, 1000, 1024, 1500, 4096, 32768 })
            {
                SCOPED_TRACE ("rate " + std::to_string (rate) + " channels " + std::to_string (channels) + " block " + std::to_string (blockSize));
                auto p = transparentProcessor (rate);
                const int latency = p->getLatencySamples();
                std::vector<std::vector<float>> input;
                for (int ch = 0; ch < channels; ++ch)
                    input.push_back (noise (latency + 40000, 0.1f, 10u + (unsigned) ch));
                const auto out = processInBlocks (*p, input, blockSize);

                for (int ch = 0; ch < channels; ++ch)
                {
                    const auto expected = testing_support::highPassed (input[(size_t) ch], rate);
                    float worst = 0.0f;
                    for (size_t i = 0; i < expected.size(); ++i)
                    {
                        // The first hop after a reset is covered by one analysis window only, so it fades in.
                        if (i >= (size_t) latency && i < (size_t) (latency + SpectralGateEngine::hopSize))
                            continue;
                        // Before the latency the output must be silence; from then on, output
                        // sample i must match high-passed input sample i - latency to within 1e-5.
                        const float e = i < (size_t) latency ? 0.0f : expected[i - (size_t) latency];
                        worst = std::max (worst, std::abs (out[(size_t) ch][i] - e));
                    }
                    EXPECT_LT (worst, 1e-5f) << "channel " << ch;
                }
            }
        }
    }
}

TEST (SpectralEngine, TheTrueDelayIsTheReportedLatencyAtEveryRate)
{
    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        const int latency = transparentProcessor (rate)->getLatencySamples();

        // An impulse on the frame-rate grid (where a host sample and a frame-rate sample coincide)
        // peaks exactly at the latency, for odd and even block sizes.
        const auto frameRate = (int) SpectralGateEngine::frameRateFor ((float) rate);
        // gridStep is the smallest spacing in host samples at which the host and frame-rate clocks
        // line up: rate / gcd (rate, frameRate). For example, rates 44100 and 48000 have gcd 300,
        // giving a step of 147.
        const int gridStep = (int) rate / std::gcd ((int) rate, frameRate);
        // This is the first grid point strictly after sample 20000. With a step of 147, 20000 /
        // 147 = 136, and 147 · 137 = 20139.
        const int impulseAt = gridStep * (20000 / gridStep + 1);
        for (int blockSize : { 7, 512 })
        {
            auto p = transparentProcessor (rate);
            // The buffer leaves room for the delayed peak plus 4000 samples after it.
            std::vector<float> input ((size_t) (impulseAt + latency + 4000), 0.0f);
            input[(size_t) impulseAt] = 1.0f;
            const auto out = processInBlocks (*p, { input }, blockSize);
            EXPECT_EQ (peakIndex (out[0]), impulseAt + latency) << "block " << blockSize;
        }

        // Off the grid, the delay of band-limited sound (what a host aligns) is still the latency.
        auto p = transparentProcessor (rate);
        auto input = noise (latency + 30000, 0.3f, 12);
        juce::IIRFilter lowPass;
        lowPass.setCoefficients (juce::IIRCoefficients::makeLowPass (rate, 4000.0));
        // Four passes of the 4 kHz low-pass act as a steeper cascaded filter. Each pass is reset
        // so it starts from zero state like a separate stage.
        for (int pass = 0; pass < 4; ++pass)
        {
            lowPass.reset();
            lowPass.processSamples (input.data(), (int) input.size());
        }
        const auto out = processInBlocks (*p, { input }, 333);
        const auto reference = testing_support::highPassed (input, rate);
        int bestLag = 0;
        double best = -1.0;
        // The test picks the lag within ±6 of the latency where output and reference correlate
        // most. Sums start at sample 10000 so the fade-in and filter settling at the start do not
        // count.
        for (int lag = latency - 6; lag <= latency + 6; ++lag)
        {
            double sum = 0.0;
            for (size_t i = 10000; i + (size_t) lag < out[0].size(); ++i)
                sum += (double) reference[i] * (double) out[0][i + (size_t) lag];
            if (sum > best)
            {
                best = sum;
                bestLag = lag;
            }
        }
        EXPECT_EQ (bestLag, latency);
    }
}

TEST (SpectralEngine, StereoWithEqualChannelsMatchesMono)
{
    // Expert mode makes the attenuations change from frame to frame, so blocks that span several
    // frames show whether the applying engines get each frame's own attenuations.
    for (int blockSize : { 1500, 4096, 10000 })
    {
        SCOPED_TRACE (blockSize);
        // Both processors get identical settings, so any difference between them can only come
        // from the channel count.
        auto configure = [] (LunaroAudioProcessor& p)
        {
            setParameter (p, "expert_mode", 1.0f);
            setParameter (p, "stat_max_red", 15.0f);
            p.prepareToPlay (48000.0, 512);
        };
        auto mono = makeProcessor();
        auto stereo = makeProcessor();
        configure (*mono);
        configure (*stereo);

        auto signal = noise (60000, 0.05f, 4);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] += 0.3f * std::sin (0.01f * (float) i) * (float) ((i / 7000) % 2);
        const auto monoOut = processInBlocks (*mono, { signal }, blockSize);
        const auto stereoOut = processInBlocks (*stereo, { signal, signal }, blockSize);
        for (size_t i = 0; i < signal.size(); ++i)
        {
            // Exact float equality: both stereo channels must be bit-identical to the mono output,
            // not merely close.
            ASSERT_EQ (stereoOut[0][i], monoOut[0][i]) << i;
            ASSERT_EQ (stereoOut[1][i], monoOut[0][i]) << i;
        }
    }
}

TEST (SpectralEngine, SilentRightChannelStaysSilent)
{
    // With steady reduction active and noise on the left, the right channel must stay exactly
    // zero. Attenuation cannot create signal, and nothing from the left may reach the right.
    auto p = makeProcessor();
    setParameter (*p, "expert_mode", 1.0f);
    setParameter (*p, "stat_max_red", 15.0f);
    p->prepareToPlay (48000.0, 512);
    const auto left = noise (50000, 0.3f, 5);
    const std::vector<float> right (left.size(), 0.0f);
    const auto out = processInBlocks (*p, { left, right }, 512);
    for (size_t i = 0; i < out[1].size(); ++i)
        ASSERT_EQ (out[1][i], 0.0f) << i;
}

TEST (SpectralEngine, MakeUpGainScalesExceptInDifferenceMode)
{
    struct Case
    {
        bool difference;
        float expectedGain;
    };
    // Normal mode expects 6 dB of make-up, a linear gain of 10^(6/20) ≈ 1.995. In difference mode
    // the expected output is zero despite the same make-up setting.
    for (const auto& c : { Case { false, std::pow (10.0f, 6.0f / 20.0f) }, Case { true, 0.0f } })
    {
        SCOPED_TRACE (c.difference ? "difference" : "normal");
        auto p = makeProcessor();
        setParameter (*p, "instat_max_red", 0.0f);
        setParameter (*p, "makeup_gain", 6.0f);
        setParameter (*p, "only_noise", c.difference ? 1.0f : 0.0f);
        p->prepareToPlay (48000.0, 512);
        const int latency = p->getLatencySamples();
        const auto input = noise (latency + 20000, 0.05f, 6);
        const auto out = processInBlocks (*p, { input }, 512);
        const auto expected = testing_support::highPassed (input, 48000.0);
        float worst = 0.0f;
        // The comparison starts one hop after the latency, past the fade-in of the first hop.
        for (size_t i = (size_t) (latency + SpectralGateEngine::hopSize); i < input.size(); ++i)
            worst = std::max (worst, std::abs (out[0][i] - c.expectedGain * expected[i - (size_t) latency]));
        EXPECT_LT (worst, 1e-4f);
    }
}

TEST (SpectralEngine, AttenuationMovesAtMostSixNepersPerFrameAndANaNMaskReducesNothing)
{
    auto p = makeProcessor();
    setParameter (*p, "instat_max_red", 80.0f);
    p->prepareToPlay (48000.0, 1024);
    installConstantMask (*p, 20.0f);
    auto& engine = p->getEngine (0);
    const auto input = noise (1024 * 12, 0.2f, 7);
    juce::AudioBuffer<float> block (1, 1024);
    juce::MidiBuffer midi;

    // 80 dB expressed in nepers: 80 · ln 10 / 20 ≈ 9.21.
    const float cap80 = (float) (80.0 * std::log (10.0) / 20.0);
    struct Step
    {
        const char* what;
        float expected;
    };
    // Frames complete at the end of the 2nd block, then every block.
    const Step steps[] = { { "first frame", 6.0f }, { "second frame", cap80 }, { "held", cap80 },
                           { "released 1", cap80 - 6.0f }, { "released 2", 0.0f }, { "nan", 0.0f } };
    int blockIndex = 0;
    auto runBlock = [&]
    {
        // Each call copies the next 1024 input samples; blockIndex advances after it is read.
        block.copyFrom (0, 0, input.data() + 1024 * blockIndex++, 1024);
        p->processBlock (block, midi);
    };
    runBlock();
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        if (std::string (step.what) == "released 1")
            setParameter (*p, "instat_max_red", 0.0f);
        if (std::string (step.what) == "nan")
        {
            // The 80 dB maximum is restored before the NaN mask, so the zero attenuation seen here
            // comes from the mask and not from the cap.
            setParameter (*p, "instat_max_red", 80.0f);
            installConstantMask (*p, std::numeric_limits<float>::quiet_NaN());
        }
        runBlock();
        // Sampled bins run up to 1024, the last of the 1025 bins of a 2048-point frame.
        for (int bin : { 3, 200, 393, 700, 1024 })
            EXPECT_NEAR (engine.attenuation[(size_t) bin], step.expected, 1e-3f) << "bin " << bin;

        // What the gain curve is given: exp (a - 13) of the attenuation just applied, every bin.
        std::vector<float> published (1025);
        ASSERT_TRUE (engine.gainFrames.copyFrame (0, published.data(), nullptr, 1025));
        for (int bin = 0; bin < 1025; ++bin)
        {
            const float expected = std::exp (engine.attenuation[(size_t) bin] - 13.0f);
            // The tolerance is relative to each expected value, since exp (a - 13) spans many
            // orders of magnitude across attenuations.
            ASSERT_NEAR (published[(size_t) bin], expected, 1e-5f * expected) << "bin " << bin;
        }
    }
}

// Whatever the network answers, the output is reduced by at most the user's maximum, and a mask
// that is not a number reduces nothing.
TEST (SpectralEngine, TheMaximumReductionHoldsForAnyNetworkOutput)
{
    constexpr float maxReductionDb = 3.0f;
    constexpr float toleranceDb = 0.3f;
    // Infinite and huge masks must reduce by exactly the 3 dB maximum, while NaN and negative
    // infinity must reduce nothing. NaN appears again last, after the other answers have run on
    // the same processor.
    const struct
    {
        float mask;
        float reductionDb;
    } answers[] = {
        { std::numeric_limits<float>::infinity(), maxReductionDb },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { 1e30f, maxReductionDb },
        { -std::numeric_limits<float>::infinity(), 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    // Each mask is in force for 16384 samples.
    constexpr int stretch = 1024 * 16;
    for (bool spectral : { false, true })
    {
        SCOPED_TRACE (spectral ? "spectral focus" : "broadband");
        auto p = makeProcessor();
        setParameter (*p, "spectral_mode", spectral ? 1.0f : 0.0f);
        for (const char* id : { "instat_max_red", "instat_max_red_low", "instat_max_red_mid", "instat_max_red_high" })
            setParameter (*p, id, maxReductionDb);
        p->prepareToPlay (48000.0, 512);
        const int latency = p->getLatencySamples();
        // -20 dBFS of white noise.
        const auto input = noise (stretch * (int) std::size (answers) + latency, 0.1f * std::sqrt (3.0f), 11);
        const auto expected = testing_support::highPassed (input, 48000.0);

        std::vector<float> output;
        // The same processor runs every stretch in turn with only the mask swapped, so its state
        // carries across the changes. The outputs are concatenated to line up with the input.
        for (size_t i = 0; i < std::size (answers); ++i)
        {
            installConstantMask (*p, answers[i].mask);
            const std::vector<float> part (input.begin() + (long) (i * stretch), input.begin() + (long) ((i + 1) * stretch));
            const auto out = processInBlocks (*p, { part }, 512)[0];
            output.insert (output.end(), out.begin(), out.end());
        }

        for (size_t i = 0; i < std::size (answers); ++i)
        {
            SCOPED_TRACE ("mask " + std::to_string (answers[i].mask));
            // The second half of each stretch, once the output shows that mask alone.
            const size_t from = i * stretch + stretch / 2 + (size_t) latency, to = (i + 1) * stretch;
            const auto out = testing_support::rms (output, from, to);
            const auto in = testing_support::rms (expected, from - (size_t) latency, to - (size_t) latency);
            // Reduction in dB is 20 · log10 (input RMS / output RMS), measured on the reference
            // shifted back by the latency.
            EXPECT_NEAR (20.0 * std::log10 (in / out), answers[i].reductionDb, toleranceDb);
        }
    }
}

TEST (SpectralEngine, BandSoloPicksOneBandAndStaysStableAtLowRates)
{
    const auto input = noise (40000, 0.2f, 8);
    // The solo flags are written straight onto all three engines after prepareToPlay, with the
    // mid/high split at 7000 Hz.
    auto render = [&input] (double rate, bool low, bool mid, bool high)
    {
        auto p = makeProcessor();
        setParameter (*p, "spectral_mode", 1.0f);
        setParameter (*p, "mid_high_freq", 7000.0f);
        p->prepareToPlay (rate, 512);
        for (int e = 0; e < 3; ++e)
        {
            p->getEngine (e).soloLow = low;
            p->getEngine (e).soloMid = mid;
            p->getEngine (e).soloHigh = high;
        }
        return processInBlocks (*p, { input }, 512)[0];
    };

    // Soloing low and mid together renders the same as soloing low alone, so only one band is
    // picked and low takes precedence over mid.
    EXPECT_EQ (render (48000.0, true, true, false), render (48000.0, true, false, false));
    // Soloing mid must change the output compared with no solo.
    EXPECT_NE (render (48000.0, false, true, false), render (48000.0, false, false, false));

    // The 7000 Hz split lies above Nyquist at 8 kHz and just below it at 16 kHz. Each single solo
    // must still give finite samples under 10 in magnitude.
    for (double rate : { 8000.0, 16000.0 })
    {
        for (auto [low, mid, high] : { std::tuple { false, false, true }, std::tuple { false, true, false }, std::tuple { true, false, false } })
        {
            const auto out = render (rate, low, mid, high);
            for (float s : out)
                ASSERT_TRUE (std::isfinite (s) && std::abs (s) < 10.0f) << "rate " << rate;
        }
    }
}

TEST (SpectralEngine, SinksAreFedOnlyWhileRenderingInRealTime)
{
    for (bool offline : { false, true })
    {
        auto p = makeProcessor();
        p->prepareToPlay (48000.0, 512);
        p->setNonRealtime (offline);
        int inputCalls = 0, outputCalls = 0;
        p->getEngine (0).inputSampleSink.set ([&] (float) { ++inputCalls; });
        p->getEngine (0).outputSampleSink.set ([&] (float) { ++outputCalls; });
        processInBlocks (*p, { noise (4096, 0.1f, 9) }, 512);
        // In real time each sink is called once per sample, 4096 times; when rendering offline it
        // is never called.
        EXPECT_EQ (inputCalls, offline ? 0 : 4096);
        EXPECT_EQ (outputCalls, offline ? 0 : 4096);
        // The sinks are cleared before the counters they capture go out of scope.
        p->getEngine (0).inputSampleSink.clear();
        p->getEngine (0).outputSampleSink.clear();
    }
}

TEST (SpectralEngine, NonFiniteInputIsTakenAsSilenceAndProcessingRecovers)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        auto p = makeProcessor();
        setParameter (*p, "expert_mode", 1.0f);
        setParameter (*p, "stat_max_red", 10.0f);
        setParameter (*p, "spectral_mode", 1.0f);
        p->prepareToPlay (rate, 512);
        auto input = noise (60000, 0.2f, 13);
        // NaN, +inf and -inf land on three consecutive samples early in the signal, on both
        // channels.
        input[5000] = std::numeric_limits<float>::quiet_NaN();
        input[5001] = std::numeric_limits<float>::infinity();
        input[5002] = -std::numeric_limits<float>::infinity();
        const auto out = processInBlocks (*p, { input, input }, 512);
        for (size_t i = 0; i < out[0].size(); ++i)
            ASSERT_TRUE (std::isfinite (out[0][i]) && std::isfinite (out[1][i])) << "rate " << rate << " sample " << i;
        // The summed magnitude from sample 40000 on must exceed 1, showing that the output is not
        // left silent after the bad samples.
        double tail = 0.0;
        for (size_t i = 40000; i < out[0].size(); ++i)
            tail += std::abs (out[0][i]);
        EXPECT_GT (tail, 1.0) << "the signal comes back after the bad samples";
    }
}

TEST (SpectralEngine, HugeFiniteSamplesLeaveSteadyNoiseReductionWorkingAfterwards)
{
    // Samples of 1e30 are finite, but their squares are not in single precision: a tracker that
    // took in an infinite power would never fall again, and would hold speech down with the noise.
    const double rate = 48000.0;
    // Eight seconds of signal at 48 kHz.
    const int length = 8 * (int) rate;
    const auto clean = testing_support::speechWithClicks (length, rate, 17);
    auto spiked = clean;
    // 600 samples alternating ±1e30, starting at half a second.
    for (int i = 24000; i < 24600; ++i)
        spiked[(size_t) i] = (i % 2 == 0 ? 1e30f : -1e30f);

    std::vector<float> outputs[2];
    // Run 0 processes the clean signal and run 1 the spiked one, with identical settings: steady
    // reduction at 20 dB and no instationary reduction.
    for (int run = 0; run < 2; ++run)
    {
        auto p = makeProcessor();
        setParameter (*p, "expert_mode", 1.0f);
        setParameter (*p, "stat_max_red", 20.0f);
        setParameter (*p, "instat_max_red", 0.0f);
        p->prepareToPlay (rate, 512);
        outputs[run] = processInBlocks (*p, { run == 0 ? clean : spiked }, 512)[0];
    }

    // Four seconds after the burst the output is what it is without the burst.
    const auto tail = 5 * (size_t) rate;
    const double expected = testing_support::rms (outputs[0], tail);
    // From second five on, the spiked run's RMS must be within 5 % of the clean run's.
    EXPECT_NEAR (testing_support::rms (outputs[1], tail), expected, 0.05 * expected);
}
