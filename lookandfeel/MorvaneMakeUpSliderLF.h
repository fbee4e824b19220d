#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The vertical make-up gain slider: thin track, cyan value track, light-grey thumb with a black centre, and a
    value box with white 12-pixel text and a one-pixel outline. */
class MorvaneMakeUpSliderLF : public juce::LookAndFeel_V4
{
public:
    MorvaneMakeUpSliderLF();
    ~MorvaneMakeUpSliderLF() override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    static constexpr juce::uint32 thumbOuterColour = 0xffe6e6e6;
    static constexpr juce::uint32 thumbInnerColour = 0xff000000;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneMakeUpSliderLF)
};
