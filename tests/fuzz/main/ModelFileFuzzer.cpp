/*
 * Runs the model-file target on each input, after first making JUCE assertions into failures.
 */
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_targets::trapJuceAssertions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz_targets::modelFile (data, size);
    return 0;
}
