#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "lookandfeel/CloseButton.h"
#include "models/ModelEntry.h"
#include "models/ModelListComponent.h"
#include "models/ModelListRequest.h"

/**
    The models window's contents: the list of installed models followed by the models the server
    offers, the table that shows it, and the "local folder", "refresh" and close buttons.
*/
class ModelManager : public juce::Component
{
public:
    static constexpr const char* title = "Algorithm Manager";

    ModelManager();
    ~ModelManager() override;

    /** Empties the list and lists every installed model file. Entries that a download still
        holds are kept aside and reused when the server lists their model again. */
    void scanLocalModels();

    /** Asks the server for its models; they are appended (names already listed are skipped) when
        the answer arrives. Without a usable server address nothing is asked. */
    void fetchModelList();

    /** Whether a model-list answer is still awaited. */
    bool isFetching() const noexcept { return listRequest != nullptr && listRequest->isPending(); }

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onClose;
    std::function<void (juce::String)> onModelSelected;

    SharedModelList models;
    ModelListComponent modelList { &models };
    CloseButton closeButton { "CloseModelsWindow" };
    juce::TextButton localFolderButton { "local folder" };
    juce::TextButton refreshButton { "refresh" };

private:
    void appendServerModels (const std::vector<ModelListRequest::ServerModel>& serverModels);
    void modelListChanged();

    SharedModelList entriesInFlight;
    std::unique_ptr<ModelListRequest> listRequest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelManager)
};
