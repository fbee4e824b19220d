#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "editor/LevelMeterComponent.h"
#include "lookandfeel/MorvaneMakeUpSliderLF.h"

class LunaroAudioProcessor;

/** The make-up gain block at the window's right edge: the "makeup_gain" slider with its value box, the input
    meter to its left and the output meter to its right, captioned "Make-Up", "In" and "Out". */
class MakeUpGainComponent : public juce::Component
{
public:
    explicit MakeUpGainComponent (LunaroAudioProcessor&);
    ~MakeUpGainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Engine 0's published level sums; 0 while Adobe Audition or Premiere Pro renders offline, where the
        meters should fall rather than show a render that runs faster than time. */
    float getInputLevel() const;
    float getOutputLevel() const;

    LevelMeterComponent inputMeter;
    LevelMeterComponent outputMeter;
    juce::Slider makeUpSlider;
    juce::Label makeUpLabel;
    juce::Label inLabel;
    juce::Label outLabel;

    static constexpr juce::uint32 outlineColour = 0x66ffffff;

private:
    bool showsNoLevels() const;

    MorvaneMakeUpSliderLF sliderLookAndFeel;
    LunaroAudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> makeUpAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MakeUpGainComponent)
};
