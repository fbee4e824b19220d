#include "editor/LevelMeterComponent.h"

#include <cmath>

LevelMeterComponent::LevelMeterComponent()
{
    setOpaque (true);
    startTimer (refreshMs);
}

LevelMeterComponent::~LevelMeterComponent()
{
    levelSource = nullptr;
    stopTimer();
}

float LevelMeterComponent::fractionForLevel (float level) noexcept
{
    if (! (level > 0.0f) || ! std::isfinite (level))
        return 0.0f;
    const float f = (20.0f * std::log10 (level) - floorDb) / rangeDb;
    return juce::jlimit (0.0f, 1.0f, f);
}

juce::Rectangle<int> LevelMeterComponent::barBounds (float fraction, int width, int height, int inset) noexcept
{
    const int scale = height - 2 * inset;
    // Each part is rounded on its own (halves away from zero), so a half-full bar of an odd scale
    // overlaps its gap by a pixel rather than leaving one unlit.
    const int filled = (int) std::round (fraction * (float) scale);
    const int empty = (int) std::round ((1.0f - fraction) * (float) scale);
    return { inset, empty, width - 2 * inset, juce::jmin (height - empty, filled) };
}

void LevelMeterComponent::update()
{
    if (! levelSource)
        return;

    // A reading that is not a level (NaN, infinite or negative) counts as silence; carried into the
    // smoothing it would stick there and hide the bar for good.
    float level = levelSource();
    if (! std::isfinite (level) || level < 0.0f)
        level = 0.0f;

    smoothedLevel = level * smoothing + (1.0f - smoothing) * smoothedLevel;
    fraction = smoothedLevel == 0.0f ? 0.0f : fractionForLevel (smoothedLevel);
    repaint();
}

void LevelMeterComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    g.setColour (juce::Colour (barColour));
    g.fillRect (barBounds (fraction, getWidth(), getHeight(), barInset));
}
