#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "models/ModelSelectorComponent.h"

namespace testing_support
{
/**
    Stands in for the settings window's contents: holds the selector at its place, makes the two
    start-up selections, and records (or passes on) every model the selector hands over.
*/
class SelectorHost : public juce::Component
{
public:
    static constexpr int width = 400;
    static constexpr int height = 300;

    explicit SelectorHost (const juce::String& firstSlotName = "BASE_MODEL", const juce::String& currentModelName = "BASE_MODEL")
    {
        selector = std::make_unique<ModelSelectorComponent>();
        addAndMakeVisible (*selector);
        selector->onModelChosen = [this] (juce::String path, juce::Component* parent)
        {
            chosen.add (path);
            EXPECT_EQ (parent, this);
            if (onChosen)
                onChosen (path);
        };
        selector->selectModel (firstSlotName);
        selector->selectModel (currentModelName);
        setSize (width, height);
    }

    void resized() override
    {
        if (selector != nullptr)
            selector->setBounds (50, 32, getWidth() - 90, 50);
    }

    juce::String shownText() const { return selector->comboBox.getText(); }

    std::unique_ptr<ModelSelectorComponent> selector;
    juce::StringArray chosen;
    std::function<void (juce::String)> onChosen;
};
} // namespace testing_support
