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
    show (true);
}

void SignalViewComponent::showWaveform()
{
    show (false);
}

void SignalViewComponent::show (bool spectrogram)
{
    // The hidden view's timer stops: only the picture shown is updated.
    spectrogramView.isActive = spectrogram;
    if (spectrogram)
        spectrogramView.startTimer (LiveSpectrogramComponent::timerPeriodMs);
    else
        spectrogramView.stopTimer();
    if (spectrogram)
        waveformView.stopTimer();
    else
        waveformView.startTimer (LiveWaveformComponent::timerPeriodMs);
    spectrogramView.setVisible (spectrogram);
    waveformView.setVisible (! spectrogram);

    // The button of the view shown is on and takes no clicks.
    spectrogramButton.setToggleState (spectrogram, juce::dontSendNotification);
    waveformButton.setToggleState (! spectrogram, juce::dontSendNotification);
    spectrogramButton.setEnabled (! spectrogram);
    waveformButton.setEnabled (spectrogram);
    store (spectrogram ? spectrogramValue : waveformValue);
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
