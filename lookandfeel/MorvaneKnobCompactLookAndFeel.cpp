/*
 * Compact variant of the knob look. It reuses the base class's painting helpers with a 3-pixel
 * margin, no lift of the centre, and a fixed 10-point button font with a 0.2 indent ratio in place
 * of the larger values.
 */
#include "lookandfeel/MorvaneKnobCompactLookAndFeel.h"

namespace
{
constexpr juce::uint32 unusedThumbColour = 0xffff0000;
constexpr float compactMargin = 3.0f;
constexpr float compactRaise = 0.0f;
constexpr float compactFontHeight = 10.0f;
constexpr float compactTextIndentRatio = 0.2f;
} // namespace

MorvaneKnobCompactLookAndFeel::MorvaneKnobCompactLookAndFeel()
{
    setColour (juce::Slider::thumbColourId, juce::Colour (unusedThumbColour));
}

MorvaneKnobCompactLookAndFeel::~MorvaneKnobCompactLookAndFeel() = default;

void MorvaneKnobCompactLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                      float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // A raise of 0 keeps the disc centred vertically in the rotary area.
    paintKnob (g, { x, y, width, height }, sliderPos, rotaryStartAngle, rotaryEndAngle, compactMargin, compactRaise);
}

void MorvaneKnobCompactLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    paintButtonText (g, button, juce::Font (compactFontHeight), compactTextIndentRatio, shouldDrawButtonAsDown);
}
