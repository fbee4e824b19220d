/*
 * Helpers for editor tests: snapshotOnBlack renders a component over black, as the plug-in window
 * shows it, and mouseAt builds a left-button event to pass straight to mouse handlers.
 */
#include "editor/WindowTestSupport.h"

namespace editor_test
{
juce::Image snapshotOnBlack (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.drawImageAt (component.createComponentSnapshot (component.getLocalBounds()), 0, 0);
    return image;
}

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    // The last argument marks the event as dragged whenever position differs from downPosition.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                             downPosition, now, 1, position != downPosition);
}
} // namespace editor_test
