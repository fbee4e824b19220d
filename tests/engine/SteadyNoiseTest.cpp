/*
 * Tests the steady-noise tracker of engine 0 directly. Its state is zeroed, then flat magnitude
 * frames are fed to updateSteadyNoise, which writes one attenuation in nepers per modelled bin.
 * The rules checked are a one-frame delay, the floor's rise and fall, a reset after quiet frames,
 * and per-region caps. Through the full processor, it also checks that the floor rise follows the
 * sensitivity, and that stationary noise is reduced by about the steady maximum in expert mode
 * only.
 */
#include <gtest/gtest.h>

#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

#include <array>
#include <cmath>

using testing_support::makeProcessor;
using testing_support::rms;
using testing_support::setParameter;

namespace
{
// Bins 0 to 393 are modelled; bin 393 is the last one checked.
constexpr int modelledBins = 394;
// 15 dB in nepers is 15 · ln 10 / 20 ≈ 1.7269, the value the full-reduction checks expect.
constexpr float nepers15dB = (float) (15.0 * 2.302585092994046 / 20.0);

std::array<float, 1025> flatFrame (float magnitude)
{
    std::array<float, 1025> frame;
    frame.fill (magnitude);
    return frame;
}

std::array<float, modelledBins> step (SpectralGateEngine& engine, float magnitude)
{
    std::array<float, modelledBins> out;
    // The output is prefilled with -1 so a bin the tracker leaves unwritten fails the value
    // checks.
    out.fill (-1.0f);
    const auto frame = flatFrame (magnitude);
    engine.updateSteadyNoise (frame.data(), out.data());
    return out;
}

/** A fresh analysing engine with every steady maximum reduction at `nepers`. */
SpectralGateEngine& trackerWith (LunaroAudioProcessor& p, float nepers, float floorRise = 0.985714f)
{
    auto& engine = p.getEngine (0);
    // Every tracker field is reset here, so each scenario starts from zero power, zero floor,
    // empty history and no quiet frames. The default rise is about 1 - 0.5 / 35.
    engine.steadyMaxRed.fill (nepers);
    engine.floorRise.fill (floorRise);
    engine.bandPower.fill (0.0f);
    engine.noiseFloor.fill (0.0f);
    for (auto& row : engine.steadyHistory)
        row.fill (0.0f);
    engine.quietFrames = 0;
    return engine;
}
} // namespace

TEST (SteadyNoise, TrackerRules)
{
    auto p = makeProcessor();

    {
        SCOPED_TRACE ("no reduction allowed: nothing attenuated, whatever the signal");
        auto& engine = trackerWith (*p, 0.0f);
        for (float m : { 0.0f, 1e-5f, 0.3f, 0.3f, 2.0f })
            for (float v : step (engine, m))
                ASSERT_EQ (v, 0.0f);
    }
    {
        SCOPED_TRACE ("a band at or below its floor gets the full reduction, one frame later");
        auto& engine = trackerWith (*p, nepers15dB);
        engine.noiseFloor.fill (1.0f);
        const auto first = step (engine, 0.01f);
        EXPECT_EQ (first[100], 0.0f);   // the previous frame's row
        const auto second = step (engine, 0.01f);
        EXPECT_NEAR (second[100], 1.7269f, 1e-4f);
        EXPECT_NEAR (second[393], 1.7269f, 1e-4f);
    }
    {
        SCOPED_TRACE ("zeros after a reset: power and floor 0 give the full reduction");
        auto& engine = trackerWith (*p, nepers15dB);
        step (engine, 0.0f);
        EXPECT_NEAR (step (engine, 0.0f)[0], nepers15dB, 1e-6f);
    }
    {
        SCOPED_TRACE ("the floor rises by gamma and falls halfway");
        // In each pair gamma is the rise minus 0.001: 0.985714 → 0.984714, 0.98 → 0.979, 1 →
        // 0.999. A floor of 0.5 under a power of 1 moves to gamma · 0.5 + (1 - gamma) · 1. A floor
        // of 2 over a power of 1 falls halfway, to 1.5.
        for (auto [rise, gamma] : { std::pair { 1.0f - 50.0f / 100.0f / 35.0f, 0.984714 }, std::pair { 1.0f - 50.0f / 100.0f / 25.0f, 0.979 },
                                    std::pair { 1.0f, 0.999 } })
        {
            auto& engine = trackerWith (*p, nepers15dB, rise);
            engine.bandPower.fill (1.0f);
            engine.noiseFloor.fill (0.5f);
            step (engine, 1.0f);                       // power stays 0.8·1 + 0.2·1 = 1
            EXPECT_NEAR (engine.noiseFloor[50], gamma * 0.5 + (1.0 - gamma) * 1.0, 1e-6) << rise;
            engine.noiseFloor.fill (2.0f);
            step (engine, 1.0f);
            EXPECT_NEAR (engine.noiseFloor[50], 1.5f, 1e-6f);
        }
    }
    {
        SCOPED_TRACE ("four quiet frames pass, the fifth resets the band powers");
        auto& engine = trackerWith (*p, nepers15dB);
        step (engine, 0.1f);
        for (int frame = 1; frame <= 4; ++frame)
        {
            step (engine, 0.0f);
            EXPECT_GT (engine.bandPower[10], 0.0f) << frame;
        }
        const float floorBefore = engine.noiseFloor[10];
        const auto fifth = step (engine, 0.0f);
        // On the fifth quiet frame the band power is zeroed, while the floor is left as it was and
        // no attenuation is given.
        EXPECT_EQ (engine.bandPower[10], 0.0f);
        EXPECT_EQ (engine.noiseFloor[10], floorBefore);
        EXPECT_EQ (fifth[10], 0.0f);
    }
    {
        SCOPED_TRACE ("each region is capped by its own maximum reduction");
        auto& engine = trackerWith (*p, 0.0f);
        engine.steadyMaxRed = { 0.2f, 0.7f, 1.5f };
        engine.noiseFloor.fill (1.0f);
        step (engine, 0.01f);
        const auto out = step (engine, 0.01f);
        EXPECT_NEAR (out[20], 0.2f, 1e-6f);    // below lowMidBin - 4 = 46
        EXPECT_NEAR (out[60], 0.7f, 1e-6f);    // below midHighBin - 2 = 98
        EXPECT_NEAR (out[300], 1.5f, 1e-6f);
    }
}

