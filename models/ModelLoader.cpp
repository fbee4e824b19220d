#include "models/ModelLoader.h"

#include "engine/LunaroAudioProcessor.h"
#include "engine/ModelFile.h"
#include "engine/ModelSlot.h"
#include "inference/Model.h"

#include <algorithm>

namespace
{
constexpr double afterReading = 0.1;
constexpr double afterDecrypting = 0.2;
constexpr double afterFileSlot[] = { 0.5, 0.7, 1.0 };
constexpr double afterBuiltInSlot[] = { 0.3, 0.6, 0.9 };

std::string textOf (const juce::MemoryBlock& data)
{
    // Model text ends at the first zero byte, as the file readers take it.
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto length = std::find (bytes, bytes + data.getSize(), '\0') - bytes;
    return std::string (bytes, (size_t) length);
}
} // namespace

ModelLoader::ModelLoader (const juce::String& name, std::array<ModelSlot*, 3> slotsToFill, std::mutex& lock, juce::Component* centreAround)
    : juce::ThreadWithProgressWindow (title, true, false, stopTimeoutMs, "cancel", centreAround),
      modelName (name),
      slots (slotsToFill),
      loadLock (lock)
{
}

ModelLoader::~ModelLoader()
{
    // The worker uses this object's members: it must have ended before they go.
    stopThread (stopTimeoutMs);
}

juce::String ModelLoader::loadWithProgress (LunaroAudioProcessor& processor, const juce::String& modelName, juce::Component* centreAround)
{
    auto& engine = processor.getEngine (0);
    {
        ModelLoader loader (modelName,
                            { engine.modelSlots[0].get(), engine.modelSlots[1].get(), engine.modelSlots[2].get() },
                            processor.modelLoadMutex,
                            centreAround);
        loader.runThread (juce::Thread::Priority::normal);
    }

    // After a fall-back the slots hold the built-in model: record what they really hold.
    const auto& firstSlot = engine.modelSlots[0];
    const auto loaded = firstSlot != nullptr ? firstSlot->getName() : juce::String (ModelSlot::builtInName);
    processor.setCurrentModelName (loaded);
    return loaded;
}

void ModelLoader::run()
{
    loadIntoSlots (modelName, slots, loadLock, [this] (double value) { setProgress (value); });
}

void ModelLoader::loadIntoSlots (const juce::String& modelName, const std::array<ModelSlot*, 3>& slots, std::mutex& loadLock,
                                 const ProgressCallback& progress)
{
    const std::lock_guard<std::mutex> lock (loadLock);

    if (modelName == ModelSlot::builtInName)
    {
        loadBuiltInModel (slots, progress);
        return;
    }

    try
    {
        progress (0.0);
        juce::MemoryBlock data;
        const juce::File file (juce::File::isAbsolutePath (modelName) ? juce::File (modelName) : juce::File());
        if (ModelFile::isAcceptableModelFile (file))
            file.loadFileAsData (data);
        progress (afterReading);

        ModelFile::decrypt (data);
        progress (afterDecrypting);

        const auto text = textOf (data);
        if (text.empty())
            throw quelora::inference::ModelError ("model file missing, unreadable or empty");

        // Every slot gets its own parse; all are parsed before the first swap, so the three
        // bands change models together and a bad file leaves every slot as it was.
        std::array<std::unique_ptr<quelora::inference::Model>, 3> parsed;
        for (size_t i = 0; i < parsed.size(); ++i)
        {
            parsed[i] = ModelSlot::parseModel (text);
            if (i + 1 < parsed.size())
                progress (afterFileSlot[i]);
        }

        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i] != nullptr)
                slots[i]->installModel (std::move (parsed[i]), modelName);
        progress (afterFileSlot[2]);
    }
    catch (const std::exception&)
    {
        loadBuiltInModel (slots, progress);
    }
}

void ModelLoader::loadBuiltInModel (const std::array<ModelSlot*, 3>& slots, const ProgressCallback& progress)
{
    progress (0.0);
    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (slots[i] != nullptr)
            slots[i]->loadBuiltInModel();
        progress (afterBuiltInSlot[i]);
    }
}
