#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

#include "models/ModelEntry.h"
#include "models/ModelsWindow.h"

/**
    The settings window's model choice: "Current algorithm: ", a combo box with "default" (the
    built-in model) and the installed model files, and the "Algorithm Manager" button that opens
    and closes the models window.

    A model is loaded only through onModelChosen, which the combo box's change handler raises: when
    the user picks another item, and after each rebuild of the list that starts with an item
    selected (so closing the models window loads the model then shown).
*/
class ModelSelectorComponent : public juce::Component
{
public:
    static constexpr int builtInId = 1;
    static constexpr const char* builtInLabel = "default";

    ModelSelectorComponent();
    ~ModelSelectorComponent() override;

    /** Rebuilds the list from the Models folder, keeping the selected model by its path; when an
        item was selected, one change notification follows asynchronously. */
    void updateModelList();

    /** Shows the model with this path without a change notification; nothing when no model has
        it. A path not yet listed (a model downloaded meanwhile) rebuilds the list quietly first. */
    void selectModel (const juce::String& path);

    /** Opens the models window when it is closed, closes it when it is open. */
    void showModelsWindow();

    /** The open models window, or null. */
    ModelsWindow* getModelsWindow() const noexcept { return modelsWindow.getComponent(); }

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Receives the chosen model's path ("BASE_MODEL" for the built-in one) and this component's
        parent. The receiver may run a modal loop and may delete this component. */
    std::function<void (juce::String, juce::Component*)> onModelChosen;

    juce::ComboBox comboBox;
    std::vector<ModelEntry> models;
    juce::TextButton managerButton;
    juce::Label captionLabel;

private:
    void rebuildList (juce::NotificationType notification);
    void selectedModelChanged();
    int idOfPath (const juce::String& path) const;

    juce::Component::SafePointer<ModelsWindow> modelsWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelSelectorComponent)
};
