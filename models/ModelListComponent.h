#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

#include "models/DownloadPool.h"
#include "models/ModelEntry.h"

/**
    The models window's table: one row per model with its name and status ("available",
    "click to download!", the download's percentage, "downloading..." while the percentage is
    not known, or "download failed"). A click on the status of a downloadable or failed row
    starts its download; a double click on an available row picks the model.
*/
class ModelListComponent : public juce::TableListBox,
                           public juce::TableListBoxModel,
                           private juce::Timer
{
public:
    enum ColumnIds
    {
        nameColumn = 1,
        statusColumn = 2
    };

    static constexpr int refreshIntervalMs = 200;
    static constexpr int textHeight = 12;

    /** models: the manager's list (not owned; null gives an empty table). */
    explicit ModelListComponent (SharedModelList* models);
    ~ModelListComponent() override;

    /** The status text of an entry as its row shows it. */
    static juce::String statusText (const ModelEntry& entry);

    /** The path to load for an available entry: its file, also when it was downloaded while the
        window was open (its path is then the address it came from). */
    static juce::String pathToLoad (const ModelEntry& entry);

    void paint (juce::Graphics&) override;
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;

    /** Raised with the path of a double-clicked available model, then onClose. */
    std::function<void (juce::String)> onModelChosen;
    std::function<void()> onClose;

    DownloadPool downloadPool;

private:
    void timerCallback() override;
    const ModelEntry* entryAt (int rowNumber) const;

    SharedModelList* models = nullptr;
    std::vector<juce::String> shownStatus;   // what each row showed at the last tick

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelListComponent)
};
