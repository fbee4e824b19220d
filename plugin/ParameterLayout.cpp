/*
 * Builds the plug-in's full parameter set. Each float comes from a FloatSpec row and becomes a
 * ranged JUCE float with a unit label; each switch becomes a JUCE bool. Every ID comes from
 * ParameterIds with the same version hint. The order of the adds is the order the host lists the
 * parameters, and it sets each parameter's index: seven broadband floats and three switches come
 * first, then twelve per-band floats and two more switches, 24 in all.
 */
#include "plugin/ParameterLayout.h"

#include "engine/ParameterIds.h"

namespace
{
// One float parameter as plain data, so each add below reads as one table row; all values are in
// the parameter's own units, not normalised.
struct FloatSpec
{
    const char* id;
    const char* name;
    float minimum, maximum, interval, defaultValue;
    const char* unit;
};

// Hosts and the generic editor show these after the values.
constexpr const char* percent = "%";
constexpr const char* decibels = "dB";
constexpr const char* hertz = "Hz";

// Steps of 0.01 in the range's units, so a 0 to 100 % sensitivity has 10 001 legal values and a
// value between steps snaps to the nearest one.
constexpr float fineStep = 0.01f;
// Make-up gain moves in tenths of a decibel, so 0 to 10 dB gives 101 settings.
constexpr float makeupStep = 0.1f;

void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const FloatSpec& spec)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { spec.id, ParameterIds::versionHint },
        spec.name,
        juce::NormalisableRange<float> (spec.minimum, spec.maximum, spec.interval),
        spec.defaultValue,
        juce::AudioParameterFloatAttributes().withLabel (spec.unit)));
}

void addBool (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, ParameterIds::versionHint }, name, defaultValue));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace ParameterIds;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addFloat (layout, { statSensitivity, "Steady Sensitivity", 0.0f, 100.0f, fineStep, 50.0f, percent });
    addFloat (layout, { instatSensitivity, "Impulse Sensitivity", 0.0f, 100.0f, fineStep, 50.0f, percent });
    // Steady reduction tops out at 15 dB and impulse reduction at 80 dB, with defaults of 0 and 12
    // dB; the band versions below repeat the same ranges and defaults.
    addFloat (layout, { statMaxRed, "Steady Max Reduction", 0.0f, 15.0f, fineStep, 0.0f, decibels });
    addFloat (layout, { instatMaxRed, "Impulse Max Reduction", 0.0f, 80.0f, fineStep, 12.0f, decibels });
    addFloat (layout, { lowMidFreq, "Low/Mid Band Freq", 200.0f, 1000.0f, fineStep, 400.0f, hertz });
    addFloat (layout, { midHighFreq, "Mid/High Band Freq", 2000.0f, 7000.0f, fineStep, 3000.0f, hertz });
    addFloat (layout, { makeupGain, "Make-Up Gain", 0.0f, 10.0f, makeupStep, 0.0f, decibels });
    addBool (layout, spectralMode, "Spectral Mode", false);
    addBool (layout, expertMode, "Expert Mode", false);
    addBool (layout, bypass, "Bypass", false);

    addFloat (layout, { statSensitivityLow, "Steady Sensitivity Low", 0.0f, 100.0f, fineStep, 50.0f, percent });
    addFloat (layout, { instatSensitivityLow, "Impulse Sensitivity Low", 0.0f, 100.0f, fineStep, 50.0f, percent });
    addFloat (layout, { statMaxRedLow, "Steady Max Reduction Low", 0.0f, 15.0f, fineStep, 0.0f, decibels });
    addFloat (layout, { instatMaxRedLow, "Impulse Max Reduction Low", 0.0f, 80.0f, fineStep, 12.0f, decibels });
    // Hosts store automation by ID, so the names may say which band a control belongs to.
    addFloat (layout, { statSensitivityMid, "Steady Sensitivity Mid", 0.0f, 100.0f, fineStep, 50.0f, percent });
    addFloat (layout, { instatSensitivityMid, "Impulse Sensitivity Mid", 0.0f, 100.0f, fineStep, 50.0f, percent });
    addFloat (layout, { statMaxRedMid, "Steady Max Reduction Mid", 0.0f, 15.0f, fineStep, 0.0f, decibels });
    addFloat (layout, { instatMaxRedMid, "Impulse Max Reduction Mid", 0.0f, 80.0f, fineStep, 12.0f, decibels });
    addFloat (layout, { statSensitivityHigh, "Steady Sensitivity High", 0.0f, 100.0f, fineStep, 50.0f, percent });
    addFloat (layout, { instatSensitivityHigh, "Impulse Sensitivity High", 0.0f, 100.0f, fineStep, 50.0f, percent });
    addFloat (layout, { statMaxRedHigh, "Steady Max Reduction High", 0.0f, 15.0f, fineStep, 0.0f, decibels });
    addFloat (layout, { instatMaxRedHigh, "Impulse Max Reduction High", 0.0f, 80.0f, fineStep, 12.0f, decibels });

    // Link Channels alone starts on; every other switch defaults to off.
    addBool (layout, linkChannels, "Link Channels", true);
    addBool (layout, onlyNoise, "Difference", false);
    return layout;
}
