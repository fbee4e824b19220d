/*
 * Draws a close cross as a ShapeButton. It is white normally and darker on hover and press, by the
 * class's darkness constants. The cross path is rebuilt on every resize so that it fills the
 * current bounds.
 */
#include "lookandfeel/CloseButton.h"

CloseButton::CloseButton (const juce::String& name)
    : juce::ShapeButton (name, juce::Colours::white, juce::Colours::white.darker (overDarkness),
                         juce::Colours::white.darker (downDarkness))
{
}

CloseButton::~CloseButton() = default;

void CloseButton::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Two thin parallelograms spanning exactly (0, 0) to (w, h), so the cross follows the button's proportions.
    juce::Path cross;
    cross.startNewSubPath (0.0f, 1.0f);
    cross.lineTo (w - 1.0f, h);
    cross.lineTo (w, h - 1.0f);
    cross.lineTo (1.0f, 0.0f);
    cross.closeSubPath();
    cross.startNewSubPath (0.0f, h - 1.0f);
    cross.lineTo (w - 1.0f, 0.0f);
    cross.lineTo (w, 1.0f);
    cross.lineTo (1.0f, h);
    cross.closeSubPath();

    // The button keeps its own size instead of fitting itself to the path, keeps the cross's
    // proportions and draws a drop shadow.
    setShape (cross, false, true, true);
}
