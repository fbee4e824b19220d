/*
 * Runs ModelLoader::loadIntoSlots directly on the three model slots of the processor's first
 * engine. It checks the progress values the loader reports, the name and state each slot ends
 * with, how the loader waits on the processor's modelLoadMutex, and how it ends when asked to
 * stop. A missing file, a file holding no model, or a stopped load sends every slot back to the
 * built-in model. For that fallback, the reported progress starts again at 0.0.
 */
#include <gtest/gtest.h>

#include "plugin/LunaroAudioProcessor.h"
#include "engine/ModelSlot.h"
#include "models/ModelLoader.h"
#include "models/ModelTestSupport.h"
#include "support/TestSignals.h"
#include "inference/Model.h"

#include <atomic>

#include <thread>

using testing_support::ScopedModelsHome;

namespace
{
// Only engine 0 is used here, and its three slots are what the loader fills.
std::array<ModelSlot*, 3> slotsOf (LunaroAudioProcessor& processor)
{
    auto& engine = processor.getEngine (0);
    return { engine.modelSlots[0].get(), engine.modelSlots[1].get(), engine.modelSlots[2].get() };
}

juce::Array<double> runLoader (LunaroAudioProcessor& processor, const juce::String& name)
{
    // The worker's body runs here without its window, which needs a display.
    juce::Array<double> steps;
    // Progress values are gathered in call order, so the whole sequence can be compared.
    ModelLoader::loadIntoSlots (name, slotsOf (processor), processor.modelLoadMutex, [&] (double p) { steps.add (p); });
    return steps;
}
} // namespace

TEST (ModelLoader, ProgressStepsAndSlotNamesForEachKindOfModel)
{
    const ScopedModelsHome home;
    const auto valid = home.addFile ("valid.mrvz2", testing_support::smallModelFile()).getFullPathName();
    const auto missing = home.modelsFolder().getChildFile ("deleted.mrvz2").getFullPathName();
    const auto garbage = home.addFile ("garbage.mrvz2", juce::MemoryBlock ("12345678abcdefgh", 16)).getFullPathName();

    const struct
    {
        const char* description;
        juce::String name;
        juce::Array<double> steps;
        juce::String slotName;
    } cases[] = {
        { "built-in", ModelSlot::builtInName, { 0.0, 0.3, 0.6, 0.9 }, ModelSlot::builtInName },
        { "valid file", valid, { 0.0, 0.1, 0.2, 0.5, 0.7, 1.0 }, valid },
        { "missing file", missing, { 0.0, 0.1, 0.2, 0.0, 0.3, 0.6, 0.9 }, ModelSlot::builtInName },
        { "no model inside", garbage, { 0.0, 0.1, 0.2, 0.0, 0.3, 0.6, 0.9 }, ModelSlot::builtInName },
    };
    for (const auto& c : cases)
    {
        auto processor = testing_support::makeProcessor();
        // Start from slots that hold something else, so every slot's name must change.
        processor->loadModel (c.name == valid ? juce::String (ModelSlot::builtInName) : valid);

        // A valid file ends at 1.0. A failed file reports 0.0, 0.1 and 0.2, then repeats the
        // built-in sequence ending at 0.9.
        EXPECT_EQ (runLoader (*processor, c.name), c.steps) << c.description;
        for (auto* slot : slotsOf (*processor))
        {
            EXPECT_EQ (slot->getName(), c.slotName) << c.description;
            EXPECT_FALSE (slot->isLoading()) << c.description;
            // Only a valid file is checked for a loaded model, since the other cases end on the
            // built-in one.
            if (c.slotName == valid)
            {
                EXPECT_TRUE (slot->hasModel()) << c.description;
            }
        }
    }
}

TEST (ModelLoader, WaitsForAStateRestoreThatHoldsTheModelLock)
{
    const ScopedModelsHome home;
    const auto valid = home.addFile ("valid.mrvz2", testing_support::smallModelFile()).getFullPathName();
    auto processor = testing_support::makeProcessor();

    std::atomic<int> steps { 0 };
    // The test thread takes the lock as a state restore would, before the worker starts.
    std::unique_lock<std::mutex> restore (processor->modelLoadMutex);
    std::thread worker ([&] { ModelLoader::loadIntoSlots (valid, slotsOf (*processor), processor->modelLoadMutex, [&] (double) { ++steps; }); });

    // After 200 ms the worker has reported no step, and slot 0 still holds the built-in model.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_EQ (steps.load(), 0);
    EXPECT_EQ (processor->getEngine (0).modelSlots[0]->getName(), ModelSlot::builtInName);

    restore.unlock();
    worker.join();
    // Once the lock is released the load runs through: six steps, as for a valid file, with the
    // file reaching the last slot.
    EXPECT_EQ (steps.load(), 6);
    EXPECT_EQ (processor->getEngine (0).modelSlots[2]->getName(), valid);
}

TEST (ModelLoader, ALoadAskedToStopEndsAtItsNextCheckAsAFailedLoad)
{
    const ScopedModelsHome home;
    const auto valid = home.addFile ("valid.mrvz2", testing_support::smallModelFile()).getFullPathName();
    auto processor = testing_support::makeProcessor();

    // Raised at the first step: the load ends once the file is read, before anything is parsed, and
    // the slots fall back as for a bad file.
    std::atomic<bool> stop { false };
    juce::Array<double> steps;
    ModelLoader::loadIntoSlots (valid, slotsOf (*processor), processor->modelLoadMutex, [&] (double p)
    {
        steps.add (p);
        stop = true;
    }, &stop);
    // The steps are 0.0 and 0.1 from the file, then the built-in sequence from 0.0. The 0.2 of a
    // full read never comes.
    EXPECT_EQ (steps, juce::Array<double> ({ 0.0, 0.1, 0.0, 0.3, 0.6, 0.9 }));
    for (auto* slot : slotsOf (*processor))
    {
        EXPECT_EQ (slot->getName(), ModelSlot::builtInName);
        EXPECT_TRUE (slot->hasModel());
    }

    // The parse itself refuses once the flag is up.
    EXPECT_THROW (ModelSlot::parseModel (testing_support::smallModelText(), &stop), quelora::inference::ModelError);
    // With the flag lowered, the same text parses without error.
    stop = false;
    EXPECT_NO_THROW (ModelSlot::parseModel (testing_support::smallModelText(), &stop));
}
