/*
 * Keeps the combo box and the models vector in step: item ids equal entry ids, 1 for the built-in
 * model (path "BASE_MODEL") and 2 onward for model files in scan order. A rebuild first looks up
 * the selected path, then restores the selection by that path, so ids may shift without the shown
 * model changing. Choosing an item maps its id back to a path and hands it to onModelChosen. The
 * models window is placed on the parent, tracked through a SafePointer, and toggled by the manager
 * button and by the window's own close.
 */
#include "models/ModelSelectorComponent.h"

#include "engine/ModelSlot.h"
#include "models/ModelsFolder.h"

namespace
{
constexpr const char* caption = "Current algorithm: ";
constexpr const char* managerButtonText = "Algorithm Manager";
constexpr float captionHeight = 14.0f;
constexpr int rowHeight = 20;
constexpr int captionWidth = 120;
constexpr int comboBoxBottomGap = 2;
constexpr int rowGap = 5;
constexpr int buttonInset = 25;
} // namespace

ModelSelectorComponent::ModelSelectorComponent()
{
    addAndMakeVisible (comboBox);
    addAndMakeVisible (managerButton);
    addAndMakeVisible (captionLabel);

    managerButton.setButtonText (managerButtonText);
    captionLabel.setText (caption, juce::dontSendNotification);
    captionLabel.setFont (juce::Font (captionHeight, juce::Font::plain));

    // Nothing is selected yet, so this rebuild posts no change and loads nothing.
    updateModelList();
    comboBox.onChange = [this] { selectedModelChanged(); };

    const auto folder = ModelsFolder::get();
    if (! folder.isDirectory())
        folder.createDirectory();

    managerButton.onClick = [this] { showModelsWindow(); };
}

ModelSelectorComponent::~ModelSelectorComponent()
{
    // An open models window lives in the parent: take it (and its downloads) with us, so it can
    // never call back into this selector.
    if (auto* window = modelsWindow.getComponent())
    {
        window->onClose = nullptr;
        window->onModelSelected = nullptr;
        modelsWindow = nullptr;
        delete window;
    }
}

void ModelSelectorComponent::updateModelList()
{
    rebuildList (juce::sendNotificationAsync);
}

void ModelSelectorComponent::rebuildList (juce::NotificationType notification)
{
    // With nothing selected (id 0) or an id not in the list, the built-in model is kept.
    juce::String selectedPath (ModelSlot::builtInName);
    const auto selectedId = comboBox.getSelectedId();
    for (const auto& entry : models)
    {
        if (entry.id == selectedId)
        {
            selectedPath = entry.path;
            break;
        }
    }

    models.clear();
    // With an item selected this posts one change, delivered after the selection is restored.
    comboBox.clear (notification);

    models.emplace_back (ModelSlot::builtInName, builtInLabel, builtInId, true);
    comboBox.addItem (builtInLabel, builtInId);

    for (const auto& file : ModelsFolder::findModelFiles())
    {
        const auto id = (int) models.size() + 1;
        models.emplace_back (file.getFullPathName(), file.getFileNameWithoutExtension(), id, true);
        comboBox.addItem (file.getFileNameWithoutExtension(), id);
    }

    // Set quietly; a path that no longer exists gives id 0, so nothing is shown. For example, file
    // "b" at id 3 moves to id 2 once "a" is gone.
    comboBox.setSelectedId (idOfPath (selectedPath), juce::dontSendNotification);
}

int ModelSelectorComponent::idOfPath (const juce::String& path) const
{
    for (const auto& entry : models)
        if (entry.path == path)
            return entry.id;
    // 0 is the combo box's id for "nothing selected", and the callers treat it as not found.
    return 0;
}

void ModelSelectorComponent::selectModel (const juce::String& path)
{
    auto id = idOfPath (path);
    // An empty path never forces a rebuild; it simply clears the selection.
    if (id == 0 && path.isNotEmpty())
    {
        // A model downloaded while the models window was open is not listed yet.
        rebuildList (juce::dontSendNotification);
        id = idOfPath (path);
    }
    comboBox.setSelectedId (id, juce::dontSendNotification);
}

void ModelSelectorComponent::selectedModelChanged()
{
    // Id 0 (nothing selected) falls back to the built-in model's path.
    juce::String path (ModelSlot::builtInName);
    const auto selectedId = comboBox.getSelectedId();
    for (const auto& entry : models)
    {
        if (entry.id == selectedId)
        {
            path = entry.path;
            break;
        }
    }

    // The receiver runs the loader's modal loop, during which this selector may be deleted:
    // nothing of it is used afterwards.
    if (onModelChosen)
        onModelChosen (path, getParentComponent());
}

void ModelSelectorComponent::showModelsWindow()
{
    // Closing the open window rebuilds the list with an asynchronous change, which then loads the
    // model shown. The pointer is cleared before the delete.
    if (auto* window = modelsWindow.getComponent())
    {
        updateModelList();
        modelsWindow = nullptr;
        delete window;
        return;
    }

    auto* window = new ModelsWindow();
    modelsWindow = window;

    // Without a parent, the window is laid over this selector itself.
    auto* host = getParentComponent() != nullptr ? getParentComponent() : this;
    window->setBounds (0, 0, host->getWidth(), host->getHeight());
    window->setResizable (false, false);
    window->setUsingNativeTitleBar (false);
    window->setVisible (true);
    // Closing re-enters this toggle, so the window is deleted from inside its own onClose call.
    window->onClose = [this] { showModelsWindow(); };
    window->onModelSelected = [this] (juce::String path) { selectModel (path); };
    // The window is a child of the host, not of this selector, which is why the destructor deletes
    // it explicitly.
    host->addAndMakeVisible (window);
}

void ModelSelectorComponent::paint (juce::Graphics&)
{
}

void ModelSelectorComponent::resized()
{
    // Top row of 20 pixels: the caption takes 120 and the combo box the rest less 2 at the bottom.
    // After a 5-pixel gap, the button fills the next 20-pixel row, inset 25 on each side.
    auto bounds = getLocalBounds();
    auto top = bounds.removeFromTop (rowHeight);
    captionLabel.setBounds (top.removeFromLeft (captionWidth));
    comboBox.setBounds (top.withTrimmedBottom (comboBoxBottomGap));
    bounds.removeFromTop (rowGap);
    managerButton.setBounds (bounds.removeFromTop (rowHeight).reduced (buttonInset, 0));
}
