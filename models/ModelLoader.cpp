#include "models/ModelLoader.h"

#include "engine/ModelSlot.h"
#include "engine/SpectralGateEngine.h"

ModelLoader::ModelLoader (const juce::String& name, std::array<ModelSlot*, 3> slotsToFill, std::mutex& lock, juce::Component* centreAround)
    : juce::ThreadWithProgressWindow (title, true, false, stopTimeoutMs, "cancel", centreAround),
      modelName (name),
      slots (slotsToFill),
      loadLock (lock)
{
    // JUCE asks its thread to exit when the window is dismissed; the load looks at a flag of its own.
    addListener (this);
}

ModelLoader::~ModelLoader()
{
    // The worker uses this object's members: it must have ended before they go.
    stopThread (stopTimeoutMs);
    removeListener (this);
}

void ModelLoader::exitSignalSent()
{
    stopRequested.store (true);
}

void ModelLoader::reportProgress (double value)
{
    setProgress (value);
}

juce::String ModelLoader::loadWithProgress (SpectralGateEngine& engine, std::mutex& loadLock, const juce::String& modelName,
                                           juce::Component* centreAround)
{
    {
        ModelLoader loader (modelName,
                            { engine.modelSlots[0].get(), engine.modelSlots[1].get(), engine.modelSlots[2].get() },
                            loadLock,
                            centreAround);
        loader.runThread (juce::Thread::Priority::normal);
    }

    // After a fall-back the slots hold the built-in model: record what they really hold.
    const auto& firstSlot = engine.modelSlots[0];
    return firstSlot != nullptr ? firstSlot->getName() : juce::String (ModelSlot::builtInName);
}

void ModelLoader::run()
{
    loadIntoSlots (modelName, slots, loadLock, [this] (double value) { reportProgress (value); }, &stopRequested);
}

void ModelLoader::loadIntoSlots (const juce::String& modelName, const std::array<ModelSlot*, 3>& slots, std::mutex& loadLock,
                                 const ProgressCallback& progress, const std::atomic<bool>* stop)
{
    const std::lock_guard<std::mutex> lock (loadLock);
    ModelSlot::loadIntoSlots (modelName, slots, progress, stop);
}
