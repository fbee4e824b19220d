/*
 * Tests the panel that switches between a live spectrogram and the live waveform. The tests check
 * which view is visible and has its timer running, the state of the two toggle buttons, the layout
 * inside the frame, and how the choice is read from and written to a PropertySet under
 * "ui_signal". Switches happen either through button clicks, which are delivered by briefly
 * running the message loop, or by calling showWaveform/showSpectrogram directly. The panel holds a
 * reference to a processor made by the test helper.
 */
#include <gtest/gtest.h>

#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"
#include "visualisation/SignalViewComponent.h"

namespace
{
// The processor is declared first, so it is built before the view that refers to it and destroyed
// after it.
struct SignalView
{
    std::unique_ptr<LunaroAudioProcessor> processor = testing_support::makeProcessor();
    SignalViewComponent view { *processor };

    SignalView()
    {
        view.setBounds (0, 0, 400, 100);
        view.setVisible (true);
    }
};

/** Exactly one view shown with its timer running; its button on and disabled, the other off and enabled. */
void expectShowing (SignalViewComponent& v, bool spectrogram)
{
    EXPECT_EQ (v.spectrogramView.isVisible(), spectrogram);
    EXPECT_EQ (v.spectrogramView.isTimerRunning(), spectrogram);
    EXPECT_EQ (v.spectrogramView.isActive, spectrogram);
    EXPECT_EQ (v.waveformView.isVisible(), ! spectrogram);
    EXPECT_EQ (v.waveformView.isTimerRunning(), ! spectrogram);
    if (! spectrogram)
        EXPECT_EQ (v.waveformView.getTimerInterval(), LiveWaveformComponent::timerPeriodMs);
    else
        EXPECT_EQ (v.spectrogramView.getTimerInterval(), LiveSpectrogramComponent::timerPeriodMs);
    EXPECT_EQ (v.spectrogramButton.getToggleState(), spectrogram);
    EXPECT_EQ (v.spectrogramButton.isEnabled(), ! spectrogram);
    EXPECT_EQ (v.waveformButton.getToggleState(), ! spectrogram);
    EXPECT_EQ (v.waveformButton.isEnabled(), spectrogram);
}

// triggerClick only posts the click; running the dispatch loop for up to 20 ms lets the button's
// handler run.
void click (juce::Button& button)
{
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

TEST (SignalViewComponent, ExactlyOneViewRunsWhateverTheSequenceOfSwitches)
{
    SignalView s;
    SCOPED_TRACE ("constructed");
    // A new panel starts on the spectrogram.
    expectShowing (s.view, true);
    EXPECT_EQ (s.view.waveformButton.lookAndFeel.text, "Waveform");
    EXPECT_EQ (s.view.spectrogramButton.lookAndFeel.text, "Spectrogram");

    // Clicking the selected button, which is disabled, or repeating the current show call must
    // leave everything unchanged.
    const struct
    {
        const char* step;
        std::function<void (SignalViewComponent&)> act;
        bool spectrogramAfter;
    } steps[] = {
        { "click on the disabled Spectrogram button", [] (auto& v) { click (v.spectrogramButton); }, true },
        { "click on Waveform", [] (auto& v) { click (v.waveformButton); }, false },
        { "click on the disabled Waveform button", [] (auto& v) { click (v.waveformButton); }, false },
        { "showWaveform again", [] (auto& v) { v.showWaveform(); }, false },
        { "click on Spectrogram", [] (auto& v) { click (v.spectrogramButton); }, true },
        { "showSpectrogram again", [] (auto& v) { v.showSpectrogram(); }, true },
        { "showWaveform", [] (auto& v) { v.showWaveform(); }, false },
        { "showSpectrogram", [] (auto& v) { v.showSpectrogram(); }, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.step);
        step.act (s.view);
        expectShowing (s.view, step.spectrogramAfter);
    }
}

TEST (SignalViewComponent, ViewsFillTheFrameAndTheSpectrogramButtonLiesInFrontWhereTheyOverlap)
{
    SignalView s;
    // Each view is inset by 2 px on every side: 400 × 100 becomes 396 × 96 at (2, 2).
    EXPECT_EQ (s.view.waveformView.getBounds(), juce::Rectangle<int> (2, 2, 396, 96));
    EXPECT_EQ (s.view.spectrogramView.getBounds(), juce::Rectangle<int> (2, 2, 396, 96));
    // The two buttons overlap around x 54…58, and there the spectrogram button is hit first.
    EXPECT_EQ (s.view.getComponentAt (58, 5), &s.view.spectrogramButton);
    EXPECT_EQ (s.view.getComponentAt (54, 5), &s.view.waveformButton);

    // A width of 3 minus the 4 px inset is clamped to 0, not negative.
    s.view.setBounds (0, 0, 3, 100);
    EXPECT_EQ (s.view.waveformView.getWidth(), 0);
    EXPECT_EQ (s.view.spectrogramView.getWidth(), 0);
}

TEST (SignalViewComponent, StoredChoiceIsRestoredAndOnlyTheTwoExactValuesCount)
{
    // Only the exact strings "spectrogram" and "waveform" select a view. Any other value,
    // including a change of case, a trailing space or an empty string, shows the spectrogram and
    // is left stored as it was. A missing key is not created.
    const struct
    {
        const char* stored; // null: no value
        bool spectrogramShown;
        const char* valueAfter; // null: still no value
    } cases[] = {
        { nullptr, true, nullptr },
        { "spectrogram", true, "spectrogram" },
        { "waveform", false, "waveform" },
        { "Waveform", true, "Waveform" },
        { "waveform ", true, "waveform " },
        { "", true, "" },
        { "1x", true, "1x" },
    };
    const auto processor = testing_support::makeProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored == nullptr ? "none" : c.stored);
        SignalViewComponent view (*processor);
        juce::PropertySet settings;
        if (c.stored != nullptr)
            settings.setValue ("ui_signal", c.stored);

        view.attachSettings (&settings);
        expectShowing (view, c.spectrogramShown);
        if (c.valueAfter == nullptr)
            EXPECT_FALSE (settings.containsKey ("ui_signal"));
        else
            EXPECT_EQ (settings.getValue ("ui_signal"), juce::String (c.valueAfter));

        // From then on every switch is stored at once.
        view.showWaveform();
        // Once settings are attached, every switch is written at once.
        EXPECT_EQ (settings.getValue ("ui_signal"), "waveform");
        view.showSpectrogram();
        EXPECT_EQ (settings.getValue ("ui_signal"), "spectrogram");
    }
}

TEST (SignalViewComponent, SwitchesWithoutSettingsAreNotStored)
{
    SignalView s;
    // With no settings, switching still works; attaching settings later does not write the current
    // choice.
    s.view.attachSettings (nullptr);
    s.view.showWaveform();
    expectShowing (s.view, false);

    juce::PropertySet settings;
    s.view.attachSettings (&settings);
    expectShowing (s.view, false);
    EXPECT_FALSE (settings.containsKey ("ui_signal"));
}
