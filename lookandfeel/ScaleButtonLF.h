#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window-scale toggle: "+" or "-" in a 13-pixel strip at the top, and under the mouse a cyan sentence saying
    what a click will do. */
class ScaleButtonLF : public juce::LookAndFeel_V3
{
public:
    ScaleButtonLF();
    ~ScaleButtonLF() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    static constexpr const char* growText = "switch to 2x UI size";
    static constexpr const char* shrinkText = "switch to 1x UI size";
    static constexpr float stripHeight = 13.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleButtonLF)
};
