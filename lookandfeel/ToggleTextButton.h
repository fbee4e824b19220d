#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An on/off button that is nothing but its caption: white when on, cyan under the mouse, light grey otherwise. */
class ToggleTextButton : public juce::ToggleButton
{
public:
    /** Draws the caption; owners assign text right after constructing the button. */
    class ToggleTextButtonLF : public juce::LookAndFeel_V3
    {
    public:
        ToggleTextButtonLF();
        ~ToggleTextButtonLF() override;

        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                          bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        juce::String text;

        static constexpr juce::uint32 onColour = 0xffffffff;
        static constexpr juce::uint32 hoverColour = 0xff00ffff;
        static constexpr juce::uint32 offColour = 0xffb4b4b4;
        static constexpr float fontToHeightRatio = 0.9f;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleTextButtonLF)
    };

    ToggleTextButton();
    ~ToggleTextButton() override;

    ToggleTextButtonLF lookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleTextButton)
};
