#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <memory>

#include "editor/ControlsComponent.h"
#include "editor/MakeUpGainComponent.h"
#include "editor/OverlayComponent.h"
#include "editor/UserSettingsFile.h"
#include "lookandfeel/ScaleButtonLF.h"
#include "lookandfeel/TitleComponent.h"
#include "lookandfeel/ToggleDrawableButton.h"
#include "visualisation/GainVisualizerComponent.h"
#include "visualisation/SignalViewComponent.h"
#include "visualisation/SlideComponentWrapper.h"

class LunaroAudioProcessor;

/**
    The plug-in window: header with logo, title and the bypass, difference, settings and spectral-focus buttons;
    gain curve, signal view, make-up gain with meters, and the knob panel. Always 550 × 460 logical pixels; the
    1x/2x scale is the process-wide desktop scale factor, remembered in the user settings file.

    Data from the audio thread arrives only through engine 0: its sample sinks, frame buffers and level sums.
*/
class LunaroAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit LunaroAudioProcessorEditor (LunaroAudioProcessor&);
    ~LunaroAudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void focusGained (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void resized() override;
    int getControlParameterIndex (juce::Component&) override;

    /** Opens the settings window, or closes it when it is open. */
    void showSettingsWindow();

    /** Sets the process-wide window scale (every window of every instance follows), stores "1x" or "2x" in the
        user settings and keeps the whole window showing at the new size. */
    void setUIScale (float scale);

    /** Where each child goes in a window of width × height (the editor always uses its base size). */
    struct Layout
    {
        juce::Rectangle<int> title, slideWrapper, signalView, bypassLabel, onlyNoiseLabel, settingsLabel,
            spectralModeLabel, bypassButton, onlyNoiseButton, settingsButton, spectralModeButton, makeUpGain, controls,
            overlay, scaleButton;
    };
    static Layout layoutFor (int width, int height) noexcept;

    /** True for a press that lands in the logo's corner, which opens and closes the about window. */
    static bool isInAboutCorner (juce::Point<float> position) noexcept;

    static constexpr int baseWidth = 550;
    static constexpr int baseHeight = 460;

    static constexpr int logoSize = 50;
    static constexpr juce::uint32 backgroundCentreColour = 0xff0f0f0f;
    static constexpr int headerStripHeight = 15;

    /** The logo as paint last drew it (reduced for the scale at that time); for tests. */
    const juce::Image& getCachedLogo() const noexcept { return cachedLogo.image; }

private:
    friend struct EditorTestAccess;

    void onScaleButtonClicked();
    void setGlobalScaleTellingLv2Host (float scale);
    void setUIScaleOnceInLv2Window (float scale);
    void onInputSample (float sample) noexcept;
    void onOutputSample (float sample) noexcept;
    void closeAboutWindow();
    void openAboutWindow();
    void deleteOpenDialogs();
    const juce::Image& logoForSize (int size);

    LunaroAudioProcessor& audioProcessor;
    GainVisualizerComponent gainVisualizer;
    SlideComponentWrapper slideWrapper;
    SignalViewComponent signalView;
    juce::Image logoImage;
    MakeUpGainComponent makeUpGain;
    ControlsComponent controls;
    ToggleDrawableButton bypassButton;
    ToggleDrawableButton onlyNoiseButton;
    juce::DrawableButton settingsButton { "settings", juce::DrawableButton::ImageFitted };
    ToggleDrawableButton spectralModeButton;
    juce::Label bypassLabel;
    juce::Label onlyNoiseLabel;
    juce::Label spectralModeLabel;
    juce::Label settingsLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> onlyNoiseAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> spectralModeAttachment;
    juce::Component::SafePointer<juce::Component> aboutWindow;
    juce::Component::SafePointer<juce::Component> settingsWindow;
    OverlayComponent overlay { &aboutWindow };
    juce::AudioProcessorValueTreeState& valueTreeState;
    ScaleButtonLF scaleButtonLF;
    juce::ToggleButton scaleButton;
    TitleComponent title;
    UserSettingsFile userSettings;
    juce::OpenGLContext openGLContext;

    // Reducing the logo is costly next to the rest of paint, so the result is kept for the size asked last.
    struct CachedLogo
    {
        int size = 0;
        float displayScale = 0.0f;
        juce::Image image;
    } cachedLogo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LunaroAudioProcessorEditor)
};
