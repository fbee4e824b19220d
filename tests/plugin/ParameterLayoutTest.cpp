/*
 * Checks that the host sees the processor's parameters in a fixed order, each with the expected
 * ID, display name, unit label, type, range, step, skew and default, and that no two share a name.
 * The rows of the local table are matched to getParameters() by index, so the table's order is the
 * order being tested. Boolean rows only compare the default, while float rows also compare the
 * range and the raw value kept in the parameter tree.
 */
#include <gtest/gtest.h>

#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

namespace
{
// One row per parameter. For a boolean row, minimum, maximum and interval are not read, and
// defaultValue stands for true when above 0.5.
struct Expected
{
    const char* id;
    const char* name;
    bool isBool;
    float minimum, maximum, interval, defaultValue;
    const char* label;
};

// The order of the rows is the order the host must see, so inserting a parameter anywhere but the
// end moves every row after it.
const Expected expectedParameters[] = {
    { "stat_sensitivity", "Steady Sensitivity", false, 0, 100, 0.01f, 50, "%" },
    { "instat_sensitivity", "Impulse Sensitivity", false, 0, 100, 0.01f, 50, "%" },
    { "stat_max_red", "Steady Max Reduction", false, 0, 15, 0.01f, 0, "dB" },
    { "instat_max_red", "Impulse Max Reduction", false, 0, 80, 0.01f, 12, "dB" },
    { "low_mid_freq", "Low/Mid Band Freq", false, 200, 1000, 0.01f, 400, "Hz" },
    { "mid_high_freq", "Mid/High Band Freq", false, 2000, 7000, 0.01f, 3000, "Hz" },
    { "makeup_gain", "Make-Up Gain", false, 0, 10, 0.1f, 0, "dB" },
    { "spectral_mode", "Spectral Mode", true, 0, 1, 1, 0, "" },
    { "expert_mode", "Expert Mode", true, 0, 1, 1, 0, "" },
    { "bypass", "Bypass", true, 0, 1, 1, 0, "" },
    { "stat_sensitivity_low", "Steady Sensitivity Low", false, 0, 100, 0.01f, 50, "%" },
    { "instat_sensitivity_low", "Impulse Sensitivity Low", false, 0, 100, 0.01f, 50, "%" },
    { "stat_max_red_low", "Steady Max Reduction Low", false, 0, 15, 0.01f, 0, "dB" },
    { "instat_max_red_low", "Impulse Max Reduction Low", false, 0, 80, 0.01f, 12, "dB" },
    { "stat_sensitivity_mid", "Steady Sensitivity Mid", false, 0, 100, 0.01f, 50, "%" },
    { "instat_sensitivity_mid", "Impulse Sensitivity Mid", false, 0, 100, 0.01f, 50, "%" },
    { "stat_max_red_mid", "Steady Max Reduction Mid", false, 0, 15, 0.01f, 0, "dB" },
    { "instat_max_red_mid", "Impulse Max Reduction Mid", false, 0, 80, 0.01f, 12, "dB" },
    { "stat_sensitivity_high", "Steady Sensitivity High", false, 0, 100, 0.01f, 50, "%" },
    { "instat_sensitivity_high", "Impulse Sensitivity High", false, 0, 100, 0.01f, 50, "%" },
    { "stat_max_red_high", "Steady Max Reduction High", false, 0, 15, 0.01f, 0, "dB" },
    { "instat_max_red_high", "Impulse Max Reduction High", false, 0, 80, 0.01f, 12, "dB" },
    { "link_channels", "Link Channels", true, 0, 1, 1, 1, "" },
    { "only_noise", "Difference", true, 0, 1, 1, 0, "" },
};
} // namespace

TEST (ParameterLayout, HostSeesTheTwentyFourParametersInOrder)
{
    auto processor = testing_support::makeProcessor();
    const auto& params = processor->getParameters();
    // This is an assertion and not an expectation, because the loop below indexes the table by the
    // processor's count and must not run past either end.
    ASSERT_EQ (params.size(), (int) std::size (expectedParameters));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.id);
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        // A parameter without an ID cannot be checked further, so the rest of this row is skipped.
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), e.id);
        // The name is asked for at up to 100 characters, so a long name is compared whole rather
        // than shortened.
        EXPECT_EQ (withId->getName (100), e.name);
        EXPECT_EQ (withId->getLabel(), e.label);

        if (e.isBool)
        {
            auto* b = dynamic_cast<juce::AudioParameterBool*> (withId);
            ASSERT_NE (b, nullptr);
            // For link_channels the default of 1 reads as true, and for every other boolean the
            // default of 0 reads as false.
            EXPECT_EQ (b->get(), e.defaultValue > 0.5f);
        }
        else
        {
            auto* f = dynamic_cast<juce::AudioParameterFloat*> (withId);
            ASSERT_NE (f, nullptr);
            EXPECT_FLOAT_EQ (f->range.start, e.minimum);
            EXPECT_FLOAT_EQ (f->range.end, e.maximum);
            EXPECT_FLOAT_EQ (f->range.interval, e.interval);
            // A skew of 1 keeps the normalised mapping linear.
            EXPECT_FLOAT_EQ (f->range.skew, 1.0f);
            EXPECT_FLOAT_EQ (f->get(), e.defaultValue);
            // The tree stores plain units, not normalised ones. For example, low_mid_freq must
            // read 400 here, not (400 - 200) / 800 = 0.25.
            EXPECT_FLOAT_EQ (*processor->parameters.getRawParameterValue (e.id), e.defaultValue);
        }
    }

    // A host's automation list tells the parameters apart by name.
    juce::StringArray names;
    // Duplicate names are dropped, so the count below matches only when every name is distinct.
    for (auto* p : params)
        names.addIfNotAlreadyThere (p->getName (100));
    EXPECT_EQ (names.size(), params.size());
}
