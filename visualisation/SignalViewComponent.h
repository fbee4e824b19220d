#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "lookandfeel/ToggleTextButton.h"
#include "visualisation/LiveSpectrogramComponent.h"
#include "visualisation/LiveWaveformComponent.h"

/**
    The framed strip that shows either the live waveform or the scrolling spectrogram, switched
    by the "Waveform" and "Spectrogram" buttons in its top-left corner. Only the view shown runs
    its timer. The choice is kept in the user settings under "ui_signal"; without a stored choice
    the spectrogram is shown.

    After every showSpectrogram or showWaveform exactly one view is visible with its timer
    running; its button is on and disabled, the other button off and enabled.
*/
class SignalViewComponent : public juce::Component
{
public:
    static constexpr const char* settingsKey = "ui_signal";
    static constexpr const char* spectrogramValue = "spectrogram";
    static constexpr const char* waveformValue = "waveform";

    /** The processor goes to the spectrogram, which reads only its offline-rendering state. */
    explicit SignalViewComponent (const juce::AudioProcessor& processor);
    ~SignalViewComponent() override;

    void showSpectrogram();
    void showWaveform();

    /** Message thread: keeps the user settings (not owned, may be null) and shows the view they
        name. Only the exact values "spectrogram" and "waveform" count; any other value, or none,
        leaves the view as it is and stores nothing. From then on every switch is stored. */
    void attachSettings (juce::PropertySet* settings);

    void paint (juce::Graphics&) override;
    void resized() override;

    LiveWaveformComponent waveformView;
    LiveSpectrogramComponent spectrogramView;
    ToggleTextButton waveformButton;
    ToggleTextButton spectrogramButton;

    static constexpr int frameInset = 2;
    static constexpr juce::uint32 frameColour = 0x66ffffff;

private:
    void show (bool spectrogram);
    void onWaveformButtonClicked();
    void onSpectrogramButtonClicked();
    void store (const char* value);

    juce::PropertySet* settings = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SignalViewComponent)
};
