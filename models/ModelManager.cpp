#include "models/ModelManager.h"

#include "engine/ModelFile.h"
#include "models/ModelServer.h"
#include "models/ModelsFolder.h"

#include <algorithm>

ModelManager::ModelManager()
{
    scanLocalModels();
    fetchModelList();
}

ModelManager::~ModelManager()
{
    listRequest.reset();
}

void ModelManager::scanLocalModels()
{
    for (const auto& entry : models)
        if (entry->downloading.load() && ! entry->available.load())
            entriesInFlight.push_back (entry);

    // Downloads that ended meanwhile need no keeping.
    entriesInFlight.erase (std::remove_if (entriesInFlight.begin(), entriesInFlight.end(),
                                           [] (const auto& e) { return ! e->downloading.load(); }),
                           entriesInFlight.end());

    models.clear();
    for (const auto& file : ModelsFolder::findModelFiles())
        models.push_back (std::make_shared<ModelEntry> (file.getFullPathName(), file.getFileNameWithoutExtension(), (int) models.size() + 1, true));
    modelListChanged();
}

void ModelManager::fetchModelList()
{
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

        models.push_back (std::make_shared<ModelEntry> (model.address, model.name, (int) models.size() + 1, false));
    }
    modelListChanged();
}

void ModelManager::modelListChanged()
{
}
