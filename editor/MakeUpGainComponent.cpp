/*
 * Builds the make-up gain block from a vertical slider and two level meters. The slider is bound
 * to the make-up gain parameter through a slider attachment. The meters sit on either side of it
 * and poll engine 0's atomic level values through their levelSource callbacks. Captions go above
 * and below, and an outline is drawn around the whole block.
 */
#include "editor/MakeUpGainComponent.h"

#include "engine/ParameterIds.h"
#include "plugin/LunaroAudioProcessor.h"

namespace
{
void setUpCaption (juce::Label& label, const char* text, float height)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (height));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setBorderSize ({ 0, 0, 0, 0 });
    label.setJustificationType (juce::Justification::centred);
}
} // namespace

MakeUpGainComponent::MakeUpGainComponent (LunaroAudioProcessor& p) : processor (p)
{
    for (auto* child : std::initializer_list<juce::Component*> { &inputMeter, &outputMeter, &makeUpSlider, &makeUpLabel, &inLabel, &outLabel })
        addAndMakeVisible (child);

    // The meters pull their levels through these lambdas. The lambdas capture this, which holds
    // because both meters are members and are destroyed with this component.
    inputMeter.levelSource = [this] { return getInputLevel(); };
    outputMeter.levelSource = [this] { return getOutputLevel(); };

    makeUpSlider.setLookAndFeel (&sliderLookAndFeel);
    makeUpSlider.setComponentID (ParameterIds::makeupGain);
    makeUpSlider.setSliderStyle (juce::Slider::LinearVertical);
    makeUpSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 35, 12);
    makeUpSlider.setTextValueSuffix ("dB");
    makeUpSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff000000));
    makeUpSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff303030));
    makeUpSlider.setColour (juce::Slider::trackColourId, juce::Colour (0xff00ffff));

    // The attachment takes the slider's range and current value from the parameter. It also writes
    // the parameter back whenever the slider moves.
    makeUpAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, ParameterIds::makeupGain, makeUpSlider);

    setUpCaption (makeUpLabel, "Make-Up", 11.0f);
    setUpCaption (inLabel, "In", 10.0f);
    setUpCaption (outLabel, "Out", 10.0f);
}

MakeUpGainComponent::~MakeUpGainComponent()
{
    // sliderLookAndFeel is declared after makeUpSlider, so it is destroyed first. Detaching the
    // look-and-feel here keeps the slider from holding a pointer to it once it is gone.
    makeUpAttachment.reset();
    makeUpSlider.setLookAndFeel (nullptr);
}

bool MakeUpGainComponent::showsNoLevels() const
{
    // During realtime playback this returns false before any host check. Levels are zeroed only
    // during offline rendering in the two hosts checked below.
    if (! processor.isNonRealtime())
        return false;
    const juce::PluginHostType host;
    return host.isAdobeAudition() || host.isPremiere();
}

float MakeUpGainComponent::getInputLevel() const
{
    // The level is read from engine 0's atomic without a lock, so the audio thread is never
    // blocked.
    return showsNoLevels() ? 0.0f : processor.getEngine (0).inputLevel.load();
}

float MakeUpGainComponent::getOutputLevel() const
{
    return showsNoLevels() ? 0.0f : processor.getEngine (0).outputLevel.load();
}

void MakeUpGainComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void MakeUpGainComponent::resized()
{
    // For a 50 × 300 block, the meters sit at x 4 and x 36, each 10 wide and spanning y 20 to 280.
    // The slider spans x 14 to 36 and runs down to y 295, so its value box reaches below the
    // meters. The In and Out captions fill the bottom 20 pixels.
    const int w = getWidth();
    const int h = getHeight();
    makeUpLabel.setBounds (0, 0, w, 20);
    inLabel.setBounds (4, h - 20, 10, 20);
    outLabel.setBounds (w - 15, h - 20, 13, 20);
    inputMeter.setBounds (4, 20, 10, h - 40);
    makeUpSlider.setBounds (14, 20, w - 28, h - 25);
    outputMeter.setBounds (w - 14, 20, 10, h - 40);
}
