#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** An on/off button that shows one picture while off and another while on, fitted into its box and rendered at
    the box's physical resolution; faded under the mouse, while pressed and while disabled. */
class ToggleDrawableButton : public juce::ToggleButton
{
public:
    /** Draws the picture of the current state; owners assign both pictures right after construction. */
    class ToggleDrawableButtonLF : public juce::LookAndFeel_V3
    {
    public:
        ToggleDrawableButtonLF();
        ~ToggleDrawableButtonLF() override;

        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                          bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        std::unique_ptr<juce::Drawable> offDrawable;
        std::unique_ptr<juce::Drawable> onDrawable;

        static constexpr float highlightedOpacity = 0.9f;
        static constexpr float downOpacity = 0.8f;
        static constexpr float disabledOpacity = 0.5f;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleDrawableButtonLF)
    };

    ToggleDrawableButton();
    ~ToggleDrawableButton() override;

    /** Stores copies of both pictures, replacing those held before. */
    void setDrawables (const juce::Drawable& off, const juce::Drawable& on);

    ToggleDrawableButtonLF lookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleDrawableButton)
};
