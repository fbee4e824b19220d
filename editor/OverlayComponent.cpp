/*
 * Shows the veil only while the about window lives. The veil listens to the window it was shown
 * for and hides itself when that window is deleted; when the veil is pressed, it deletes that
 * window itself.
 */
#include "editor/OverlayComponent.h"

OverlayComponent::OverlayComponent (juce::Component::SafePointer<juce::Component>* aboutWindowToWatch)
    : aboutWindow (aboutWindowToWatch)
{
}

OverlayComponent::~OverlayComponent()
{
    stopWatching();
}

void OverlayComponent::showWhileAboutWindowIsOpen()
{
    // Detaching first keeps a repeated call from leaving a listener on an earlier window. If no
    // about window exists, the veil is left as it was.
    stopWatching();
    if (auto* window = aboutWindow->getComponent())
    {
        watched = window;
        window->addComponentListener (this);
        setVisible (true);
    }
}

void OverlayComponent::stopWatching()
{
    if (auto* window = watched.getComponent())
        window->removeComponentListener (this);
    watched = nullptr;
}

void OverlayComponent::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    watched = nullptr;
    setVisible (false);
}

void OverlayComponent::mouseDown (const juce::MouseEvent&)
{
    // Only an AboutWindow is deleted. Its deletion fires componentBeingDeleted, which hides the
    // veil; the line below also hides it when the pointer was already null.
    if (auto* window = dynamic_cast<AboutWindow*> (aboutWindow->getComponent()))
        delete window;
    setVisible (false);
}

void OverlayComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (veilColour));
}
