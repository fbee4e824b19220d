#pragma once

#include "lookandfeel/MorvaneKnobLookAndFeel.h"

/** The knob with smaller margins, for the panel's crowded layouts; button captions in a smaller font. */
class MorvaneKnobCompactLookAndFeel : public MorvaneKnobLookAndFeel
{
public:
    MorvaneKnobCompactLookAndFeel();
    ~MorvaneKnobCompactLookAndFeel() override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneKnobCompactLookAndFeel)
};
