/*
 * Builds the models window's contents around one shared list of entries: it first holds every
 * installed model file found by the folder scan, then the server's models are appended behind them
 * when the server's answer arrives. The constructor scans, starts the server request and forwards
 * the table's and buttons' events to onClose and onModelSelected. Refresh repeats the scan and the
 * request. Ids are list positions counted from 1. Entries whose download is still running when the
 * list is emptied are parked in entriesInFlight, so the same entry object comes back when the
 * server lists that name again.
 */
#include "models/ModelManager.h"

#include "engine/ModelFile.h"
#include "models/ModelServer.h"
#include "models/ModelsFolder.h"

#include <algorithm>

namespace
{
const juce::Colour background { 0xff0f0f0f };
const juce::Colour white { 0xffffffff };
const juce::Colour tableFrame { 0xff646464 };
constexpr float titleHeight = 16.0f;
constexpr int titleOffset = 18;
constexpr int titleBaseline = 20;
} // namespace

ModelManager::ModelManager()
{
    addAndMakeVisible (modelList);
    scanLocalModels();
    fetchModelList();
    modelList.updateContent();

    addAndMakeVisible (closeButton);
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    modelList.onModelChosen = [this] (juce::String path)
    {
        if (onModelSelected)
            onModelSelected (path);
    };
    modelList.onClose = [this]
    {
        if (onClose)
            onClose();
    };

    addAndMakeVisible (localFolderButton);
    localFolderButton.onClick = []
    {
        const auto folder = ModelsFolder::get();
        if (folder.isDirectory())
            folder.startAsProcess();
    };

    addAndMakeVisible (refreshButton);
    refreshButton.onClick = [this]
    {
        scanLocalModels();
        fetchModelList();
    };
}

void ModelManager::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.fillAll (background);
    g.setColour (white);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 1.0f);
    g.setFont (titleHeight);
    // The title is centred on a point 18 pixels right of the middle, with its baseline 20 pixels
    // down.
    g.drawSingleLineText (title, w / 2 + titleOffset, titleBaseline, juce::Justification::horizontallyCentred);
    g.setColour (tableFrame);
    // This frame is one pixel larger on every side than the list's bounds set in resized (8, 28, w
    // - 16, h - 50), so it outlines the table.
    g.drawRect (juce::Rectangle<float> (7.0f, 27.0f, (float) (w - 14), (float) (h - 48)), 1.0f);
}

void ModelManager::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    modelList.setBounds (8, 28, w - 16, h - 50);
    closeButton.setBounds (w - 22, 8, 14, 14);
    localFolderButton.setBounds (7, 10, 40, 13);
    refreshButton.setBounds (51, 10, 30, 13);
}

ModelManager::~ModelManager()
{
    // The request's callback captures this; it is released here, before any member it touches
    // goes.
    listRequest.reset();
}

void ModelManager::scanLocalModels()
{
    // Only entries still downloading and not yet available are parked; finished or idle ones are
    // rebuilt from the scan.
    for (const auto& entry : models)
        if (entry->downloading.load() && ! entry->available.load())
            entriesInFlight.push_back (entry);

    // Downloads that ended meanwhile need no keeping.
    entriesInFlight.erase (std::remove_if (entriesInFlight.begin(), entriesInFlight.end(),
                                           [] (const auto& e) { return ! e->downloading.load(); }),
                           entriesInFlight.end());

    // Ids restart at 1: installed files take ids 1, 2, … in scan order and count as available.
    models.clear();
    for (const auto& file : ModelsFolder::findModelFiles())
        models.push_back (std::make_shared<ModelEntry> (file.getFullPathName(), file.getFileNameWithoutExtension(), (int) models.size() + 1, true));
    modelListChanged();
}

void ModelManager::fetchModelList()
{
    // Only one request is held at a time; the previous one is released before a new address is
    // looked up, and an empty address leaves the list local only.
    listRequest.reset();
    const auto address = ModelServer::modelListAddress();
    if (address.isEmpty())
        return;

    listRequest = std::make_unique<ModelListRequest> (address, [this] (std::vector<ModelListRequest::ServerModel> serverModels)
    {
        appendServerModels (serverModels);
    });
}

void ModelManager::appendServerModels (const std::vector<ModelListRequest::ServerModel>& serverModels)
{
    // Matching is by name alone, so a server model named like an installed file (its name without
    // extension) is never listed twice.
    const auto isListed = [this] (const juce::String& name)
    {
        return std::any_of (models.begin(), models.end(), [&name] (const auto& e) { return e->name == name; });
    };

    for (const auto& model : serverModels)
    {
        // Names become file names and addresses are fetched: entries that cannot be used safely
        // are never offered.
        if (! ModelsFolder::fileFor (model.name, ModelFile::extension) || ! ModelServer::isAcceptableAddress (model.address.trim()))
            continue;
        if (isListed (model.name))
            continue;

        // A parked entry is reused only while it is still downloading. It is renumbered to its new
        // place; for example, after two installed files it becomes id 3.
        const auto inFlight = std::find_if (entriesInFlight.begin(), entriesInFlight.end(),
                                            [&model] (const auto& e) { return e->name == model.name && e->downloading.load(); });
        if (inFlight != entriesInFlight.end())
        {
            auto entry = *inFlight;
            entriesInFlight.erase (inFlight);
            entry->id = (int) models.size() + 1;
            models.push_back (std::move (entry));
            continue;
        }

        // A server entry holds its address in place of a path and starts as not available.
        models.push_back (std::make_shared<ModelEntry> (model.address, model.name, (int) models.size() + 1, false));
    }
    modelListChanged();
}

void ModelManager::modelListChanged()
{
    modelList.updateContent();
    modelList.repaint();
}
