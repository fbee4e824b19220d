#pragma once

#include "editor/LunaroAudioProcessorEditor.h"
#include "models/ModelTestSupport.h"

#include <vector>

/** The editor's private children, for tests that check what it builds. */
struct EditorTestAccess
{
    explicit EditorTestAccess (LunaroAudioProcessorEditor& e) : editor (e) {}

    MakeUpGainComponent& makeUpGain() { return editor.makeUpGain; }
    ControlsComponent& controls() { return editor.controls; }
    OverlayComponent& overlay() { return editor.overlay; }
    GainVisualizerComponent& gainVisualizer() { return editor.gainVisualizer; }
    SlideComponentWrapper& slideWrapper() { return editor.slideWrapper; }
    SignalViewComponent& signalView() { return editor.signalView; }
    ToggleDrawableButton& bypassButton() { return editor.bypassButton; }
    ToggleDrawableButton& onlyNoiseButton() { return editor.onlyNoiseButton; }
    ToggleDrawableButton& spectralModeButton() { return editor.spectralModeButton; }
    juce::DrawableButton& settingsButton() { return editor.settingsButton; }
    juce::Label& bypassLabel() { return editor.bypassLabel; }
    juce::Label& onlyNoiseLabel() { return editor.onlyNoiseLabel; }
    juce::Label& spectralModeLabel() { return editor.spectralModeLabel; }
    juce::Label& settingsLabel() { return editor.settingsLabel; }
    juce::ToggleButton& scaleButton() { return editor.scaleButton; }
    TitleComponent& title() { return editor.title; }
    UserSettingsFile& userSettings() { return editor.userSettings; }
    juce::OpenGLContext& openGLContext() { return editor.openGLContext; }
    juce::Component::SafePointer<juce::Component>& aboutWindow() { return editor.aboutWindow; }
    juce::Component::SafePointer<juce::Component>& settingsWindow() { return editor.settingsWindow; }

    LunaroAudioProcessorEditor& editor;
};

namespace testing_support
{
/** HOME in a fresh folder (so the user settings file is the test's own) and the window scale back at 1 after. */
class ScopedEditorHome
{
public:
    ScopedEditorHome();
    ~ScopedEditorHome();

    /** Writes the user settings file with these key/value pairs, as an earlier session would have left it. */
    void writeSettings (const std::vector<std::pair<juce::String, juce::String>>& values) const;

private:
    ScopedModelsHome home;
};

/** The children of a component, bottom to top. */
std::vector<juce::Component*> childrenOf (juce::Component&);
} // namespace testing_support
