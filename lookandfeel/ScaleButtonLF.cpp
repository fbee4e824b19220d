/*
 * Draws the window-scale toggle as text in a 13-pixel strip along the top of the button;
 * drawToggleButton halves the opacity when disabled and hands the button's full size and state to
 * drawTickBox.
 */
#include "lookandfeel/ScaleButtonLF.h"

namespace
{
constexpr juce::uint32 white = 0xffffffff;
constexpr juce::uint32 black = 0xff000000;
constexpr juce::uint32 cyan = 0xff00ffff;
constexpr float signHeight = 23.0f;
} // namespace

ScaleButtonLF::ScaleButtonLF() = default;
ScaleButtonLF::~ScaleButtonLF() = default;

void ScaleButtonLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    drawTickBox (g, button, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), button.getToggleState(),
                 button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void ScaleButtonLF::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float w, float, bool ticked, bool,
                                 bool shouldDrawButtonAsHighlighted, bool)
{
    g.setColour (juce::Colour (white));
    g.setFont (stripHeight);
    const juce::Rectangle<float> strip (0.0f, 0.0f, w, stripHeight);

    // Under the mouse the strip is blacked out and a cyan sentence says what a click will do;
    // otherwise a 23-pixel white sign shows the state, "-" when ticked.
    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (juce::Colour (black));
        g.fillRect (strip);
        g.setColour (juce::Colour (cyan));
        g.drawText (ticked ? shrinkText : growText, strip, juce::Justification::left, true);
    }
    else
    {
        g.setFont (signHeight);
        g.drawText (ticked ? "-" : "+", strip, juce::Justification::left, true);
    }
}
