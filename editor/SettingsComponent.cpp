/*
 * Builds the settings panel and turns its button pairs into actions. The scale pair reports 1 or 2
 * through the callback passed in, the expert pair writes the expert-mode parameter, and the close
 * cross deletes the parent window. Choosing a model loads it into engine 0 under the processor's
 * model-load mutex and records the name the loader returns as the current model. Each pair handler
 * goes through keepOneOn, so neither pair can end with both buttons off.
 */
#include "editor/SettingsComponent.h"

#include "engine/ParameterIds.h"
#include "engine/ModelSlot.h"
#include "models/ModelLoader.h"
#include "plugin/LunaroAudioProcessor.h"

namespace
{
constexpr float titleHeight = 20.0f;
constexpr float noteHeight = 11.0f;
constexpr float rowCaptionHeight = 16.0f;
constexpr int sideInset = 40;
constexpr int topInset = 32;
constexpr int buttonLeftInset = 77;

void setUpLabel (juce::Label& label, const juce::String& text, float fontHeight)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (fontHeight, juce::Font::plain));
    label.setJustificationType (juce::Justification::centred);
}
} // namespace

SettingsComponent::SettingsComponent (LunaroAudioProcessor* processorToUse, int uiScale, std::function<void (int)> scaleChanged)
{
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (noteLabel);
    processor = processorToUse;
    onScaleChanged = std::move (scaleChanged);
    // The scale handlers call this callback without checking it, so an empty function would fail
    // on the first scale click.
    jassert (onScaleChanged != nullptr);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (modelSelector);

    setUpLabel (titleLabel, "Settings", titleHeight);
    setUpLabel (noteLabel, "Default algorithm is recommended for most applications.", noteHeight);
    noteLabel.setColour (juce::Label::textColourId, juce::Colour (noteColour));

    addAndMakeVisible (uiSizeLabel);
    addAndMakeVisible (scale1xButton);
    addAndMakeVisible (scale2xButton);
    scale1xButton.lookAndFeel.text = "1x";
    scale2xButton.lookAndFeel.text = "2x";
    setUpLabel (uiSizeLabel, "UI Size", rowCaptionHeight);

    modelSelector.onModelChosen = [this] (juce::String path, juce::Component* parent) { onModelChosen (path, parent); };
    modelSelector.selectModel (processor->getEngine (0).modelSlots[0]->getName());
    modelSelector.selectModel (processor->getCurrentModelName());

    // Any scale other than 2 shows as 1x, so exactly one button of the pair starts on.
    scale2xButton.setToggleState (uiScale == 2, juce::dontSendNotification);
    scale1xButton.setToggleState (uiScale != 2, juce::dontSendNotification);
    scale1xButton.onClick = [this] { onScale1xClicked(); };
    scale2xButton.onClick = [this] { onScale2xClicked(); };

    addAndMakeVisible (expertModeLabel);
    addAndMakeVisible (expertOnButton);
    addAndMakeVisible (expertOffButton);
    expertOnButton.lookAndFeel.text = "On";
    expertOffButton.lookAndFeel.text = "Off";
    setUpLabel (expertModeLabel, "Expert Mode", rowCaptionHeight);

    // A raw value above 0.5 counts as on. The toggles are set without notification, so building
    // the panel fires no onClick and writes nothing back to the parameter.
    const auto expert = processor->parameters.getRawParameterValue (ParameterIds::expertMode)->load() > 0.5f;
    expertOnButton.setToggleState (expert, juce::dontSendNotification);
    expertOffButton.setToggleState (! expert, juce::dontSendNotification);

    expertOnButton.onClick = [this] { onExpertOnClicked(); };
    expertOffButton.onClick = [this] { onExpertOffClicked(); };
    closeButton.onClick = [this] { onCloseClicked(); };
}

SettingsComponent::~SettingsComponent() = default;

void SettingsComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (outlineColour));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void SettingsComponent::resized()
{
    const auto w = getWidth();
    titleLabel.setBounds (60, 6, w - 120, 26);
    closeButton.setBounds (w - 16, 5, 12, 12);

    // For a width of 400, the area spans x 40 to 360 starting at y 32. The selector gets 50
    // pixels, shifted 10 to the right. The note gets 15 pixels, widened back to the full width,
    // followed by a 7-pixel gap. Each option then takes a 22-pixel caption and a 20-pixel button
    // row, with 4 pixels between the two options.
    auto area = getLocalBounds().withTrimmedLeft (sideInset).withTrimmedRight (sideInset).withTrimmedTop (topInset);
    modelSelector.setBounds (area.removeFromTop (50).withTrimmedLeft (10));
    noteLabel.setBounds (area.removeFromTop (15).expanded (sideInset, 0));
    area.removeFromTop (7);

    const auto buttonRow = [&area]
    {
        // With a width of 400, the row spans x 117 to 320. It splits into 117 to 218 for Off or 1x
        // and 218 to 320 for On or 2x, the odd pixel going to the right half.
        auto row = area.removeFromTop (20).withTrimmedRight (sideInset).withTrimmedLeft (buttonLeftInset);
        return std::make_pair (row.removeFromLeft (row.getWidth() / 2), row);
    };

    expertModeLabel.setBounds (area.removeFromTop (22));
    const auto [offBounds, onBounds] = buttonRow();
    expertOffButton.setBounds (offBounds);
    expertOnButton.setBounds (onBounds);
    area.removeFromTop (4);

    uiSizeLabel.setBounds (area.removeFromTop (22));
    const auto [oneBounds, twoBounds] = buttonRow();
    scale1xButton.setBounds (oneBounds);
    scale2xButton.setBounds (twoBounds);
}

void SettingsComponent::timerCallback()
{
}

// Example: 1x is on and 2x is clicked. 2x has already flipped on, so the action reports scale 2
// and 1x is turned off. Clicking 2x again flips it off, and it is simply turned back on with no
// action. Setting states without notification keeps the partner's onClick from firing.
void SettingsComponent::keepOneOn (juce::Button& clicked, juce::Button& partner, const std::function<void()>& act)
{
    if (! clicked.getToggleState())
    {
        clicked.setToggleState (true, juce::dontSendNotification);
        return;
    }
    act();
    partner.setToggleState (false, juce::dontSendNotification);
}

void SettingsComponent::onScale1xClicked()
{
    keepOneOn (scale1xButton, scale2xButton, [this] { onScaleChanged (1); });
}

void SettingsComponent::onScale2xClicked()
{
    keepOneOn (scale2xButton, scale1xButton, [this] { onScaleChanged (2); });
}

void SettingsComponent::onExpertOnClicked()
{
    // Expert mode is written through the parameter's Value, so anything attached to the parameter
    // sees the change like any other parameter change.
    keepOneOn (expertOnButton, expertOffButton, [this] { processor->parameters.getParameterAsValue (ParameterIds::expertMode) = true; });
}

void SettingsComponent::onExpertOffClicked()
{
    keepOneOn (expertOffButton, expertOnButton, [this] { processor->parameters.getParameterAsValue (ParameterIds::expertMode) = false; });
}

void SettingsComponent::onCloseClicked()
{
    // The timer is stopped before the parent is deleted. Nothing runs after the delete, because
    // this component may go with its parent.
    stopTimer();
    delete getParentComponent();
}

void SettingsComponent::onModelChosen (juce::String path, juce::Component* parent)
{
    // While the loader's modal loop runs, the window may be closed and this component deleted:
    // only locals are used once it returns.
    auto& loadingProcessor = *processor;
    // The name returned by the loader is recorded, not the requested path, so the current model
    // name follows the loader's result.
    const auto loaded = ModelLoader::loadWithProgress (loadingProcessor.getEngine (0), loadingProcessor.modelLoadMutex, path, parent);
    loadingProcessor.setCurrentModelName (loaded);
}
