#pragma once

#include "lookandfeel/MorvaneKnobCompactLookAndFeel.h"
#include "lookandfeel/MorvaneKnobLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary control for one noise-reduction parameter. It carries both knob looks and a caption label; its owner
    picks the look, captions it and binds it to a parameter. */
class MorvaneKnob : public juce::Slider
{
public:
    MorvaneKnob();
    ~MorvaneKnob() override;

    MorvaneKnobLookAndFeel knobLookAndFeel;
    MorvaneKnobCompactLookAndFeel compactLookAndFeel;
    juce::Label nameLabel;

    static constexpr int textBoxWidth = 50;
    static constexpr int textBoxHeight = 12;
    static constexpr float labelFontHeight = 12.0f;
    static constexpr juce::uint32 backgroundColour = 0xff0f0f0f;
    static constexpr juce::uint32 textBoxOutlineColour = 0x000f0f0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneKnob)
};
