#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class LunaroAudioProcessor;

/**
    The settings dialog: model choice, expert mode and window size. It lives inside the plug-in
    window (not on the desktop), has no visible title bar, and deletes itself on its cross, on
    Escape or on a close request.
*/
class SettingsWindow : public juce::DialogWindow
{
public:
    SettingsWindow();
    ~SettingsWindow() override;

    /** Builds a settings window centred in the window's base area as the topmost child of window.
        uiScale is the window scale in force (1 or 2); onScaleChanged receives the one the user
        picks. The window deletes itself; observe it through a SafePointer. */
    static SettingsWindow* open (juce::Component& window, juce::Rectangle<int> baseArea, LunaroAudioProcessor& processor,
                                 int uiScale, std::function<void (int)> onScaleChanged);

    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

    static constexpr int width = 300;
    static constexpr int height = 200;
    static constexpr juce::uint32 backgroundColour = 0xff0a0a0a;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
