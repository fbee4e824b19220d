#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/AboutWindow.h"

/**
    The translucent veil over the plug-in window while the about window is open. A press on it
    closes the about window; whichever way the about window goes away (a press here, Escape, a
    close request, focus loss), the veil goes with it.
*/
class OverlayComponent : public juce::Component, private juce::ComponentListener
{
public:
    /** aboutWindow: the window owner's pointer to its about window, read when the veil is pressed. */
    explicit OverlayComponent (juce::Component::SafePointer<juce::Component>* aboutWindow);
    ~OverlayComponent() override;

    /** Shows the veil for as long as the about window that aboutWindow points to lives. */
    void showWhileAboutWindowIsOpen();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static constexpr juce::uint32 veilColour = 0x33ffffff;

private:
    void componentBeingDeleted (juce::Component&) override;
    void stopWatching();

    juce::Component::SafePointer<juce::Component>* aboutWindow;
    juce::Component::SafePointer<juce::Component> watched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayComponent)
};
