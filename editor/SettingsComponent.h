#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "lookandfeel/CloseButton.h"
#include "lookandfeel/ToggleTextButton.h"
#include "models/ModelSelectorComponent.h"

class LunaroAudioProcessor;

/**
    The settings window's content: the model selector (a chosen model loads at once behind the
    loader's progress window), a note recommending the built-in model, the window size (1x/2x),
    expert mode (On/Off) and the close cross. Each pair keeps exactly one button on.
*/
class SettingsComponent : public juce::Component, public juce::Timer
{
public:
    /** uiScale: the window scale in force (1 or 2). onScaleChanged must be callable. */
    SettingsComponent (LunaroAudioProcessor* processor, int uiScale, std::function<void (int)> onScaleChanged);
    ~SettingsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    juce::Label titleLabel;
    juce::Label noteLabel;
    ModelSelectorComponent modelSelector;
    juce::Label uiSizeLabel;
    ToggleTextButton scale1xButton;
    ToggleTextButton scale2xButton;
    juce::Label expertModeLabel;
    ToggleTextButton expertOnButton;
    ToggleTextButton expertOffButton;
    CloseButton closeButton { "CloseSettingsWindow" };

    static constexpr juce::uint32 noteColour = 0xffff0000;
    static constexpr juce::uint32 outlineColour = 0xffffffff;

private:
    LunaroAudioProcessor* processor;
    std::function<void (int)> onScaleChanged;

    void onScale1xClicked();
    void onScale2xClicked();
    void onExpertOnClicked();
    void onExpertOffClicked();
    void onCloseClicked();
    void onModelChosen (juce::String path, juce::Component* parent);

    /** The clicked button of a pair has already flipped: when it is now on it acts and turns its
        partner off; when it is now off (it was on), it turns itself back on. */
    static void keepOneOn (juce::Button& clicked, juce::Button& partner, const std::function<void()>& act);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
