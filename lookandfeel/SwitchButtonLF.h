#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A captioned on/off switch: a white caption over a power symbol, cyan when off and red when on, darker while
    the mouse is over it. */
class SwitchButtonLF : public juce::LookAndFeel_V3
{
public:
    SwitchButtonLF();
    ~SwitchButtonLF() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::unique_ptr<juce::Drawable> offDrawable;
    std::unique_ptr<juce::Drawable> offHighlightedDrawable;
    std::unique_ptr<juce::Drawable> onDrawable;
    std::unique_ptr<juce::Drawable> onHighlightedDrawable;
    juce::String text;

    static constexpr float captionHeight = 16.0f;
    static constexpr float pictureTop = 17.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButtonLF)
};
