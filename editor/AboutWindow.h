#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The small about window that the plug-in window shows over its own controls. It lives inside the
    plug-in window (not on the desktop), has no visible title bar, and deletes itself on Escape, on
    a close request, or when it loses the focus to the plug-in's own top-level window.
*/
class AboutWindow : public juce::DialogWindow
{
public:
    AboutWindow();
    ~AboutWindow() override;

    /** Builds an about window for this version, centred in the window's base area, as the topmost
        child of window. The window deletes itself; observe it through a SafePointer. */
    static AboutWindow* open (juce::Component& window, juce::Rectangle<int> baseArea, const juce::String& version);

    void focusLost (FocusChangeType) override;
    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

    static constexpr int width = 200;
    static constexpr int height = 160;
    static constexpr juce::uint32 backgroundColour = 0xff141414;
    static constexpr const char* productName = "Quelora";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
