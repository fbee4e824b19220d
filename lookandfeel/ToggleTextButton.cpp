/*
 * Draws a toggle button as its caption alone, left-aligned across the whole button, through a
 * look-and-feel that the button owns and installs on itself while it exists.
 */
#include "lookandfeel/ToggleTextButton.h"

ToggleTextButton::ToggleTextButtonLF::ToggleTextButtonLF() = default;
ToggleTextButton::ToggleTextButtonLF::~ToggleTextButtonLF() = default;

void ToggleTextButton::ToggleTextButtonLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    drawTickBox (g, button, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), button.getToggleState(),
                 button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void ToggleTextButton::ToggleTextButtonLF::drawTickBox (juce::Graphics& g, juce::Component& component, float, float, float w, float h,
                                                        bool ticked, bool, bool shouldDrawButtonAsHighlighted, bool)
{
    // Font height is 0.9 of the component height, so a 20-pixel button gets 18-pixel text. For the
    // colour, ticked wins over hover, so an on button stays white under the mouse.
    g.setFont (fontToHeightRatio * (float) component.getHeight());

    // An opaque colour replaces the disabled opacity: the caption of a disabled button stays readable.
    g.setColour (juce::Colour (ticked ? onColour : shouldDrawButtonAsHighlighted ? hoverColour : offColour));
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::left, true);
}

ToggleTextButton::ToggleTextButton()
{
    setLookAndFeel (&lookAndFeel);
}

ToggleTextButton::~ToggleTextButton()
{
    // Cleared before the member look-and-feel is destroyed.
    setLookAndFeel (nullptr);
}
