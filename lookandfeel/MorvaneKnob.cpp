#include "lookandfeel/MorvaneKnob.h"

MorvaneKnob::MorvaneKnob()
{
    setLookAndFeel (&knobLookAndFeel);
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    setTextValueSuffix ("dB");
    setNumDecimalPlacesToDisplay (1);
    setColour (juce::Slider::backgroundColourId, juce::Colour (backgroundColour));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (textBoxOutlineColour));

    // Seen only once the owner captions the knob and attaches the label to it.
    addAndMakeVisible (nameLabel);
    nameLabel.setText ({}, juce::dontSendNotification);
    nameLabel.setFont (juce::Font (labelFontHeight, juce::Font::plain));
    nameLabel.setJustificationType (juce::Justification::centred);
}

MorvaneKnob::~MorvaneKnob()
{
    // Either look may be active; both members die right after this.
    setLookAndFeel (nullptr);
}