TEST (SteadyNoise, FrameEngineSetsTheRiseFromTheSensitivity)
{
    struct Case
    {
        bool spectral;
        float sensitivity, expectedRise;
    };
    // Sensitivity 50 gives a rise of 1 - 0.5 / 35 in broadband mode and 0.98 (1 - 0.5 / 25) in
    // spectral mode. Sensitivity 0 gives a rise of 1 in both modes.
    for (const auto& c : { Case { false, 50.0f, 1.0f - 0.5f / 35.0f }, Case { true, 50.0f, 0.98f }, Case { false, 0.0f, 1.0f }, Case { true, 0.0f, 1.0f } })
    {
        auto p = makeProcessor();
        setParameter (*p, "expert_mode", 1.0f);
        setParameter (*p, "spectral_mode", c.spectral ? 1.0f : 0.0f);
        for (const char* id : { "stat_sensitivity", "stat_sensitivity_low", "stat_sensitivity_mid", "stat_sensitivity_high" })
            setParameter (*p, id, c.sensitivity);
        p->prepareToPlay (48000.0, 512);
        // Processing one short buffer makes the frame engine derive floorRise from the parameters
        // just set.
        testing_support::processInBlocks (*p, { testing_support::noise (4096, 0.1f, 1) }, 512);
        for (float rise : p->getEngine (0).floorRise)
            EXPECT_NEAR (rise, c.expectedRise, 1e-6f) << (c.spectral ? "spectral " : "broadband ") << c.sensitivity;
    }
}

TEST (SteadyNoise, StationaryNoiseIsReducedByTheMaximumInExpertModeOnly)
{
    constexpr double rate = 48000.0;
    const auto input = testing_support::noise ((int) rate * 12, 0.1f, 21);
    // Levels are measured from six seconds on, after the tracker has settled.
    const size_t settled = (size_t) (rate * 6);
    const double inputLevel = rms (testing_support::highPassed (input, rate), settled);

    for (bool expert : { true, false })
    {
        auto p = makeProcessor();
        setParameter (*p, "instat_max_red", 0.0f);
        setParameter (*p, "stat_max_red", 15.0f);
        setParameter (*p, "expert_mode", expert ? 1.0f : 0.0f);
        p->prepareToPlay (rate, 512);
        const auto out = testing_support::processInBlocks (*p, { input }, 512);
        const double reductionDb = 20.0 * std::log10 (inputLevel / rms (out[0], settled));
        if (expert)
        {
            // With a 15 dB steady maximum, expert mode must reduce by 13.5 to 15.5 dB. Otherwise,
            // with instationary reduction also at 0, the level must stay within 0.05 dB of the
            // input.
            EXPECT_GT (reductionDb, 13.5);
            EXPECT_LT (reductionDb, 15.5);
        }
        else
        {
            EXPECT_NEAR (reductionDb, 0.0, 0.05);
        }
    }
}
