// Replays every saved fuzzer input (seeds and the inputs that once crashed or exhausted memory)
// through the fuzz targets, so each change is checked against them without libFuzzer.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "fuzz/FuzzTargets.h"

namespace
{
using Target = void (*) (const uint8_t*, size_t);

void replay (const char* corpus, Target target)
{
    const auto folder = juce::File (QUELORA_SOURCE_DIR).getChildFile ("tests/fuzz/corpus").getChildFile (corpus);
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_GT (files.size(), 0) << folder.getFullPathName();
    files.sort();

    for (const auto& file : files)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();
        fuzz_targets::setFailureHandler ([&file] (const std::string& what) { ADD_FAILURE() << file.getFileName() << ": " << what; });
        target (static_cast<const uint8_t*> (data.getData()), data.getSize());
    }
    fuzz_targets::setFailureHandler ([] (const std::string& what) { ADD_FAILURE() << what; });
}
} // namespace

TEST (FuzzCorpus, StateBlobs)
{
    replay ("state_blob", fuzz_targets::stateBlob);
    fuzz_targets::release();
}

TEST (FuzzCorpus, ModelTexts)
{
    replay ("model_text", fuzz_targets::modelText);
}

TEST (FuzzCorpus, ModelFiles)
{
    replay ("model_file", fuzz_targets::modelFile);
}

TEST (FuzzCorpus, ModelListAnswers)
{
    replay ("model_list", fuzz_targets::modelList);
}

TEST (FuzzCorpus, SettingsFiles)
{
    replay ("settings_file", fuzz_targets::settingsFile);
}
