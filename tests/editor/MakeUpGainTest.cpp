/*
 * Tests the make-up gain block. They cover the level meter's mapping of linear levels onto a scale
 * from -70 to +15 dB, the bar rectangle drawn for a fraction, and its one-pole smoothing. They
 * check that the meter treats non-finite or negative readings as silence. They also check the
 * block's layout, the slider bound to the makeupGain parameter and the meters fed from engine 0.
 * The meter tests call the static helpers and `update` directly, with `levelSource` a lambda over
 * a local, so no timer or audio runs.
 */
#include <gtest/gtest.h>

#include "editor/MakeUpGainComponent.h"
#include "engine/ParameterIds.h"
#include "lookandfeel/Rendering.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

#include <cmath>
#include <limits>

TEST (LevelMeter, MapsLevelsOntoTheEightyFiveDecibelScale)
{
    struct Case
    {
        float level, fraction;
    };
    // Fraction 0 is -70 dB and 1 is +15 dB, so 0 dB gives 70/85 ≈ 0.8235 and -35 dB gives 35/85.
    // Levels above +15 dB clamp to 1, and those just under -70 dB clamp to 0.
    const Case cases[] = {
        { 0.0f, 0.0f },
        { 1.0f, 70.0f / 85.0f },                        // 0 dB
        { std::pow (10.0f, 15.0f / 20.0f), 1.0f },      // +15 dB: full
        { 100.0f, 1.0f },
        { std::pow (10.0f, -70.0f / 20.0f) * 0.99f, 0.0f },
        { std::pow (10.0f, -35.0f / 20.0f), 35.0f / 85.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (LevelMeterComponent::fractionForLevel (c.level), c.fraction, 1e-4f) << "level " << c.level;
    // The same 0 dB point written out: 70/85 = 0.82353.
    EXPECT_NEAR (LevelMeterComponent::fractionForLevel (1.0f), 0.8235f, 1e-4f);
}

TEST (LevelMeter, BarOfATenByTwoHundredFifteenMeter)
{
    struct Case
    {
        float fraction;
        juce::Rectangle<int> bar;
    };
    // For a 10 by 215 meter with 2, every case fits a bar 6 wide at x 2 within a height of 211,
    // with its bottom at y 211. For example, 0.8235 × 211 ≈ 173.8 rounds to height 174, so the top
    // is at 211 − 174 = 37.
    const Case cases[] = {
        { 1.0f, { 2, 0, 6, 211 } },
        { 0.5f, { 2, 106, 6, 106 } },   // 105.5 rounds up both ways
        { 0.0f, { 2, 211, 6, 0 } },
        { 0.8235f, { 2, 37, 6, 174 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LevelMeterComponent::barBounds (c.fraction, 10, 215, 2), c.bar) << "fraction " << c.fraction;
}

TEST (LevelMeter, SmoothsWithOnePoleAndFallsByAFifthPerTick)
{
    LevelMeterComponent meter;
    float level = 1.0f;
    meter.levelSource = [&level] { return level; };

    // From 0 with input 1, n polls give 1 − 0.8^n: 0.2, 0.36, 0.488, and so on.
    for (int n = 1; n <= 5; ++n)
    {
        meter.update();
        EXPECT_NEAR (meter.getSmoothedLevel(), 1.0f - std::pow (0.8f, (float) n), 1e-5f);
    }

    // After five polls the level is 0.67232; with input 0 only the decay remains, giving 0.67232 ×
    // 0.8 = 0.537856.
    level = 0.0f;
    const float before = meter.getSmoothedLevel();
    meter.update();
    EXPECT_NEAR (meter.getSmoothedLevel(), before * 0.8f, 1e-6f);
}

// A level that is not a number, infinite or negative must neither stick in the smoothing (hiding the bar
// for good) nor push the bar outside its scale; the meter keeps following the real levels after it.
TEST (LevelMeter, ReadingsThatAreNotLevelsCountAsSilence)
{
    // Each bad reading gets a new meter after one real poll at 1 (level 0.2). The bad poll must
    // then give 0.2 × 0.8 = 0.16, exactly as a reading of 0 would.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -1.0f })
    {
        LevelMeterComponent meter;
        meter.setSize (10, 215);
        float level = 1.0f;
        meter.levelSource = [&level] { return level; };
        meter.update();
        const float afterOne = meter.getSmoothedLevel();

        level = bad;
        meter.update();
        EXPECT_TRUE (std::isfinite (meter.getSmoothedLevel())) << bad;
        EXPECT_NEAR (meter.getSmoothedLevel(), afterOne * 0.8f, 1e-6f) << bad;
        EXPECT_GE (meter.getFraction(), 0.0f) << bad;
        EXPECT_LE (meter.getFraction(), 1.0f) << bad;

        level = 1.0f;
        // Sixty polls at 1 bring the smoothing within 0.8^60 ≈ 1.5e-6 of 1, so the fraction
        // settles on the 0 dB point.
        for (int i = 0; i < 60; ++i)
            meter.update();
        EXPECT_NEAR (meter.getFraction(), 70.0f / 85.0f, 1e-3f) << bad;

        // The bar must be drawn again after the bad reading: the pixel at (5, 100), in the meter's
        // middle column, has to show the bar colour.
        const auto image = lnf_test::snapshot (meter);
        EXPECT_TRUE (lnf_test::near (image.getPixelAt (5, 100), LevelMeterComponent::barColour)) << bad;
    }
}

TEST (LevelMeter, WithoutASourceAPollChangesNothing)
{
    LevelMeterComponent meter;
    meter.update();
    EXPECT_EQ (meter.getFraction(), 0.0f);
    EXPECT_EQ (meter.getSmoothedLevel(), 0.0f);
}

TEST (MakeUpGain, LaysOutSliderMetersAndCaptions)
{
    auto processor = testing_support::makeProcessor();
    // In a 65 by 255 block the caption row takes the top 20 pixels. The meters are 10 wide and 215
    // high from y 20, with the slider between them 37 wide and 230 high. The In and Out captions
    // sit in the bottom 20 rows.
    MakeUpGainComponent block (*processor);
    block.setSize (65, 255);

    EXPECT_EQ (block.makeUpLabel.getBounds(), juce::Rectangle<int> (0, 0, 65, 20));
    EXPECT_EQ (block.inLabel.getBounds(), juce::Rectangle<int> (4, 235, 10, 20));
    EXPECT_EQ (block.outLabel.getBounds(), juce::Rectangle<int> (50, 235, 13, 20));
    EXPECT_EQ (block.inputMeter.getBounds(), juce::Rectangle<int> (4, 20, 10, 215));
    EXPECT_EQ (block.makeUpSlider.getBounds(), juce::Rectangle<int> (14, 20, 37, 230));
    EXPECT_EQ (block.outputMeter.getBounds(), juce::Rectangle<int> (51, 20, 10, 215));

    EXPECT_EQ (block.makeUpLabel.getText(), "Make-Up");
    EXPECT_EQ (block.inLabel.getText(), "In");
    EXPECT_EQ (block.outLabel.getText(), "Out");
    // The child order is fixed, from the input meter at index 0 to the Out caption at index 5.
    EXPECT_EQ (block.getIndexOfChildComponent (&block.inputMeter), 0);
    EXPECT_EQ (block.getIndexOfChildComponent (&block.outLabel), 5);
}

TEST (MakeUpGain, SliderFollowsAndSetsTheParameterAndShowsDecibels)
{
    auto processor = testing_support::makeProcessor();
    MakeUpGainComponent block (*processor);
    auto& slider = block.makeUpSlider;

    // The component ID equals the parameter ID. The range is 0 to 10, and the text box cannot be
    // edited.
    EXPECT_EQ (slider.getComponentID(), ParameterIds::makeupGain);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_TRUE (slider.isTextBoxEditable() == false);
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 10.0);

    // The binding works both ways: a parameter change moves the slider, and a synchronous slider
    // change writes the raw parameter value.
    testing_support::setParameter (*processor, ParameterIds::makeupGain, 4.5f);
    EXPECT_NEAR (slider.getValue(), 4.5, 1e-6);
    EXPECT_TRUE (slider.getTextFromValue (slider.getValue()).endsWith ("dB"));

    slider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor->parameters.getRawParameterValue (ParameterIds::makeupGain)->load(), 7.0f, 1e-4f);
}

TEST (MakeUpGain, MetersShowEngineZerosLevels)
{
    auto processor = testing_support::makeProcessor();
    MakeUpGainComponent block (*processor);
    auto& engine = processor->getEngine (0);
    // Engine 0's level fields are written directly, and the block's getters must return them
    // unchanged.
    engine.inputLevel = 2.5f;
    engine.outputLevel = 0.75f;
    EXPECT_EQ (block.getInputLevel(), 2.5f);
    EXPECT_EQ (block.getOutputLevel(), 0.75f);

    block.inputMeter.update();
    block.outputMeter.update();
    // One poll from 0 moves each meter a fifth of the way, with no clamping above 1: 2.5 × 0.2 =
    // 0.5 and 0.75 × 0.2 = 0.15.
    EXPECT_NEAR (block.inputMeter.getSmoothedLevel(), 0.5f, 1e-6f);
    EXPECT_NEAR (block.outputMeter.getSmoothedLevel(), 0.15f, 1e-6f);

    // Rendering offline in a host other than Audition or Premiere Pro keeps the levels.
    processor->setNonRealtime (true);
    // In non-realtime mode the level still reads 2.5, and realtime is switched back on afterwards.
    EXPECT_EQ (block.getInputLevel(), 2.5f);
    processor->setNonRealtime (false);
}
