// The plug-in window with its knob panel, settings window, about window and veil.
#include <gtest/gtest.h>

#include "editor/AboutWindow.h"
#include "editor/EditorTestSupport.h"
#include "editor/SettingsComponent.h"
#include "editor/SettingsWindow.h"
#include "editor/UserSettings.h"
#include "editor/WindowTestSupport.h"
#include "engine/ParameterIds.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

using testing_support::ScopedEditorHome;

namespace
{
// Runs the message loop for 30 ms after triggerClick, so the queued click and everything it opens
// or closes have happened before the checks.
void click (juce::Button& button)
{
    button.triggerClick();   // delivered as a message, as a real click is
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

// Builds a press at one point, passing the same point for both positions mouseAt takes.
juce::MouseEvent pressAt (juce::Component& component, juce::Point<float> at)
{
    return editor_test::mouseAt (component, at, at);
}

// Returns null when no settings window is open or its content is not a SettingsComponent. Callers
// assert on that before using the result.
SettingsComponent* openSettings (EditorTestAccess& a)
{
    auto* window = dynamic_cast<SettingsWindow*> (a.settingsWindow().getComponent());
    return window != nullptr ? dynamic_cast<SettingsComponent*> (window->getContentComponent()) : nullptr;
}
} // namespace

TEST (EditorWindow, TheKnobPanelSitsAlongTheBottom)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    LunaroAudioProcessorEditor editor (*processor);
    EditorTestAccess a (editor);

    // The panel spans x 10 to 540 and y 330 to 455 of the 550 × 460 window, and the overlay covers
    // the whole window.
    EXPECT_EQ (a.controls().getBounds(), juce::Rectangle<int> (10, 330, 530, 125));
    EXPECT_EQ (a.overlay().getBounds(), juce::Rectangle<int> (0, 0, 550, 460));
    // The host learns which parameter a knob drives.
    EXPECT_EQ (editor.getControlParameterIndex (a.controls().statMaxRedMidKnob), 16);
}

TEST (EditorWindow, TheSettingsButtonOpensAndClosesTheSettingsWindowWithTheStateInForce)
{
    const ScopedEditorHome home;
    // The stored 2x scaling must show as the 2x button being on when the window first opens.
    home.writeSettings ({ { UserSettings::scalingKey, UserSettings::scaling2x } });
    auto processor = testing_support::makeProcessor();
    LunaroAudioProcessorEditor editor (*processor);
    EditorTestAccess a (editor);

    click (a.settingsButton());
    auto* settings = openSettings (a);
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (a.settingsWindow()->getBounds(), juce::Rectangle<int> (125, 130, 300, 200));
    EXPECT_EQ (editor.getChildren().getLast(), a.settingsWindow().getComponent());
    EXPECT_TRUE (settings->scale2xButton.getToggleState());
    EXPECT_TRUE (settings->expertOffButton.getToggleState());

    // 1x in the settings window sets the window scale and stores it.
    click (settings->scale1xButton);
    // Choosing 1x applies the scale, writes it to the user settings and turns off the editor's own
    // scale button.
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    EXPECT_EQ (a.userSettings().getValue (UserSettings::scalingKey), UserSettings::scaling1x);
    EXPECT_FALSE (a.scaleButton().getToggleState());

    // The expert pair writes the parameter.
    click (settings->expertOnButton);
    EXPECT_EQ (processor->parameters.getRawParameterValue (ParameterIds::expertMode)->load(), 1.0f);

    // A second press of the settings button closes the open window instead of opening another.
    click (a.settingsButton());
    EXPECT_EQ (a.settingsWindow().getComponent(), nullptr);

    // On reopening, the window reads back both the stored scale and the parameter written above.
    click (a.settingsButton());
    settings = openSettings (a);
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (settings->scale1xButton.getToggleState());
    EXPECT_TRUE (settings->expertOnButton.getToggleState());
}

TEST (EditorWindow, TheAboutCornerOpensTheAboutWindowOverTheVeil)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    LunaroAudioProcessorEditor editor (*processor);
    EditorTestAccess a (editor);

    // (30, 30) lies inside the about corner that isInAboutCorner accepts.
    editor.mouseDown (pressAt (editor, { 30.0f, 30.0f }));
    auto* about = dynamic_cast<AboutWindow*> (a.aboutWindow().getComponent());
    ASSERT_NE (about, nullptr);
    EXPECT_EQ (about->getBounds(), juce::Rectangle<int> (175, 150, 200, 160));
    EXPECT_TRUE (a.overlay().isVisible());
    // The about window on top of all; the scale button stays reachable above the veil.
    const auto& children = editor.getChildren();
    EXPECT_EQ (children.getLast(), about);
    // In child order, the scale button comes after the overlay, so it is drawn above the veil and
    // still receives presses.
    EXPECT_GT (children.indexOf (&a.scaleButton()), children.indexOf (&a.overlay()));

    // Escape closes it, and the veil goes with it.
    static_cast<juce::Component&> (*about).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (a.aboutWindow().getComponent(), nullptr);
    EXPECT_FALSE (a.overlay().isVisible());

    // A press on the veil closes a reopened one.
    editor.mouseDown (pressAt (editor, { 30.0f, 30.0f }));
    ASSERT_NE (a.aboutWindow().getComponent(), nullptr);
    // (500, 400) is on the veil but outside the about window, which spans x 175 to 375 and y 150
    // to 310.
    a.overlay().mouseDown (pressAt (a.overlay(), { 500.0f, 400.0f }));
    EXPECT_EQ (a.aboutWindow().getComponent(), nullptr);
    EXPECT_FALSE (a.overlay().isVisible());
}

TEST (EditorWindow, TheMaximumReductionKnobsSetTheGainViewsRange)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    testing_support::setParameter (*processor, ParameterIds::instatMaxRed, 80.0f);
    LunaroAudioProcessorEditor editor (*processor);
    EditorTestAccess a (editor);

    // The editor follows parameter changes made after it was built: the range changes with the new
    // value without reopening.
    EXPECT_NEAR (a.gainVisualizer().rangeMax, -2.7897f, 1.0e-4);
    testing_support::setParameter (*processor, ParameterIds::instatMaxRed, 20.0f);
    EXPECT_NEAR (a.gainVisualizer().rangeMax, -9.6974f, 1.0e-4);
}
