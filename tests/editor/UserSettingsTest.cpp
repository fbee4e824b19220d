#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "editor/UserSettings.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

using testing_support::runMessagesUntil;
using testing_support::ScopedEditorHome;

namespace
{
float globalScale()
{
    return juce::Desktop::getInstance().getGlobalScaleFactor();
}

juce::String storedValue (const char* key)
{
    auto xml = juce::parseXML (UserSettings::file());
    if (xml == nullptr)
        return "<no file>";
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == key)
            return value->getStringAttribute ("val");
    return "<no value>";
}
} // namespace

TEST (UserSettings, IsQueloraDotSettingsInTheMorvaneFolderOfTheApplicationData)
{
    const ScopedEditorHome home;
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Morvane")
                              .getChildFile ("Quelora.settings");
    EXPECT_EQ (UserSettings::file(), expected);
    EXPECT_EQ (UserSettings::options().millisecondsBeforeSaving, 3000);
}

TEST (UserSettings, RestoresTheStoredScaleAndIgnoresUnknownTexts)
{
    struct Case
    {
        const char* stored;   // nullptr: no file at all
        float scale;
        bool buttonOn;
    };
    const Case cases[] = {
        { nullptr, 1.0f, false },
        { "2x", 2.0f, true },
        { "1x", 1.0f, false },
        { "3x", 1.0f, false },
        { "", 1.0f, false },
        { "2X", 1.0f, false },
    };
    for (const auto& c : cases)
    {
        const ScopedEditorHome home;
        if (c.stored != nullptr)
            home.writeSettings ({ { UserSettings::scalingKey, c.stored } });
        const auto before = UserSettings::file().getLastModificationTime();

        auto processor = testing_support::makeProcessor();
        {
            LunaroAudioProcessorEditor editor (*processor);
            EditorTestAccess a (editor);
            EXPECT_EQ (globalScale(), c.scale) << (c.stored ? c.stored : "no file");
            EXPECT_EQ (a.scaleButton().getToggleState(), c.buttonOn) << (c.stored ? c.stored : "no file");
            EXPECT_EQ (editor.getWidth(), 550);
        }
        // Restoring is no change: closing the window writes nothing.
        EXPECT_EQ (UserSettings::file().existsAsFile(), c.stored != nullptr);
        EXPECT_EQ (UserSettings::file().getLastModificationTime(), before);
    }
}

TEST (UserSettings, ShowsTheSignalViewShownLast)
{
    struct Case
    {
        const char* stored;   // nullptr: no value
        bool waveform;
    };
    for (const auto& c : { Case { nullptr, false }, Case { "waveform", true }, Case { "spectrogram", false }, Case { "Waveform", false } })
    {
        const ScopedEditorHome home;
        if (c.stored != nullptr)
            home.writeSettings ({ { SignalViewComponent::settingsKey, c.stored } });
        auto processor = testing_support::makeProcessor();
        LunaroAudioProcessorEditor editor (*processor);
        EditorTestAccess a (editor);
        auto& view = a.signalView();
        const auto* name = c.stored != nullptr ? c.stored : "no value";
        EXPECT_EQ (view.waveformView.isVisible(), c.waveform) << name;
        EXPECT_EQ (view.waveformView.isTimerRunning(), c.waveform) << name;
        EXPECT_EQ (view.spectrogramView.isVisible(), ! c.waveform) << name;
        EXPECT_EQ (view.spectrogramView.isTimerRunning(), ! c.waveform) << name;

        // From now on a switch is stored.
        view.showWaveform();
        EXPECT_EQ (a.appProperties().getUserSettings()->getValue (SignalViewComponent::settingsKey), "waveform") << name;
    }
}

// Two clicks within the saving delay cost one write, of the last value, about 3 s after the second click.
TEST (UserSettings, TwoScaleClicksWithinThreeSecondsGiveOneWrite)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    LunaroAudioProcessorEditor editor (*processor);
    EditorTestAccess a (editor);
    const auto file = UserSettings::file();

    a.scaleButton().triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&] { return a.scaleButton().getToggleState(); }, 1000));
    EXPECT_EQ (globalScale(), 2.0f);
    const auto firstClick = juce::Time::getMillisecondCounter();

    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    a.scaleButton().triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&] { return ! a.scaleButton().getToggleState(); }, 1000));
    EXPECT_EQ (globalScale(), 1.0f);
    const auto secondClick = juce::Time::getMillisecondCounter();

    // Past the point where a write after the first click would have happened.
    runMessagesUntil ([&] { return juce::Time::getMillisecondCounter() > firstClick + 3400; }, 5000);
    EXPECT_FALSE (file.existsAsFile()) << "written before 3 s had passed since the last change";

    ASSERT_TRUE (runMessagesUntil ([&] { return file.existsAsFile(); }, 3000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - secondClick, 2900u);
    EXPECT_EQ (storedValue (UserSettings::scalingKey), "1x");
}

TEST (UserSettings, APendingChangeIsWrittenWhenTheWindowCloses)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    {
        LunaroAudioProcessorEditor editor (*processor);
        editor.setUIScale (2.0f);
        EXPECT_FALSE (UserSettings::file().existsAsFile());
    }
    EXPECT_EQ (storedValue (UserSettings::scalingKey), "2x");
}

TEST (UserSettings, ScalesOtherThanOneAndTwoAreAppliedButNotStored)
{
    const ScopedEditorHome home;
    home.writeSettings ({ { UserSettings::scalingKey, "1x" } });
    auto processor = testing_support::makeProcessor();
    {
        LunaroAudioProcessorEditor editor (*processor);
        EditorTestAccess a (editor);
        editor.setUIScale (1.5f);
        EXPECT_EQ (globalScale(), 1.5f);
        EXPECT_FALSE (a.scaleButton().getToggleState());
        editor.setUIScale (2.0f);
        EXPECT_TRUE (a.scaleButton().getToggleState());
        EXPECT_EQ (editor.getWidth(), 550);
        EXPECT_EQ (editor.getHeight(), 460);
    }
    EXPECT_EQ (storedValue (UserSettings::scalingKey), "2x");
}
