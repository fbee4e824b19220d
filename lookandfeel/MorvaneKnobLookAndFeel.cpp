/*
 * Draws the large rotary knob and flat, shadowed text buttons. drawRotarySlider and drawButtonText
 * forward to the static helpers paintKnob and paintButtonText with this look's margin, lift and
 * indent, so the compact subclass reuses the same drawing with its own numbers.
 * drawButtonBackground paints a shadow rectangle and, above it, an offset face that shifts toward
 * the shadow when the button is pressed.
 */
#include "lookandfeel/MorvaneKnobLookAndFeel.h"

#include <cmath>

namespace
{
constexpr juce::uint32 unusedThumbColour = 0xffff0000;
constexpr float largeMargin = 5.0f;
constexpr float largeRaise = 2.0f;
constexpr float ringThickness = 2.0f;
constexpr float pointerWidth = 2.0f;
constexpr float pointerLengthRatio = 0.8f;
constexpr int shadowOffset = 4;
constexpr float largeTextIndentRatio = 0.3f;
} // namespace

MorvaneKnobLookAndFeel::MorvaneKnobLookAndFeel()
{
    setColour (juce::Slider::thumbColourId, juce::Colour (unusedThumbColour));
}

MorvaneKnobLookAndFeel::~MorvaneKnobLookAndFeel() = default;

void MorvaneKnobLookAndFeel::paintKnob (juce::Graphics& g, juce::Rectangle<int> area, float sliderPos, float startAngle,
                                        float endAngle, float margin, float raise)
{
    // The radius comes from the shorter side less the margin. For example, a 60×50 area with
    // margin 5 gives half 25 and radius 20. An area too small for a positive radius draws nothing.
    const int half = juce::jmin (area.getWidth() / 2, area.getHeight() / 2);
    const float radius = (float) half - margin;
    if (radius <= 0.0f)
        return;

    // The centre is not rounded: an odd width puts it between pixels.
    const float cx = (float) area.getX() + 0.5f * (float) area.getWidth();
    const float cy = (float) area.getY() + 0.5f * (float) area.getHeight() - raise;
    const juce::Rectangle<float> disc (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);

    g.setColour (juce::Colour (discColour));
    g.fillEllipse (disc);
    g.setColour (juce::Colour (ringColour));
    g.drawEllipse (disc, ringThickness);

    juce::Path pointer;
    // The pointer is built pointing straight up from the origin, reaching from the rim inward for
    // 80% of the radius. It is then rotated and moved to the centre.
    pointer.addRectangle (-0.5f * pointerWidth, -radius, pointerWidth, pointerLengthRatio * radius);
    // sliderPos runs from 0 to 1 across the rotary range, so 0.5 points halfway between the start
    // and end angles.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (juce::Colour (pointerColour));
    g.fillPath (pointer);
}

void MorvaneKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    paintKnob (g, { x, y, width, height }, sliderPos, rotaryStartAngle, rotaryEndAngle, largeMargin, largeRaise);
}

void MorvaneKnobLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                   bool, bool shouldDrawButtonAsDown)
{
    const int width = button.getWidth();
    const int height = button.getHeight();
    // The shadow sits shadowOffset pixels down and right, clamped for buttons smaller than that.
    // The face sits shadowOffset up and left of the shadow. Example: a 40×20 button has its shadow
    // at (4, 4, 36, 16) and its face at (0, 0, 36, 16), or at (2, 2, 36, 16) when down.
    const int ox = juce::jmin (width, shadowOffset);
    const int oy = juce::jmin (height, shadowOffset);
    const int press = shouldDrawButtonAsDown ? 2 : 0;

    g.setColour (juce::Colour (shadowColour));
    g.fillRect (ox, oy, width - ox, height - oy);
    g.setColour (backgroundColour);
    g.fillRect (ox - shadowOffset + press, oy - shadowOffset + press, width - ox, height - oy);
}

void MorvaneKnobLookAndFeel::paintButtonText (juce::Graphics& g, juce::TextButton& button, const juce::Font& font, float k, bool isDown)
{
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const int width = button.getWidth();
    const int height = button.getHeight();
    // The vertical indent is k times the height, capped at 4. For example, a height of 20 with k
    // 0.3 gives 6, which is capped to 4.
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) height * k));
    const int cornerSize = juce::jmin (width, height) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // The side indents shrink where the button joins a neighbour, and neither exceeds 60% of the
    // font height.
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = width - leftIndent - rightIndent;
    // A button whose indents use up its whole width draws no caption.
    if (textWidth <= 0)
        return;

    // The face is 4 pixels smaller than the button and moves with the press.
    const int press = isDown ? 2 : 0;
    // The height leaves room for both indents and the shadow band, so the caption stays on the
    // face. The caption may wrap onto at most two lines.
    g.drawFittedText (button.getButtonText(), leftIndent + press, yIndent + press, textWidth,
                      height - 2 * yIndent - shadowOffset, juce::Justification::centred, 2);
}

void MorvaneKnobLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    paintButtonText (g, button, getTextButtonFont (button, button.getHeight()), largeTextIndentRatio, shouldDrawButtonAsDown);
}
