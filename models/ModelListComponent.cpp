/*
 * Shows the shared model list as a two-column table that is its own row model. Download threads
 * write each entry's progress and available flags, so a timer rereads every row's status every 200
 * ms and repaints only the rows whose text changed. A click on a row's status hands that shared
 * entry to downloadPool. A double click on an available row reports the path to load and then
 * calls onClose.
 */
#include "models/ModelListComponent.h"

#include "engine/ModelFile.h"
#include "models/ModelsFolder.h"

namespace
{
constexpr int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::draggable
                            | juce::TableHeaderComponent::appearsOnColumnMenu;
constexpr int nameWidth = 170;
constexpr int statusWidth = 105;
constexpr int minimumWidth = 30;

const juce::Colour black { 0xff000000 };
const juce::Colour white { 0xffffffff };
const juce::Colour grey { 0xff808080 };
const juce::Colour cyan { 0xff00ffff };
const juce::Colour selectedRow { 0xff141414 };
} // namespace

// The table is built without a row model and then given this component as its model.
ModelListComponent::ModelListComponent (SharedModelList* list)
    : juce::TableListBox ({}, nullptr), models (list)
{
    getHeader().addColumn ("Name", nameColumn, nameWidth, minimumWidth, -1, columnFlags);
    getHeader().addColumn ("Status", statusColumn, statusWidth, minimumWidth, -1, columnFlags);
    setModel (this);
    setMultipleSelectionEnabled (false);
    setColour (juce::ListBox::backgroundColourId, black);
    setColour (juce::ListBox::textColourId, white);
    setColour (juce::ListBox::outlineColourId, grey);
    startTimer (refreshIntervalMs);
}

// The timer is stopped and the row model cleared first, so neither a tick nor a paint reaches this
// object while it is torn down.
ModelListComponent::~ModelListComponent()
{
    stopTimer();
    setModel (nullptr);
}

// The order of checks decides the text. A retried failed entry keeps progress -2 while its job
// waits in the queue, so downloading is checked before failed: progress -2 with downloading set
// shows "downloading...", not "download failed".
juce::String ModelListComponent::statusText (const ModelEntry& entry)
{
    if (entry.available.load())
        return "available";
    const auto progress = entry.progress.load();
    if (progress >= 0)
        return juce::String (progress) + " %";
    // Queued, connecting, or receiving a body of unknown length.
    if (entry.downloading.load())
        return "downloading...";
    if (progress == ModelEntry::failed)
        return "download failed";
    return "click to download!";
}

// An absolute path is an installed file. Any other path is a server address, so the name's file in
// the Models folder is loaded instead; when the name gives no file, the path is returned
// unchanged.
juce::String ModelListComponent::pathToLoad (const ModelEntry& entry)
{
    if (juce::File::isAbsolutePath (entry.path))
        return entry.path;
    if (const auto file = ModelsFolder::fileFor (entry.name, ModelFile::extension))
        return file->getFullPathName();
    return entry.path;
}

// Gives null for a missing list or a row outside the list's current size, so painting and double
// clicks on a stale row do nothing.
const ModelEntry* ModelListComponent::entryAt (int rowNumber) const
{
    if (models == nullptr || rowNumber < 0 || rowNumber >= (int) models->size())
        return nullptr;
    return (*models)[(size_t) rowNumber].get();
}

void ModelListComponent::paint (juce::Graphics& g)
{
    g.drawRect (getLocalBounds(), 1);
}

int ModelListComponent::getNumRows()
{
    return models == nullptr ? 0 : (int) models->size();
}

void ModelListComponent::paintRowBackground (juce::Graphics& g, int, int, int, bool rowIsSelected)
{
    g.fillAll (rowIsSelected ? selectedRow : black);
}

void ModelListComponent::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected)
{
    const auto* entry = entryAt (rowNumber);
    if (entry == nullptr)
        return;

    g.setColour (rowIsSelected ? cyan : white);
    g.setFont ((float) textHeight);
    juce::String text;
    if (columnId == nameColumn)
        text = " " + entry->name;
    else if (columnId == statusColumn)
        text = statusText (*entry);
    g.drawText (text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
}

// The pool receives the shared pointer itself, so its job keeps the entry alive even if the list
// is rebuilt meanwhile.
void ModelListComponent::cellClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    if (columnId != statusColumn || models == nullptr || rowNumber < 0 || rowNumber >= (int) models->size())
        return;
    // The pool refuses available, running and queued entries itself.
    if (downloadPool.start ((*models)[(size_t) rowNumber]))
        repaintRow (rowNumber);
}

void ModelListComponent::cellDoubleClicked (int rowNumber, int, const juce::MouseEvent&)
{
    const auto* entry = entryAt (rowNumber);
    if (entry == nullptr || ! entry->available.load())
        return;

    const auto path = pathToLoad (*entry);
    if (onModelChosen)
        onModelChosen (path);
    // Closing deletes this table: nothing here may be touched afterwards.
    if (onClose)
        onClose();
}

// updateContent picks up a changed row count. Rows new to shownStatus start with an empty string,
// so each of them repaints on its first tick. With a null list there are no rows, so the loop
// never dereferences models.
void ModelListComponent::timerCallback()
{
    updateContent();

    // Rows repaint only when their number or selection changes, so a running download's
    // percentage would otherwise stand still.
    const auto rows = (size_t) getNumRows();
    shownStatus.resize (rows);
    for (size_t row = 0; row < rows; ++row)
    {
        const auto status = statusText (*(*models)[row]);
        if (status != shownStatus[row])
        {
            shownStatus[row] = status;
            repaintRow ((int) row);
        }
    }
}
