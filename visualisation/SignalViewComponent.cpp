#include "visualisation/SignalViewComponent.h"

namespace
{
// The buttons overlap by a few pixels; the "Spectrogram" button lies in front there.
const juce::Rectangle<int> waveformButtonBounds { 4, 2, 60, 12 };
const juce::Rectangle<int> spectrogramButtonBounds { 55, 2, 60, 12 };
} // namespace

SignalViewComponent::SignalViewComponent (const juce::AudioProcessor& processor)
    : spectrogramView (processor)
{
    addAndMakeVisible (waveformView);
    addAndMakeVisible (spectrogramView);
    addAndMakeVisible (waveformButton);
    addAndMakeVisible (spectrogramButton);

    waveformButton.lookAndFeel.text = "Waveform";
    spectrogramButton.lookAndFeel.text = "Spectrogram";
    waveformButton.onClick = [this] { onWaveformButtonClicked(); };
    spectrogramButton.onClick = [this] { onSpectrogramButtonClicked(); };

    showSpectrogram();
}

SignalViewComponent::~SignalViewComponent() = default;

void SignalViewComponent::showSpectrogram()
{
    spectrogramView.setVisible (true);
    spectrogramView.isActive = true;
    spectrogramView.startTimer (LiveSpectrogramComponent::timerPeriodMs);
    waveformView.stopTimer();
    waveformView.setVisible (false);

    waveformButton.setToggleState (false, juce::dontSendNotification);
    spectrogramButton.setToggleState (true, juce::dontSendNotification);
    spectrogramButton.setEnabled (false);
    waveformButton.setEnabled (true);
    store (spectrogramValue);
}

void SignalViewComponent::showWaveform()
{
    spectrogramView.setVisible (false);
    spectrogramView.isActive = false;
    spectrogramView.stopTimer();
    waveformView.startTimer (LiveWaveformComponent::timerPeriodMs);
    waveformView.setVisible (true);

    spectrogramButton.setToggleState (false, juce::dontSendNotification);
    waveformButton.setToggleState (true, juce::dontSendNotification);
    waveformButton.setEnabled (false);
    spectrogramButton.setEnabled (true);
    store (waveformValue);
}

void SignalViewComponent::attachSettings (juce::PropertySet* userSettings)
{
    settings = userSettings;
    if (settings == nullptr)
        return;

    const auto stored = settings->getValue (settingsKey, {});
    if (stored == spectrogramValue)
        showSpectrogram();
    else if (stored == waveformValue)
        showWaveform();
}

void SignalViewComponent::store (const char* value)
{
    if (settings != nullptr)
        settings->setValue (settingsKey, value);
}

// A button flips its own state before onClick runs; only the button of the hidden view is
// enabled, so in practice a click turns it on.
void SignalViewComponent::onWaveformButtonClicked()
{
    if (waveformButton.getToggleState())
        showWaveform();
    else
        showSpectrogram();
}

void SignalViewComponent::onSpectrogramButtonClicked()
{
    if (spectrogramButton.getToggleState())
        showSpectrogram();
    else
        showWaveform();
}

void SignalViewComponent::resized()
{
    const juce::Rectangle<int> views (frameInset, frameInset, std::max (0, getWidth() - 2 * frameInset), std::max (0, getHeight() - 2 * frameInset));
    waveformView.setBounds (views);
    spectrogramView.setBounds (views);
    waveformButton.setBounds (waveformButtonBounds);
    spectrogramButton.setBounds (spectrogramButtonBounds);
}

void SignalViewComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (frameColour));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}
