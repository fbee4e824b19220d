#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The large rotary knob: a black disc, a cyan ring and a white pointer. Text buttons given this look are
    flat faces over a half-transparent shadow. */
class MorvaneKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MorvaneKnobLookAndFeel();
    ~MorvaneKnobLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    static constexpr juce::uint32 discColour = 0xff000000;
    static constexpr juce::uint32 ringColour = 0xff00ffff;
    static constexpr juce::uint32 pointerColour = 0xffffffff;
    static constexpr juce::uint32 shadowColour = 0x80555555;

protected:
    /** Draws the knob in the given rotary area; margin shrinks the radius, raise lifts the centre. */
    static void paintKnob (juce::Graphics&, juce::Rectangle<int> area, float sliderPos, float startAngle, float endAngle,
                           float margin, float raise);

    /** Draws a text button's caption on its face; k sets the vertical indent relative to the height. */
    static void paintButtonText (juce::Graphics&, juce::TextButton&, const juce::Font&, float k, bool isDown);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneKnobLookAndFeel)
};
