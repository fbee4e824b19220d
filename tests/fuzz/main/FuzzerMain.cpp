// The libFuzzer entry points of one fuzz target; the build names it in QUELORA_FUZZ_TARGET.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_targets::trapJuceAssertions();
    // The first input makes what targets keep between inputs (the state target's processor),
    // outside the time limit of any one input.
    fuzz_targets::QUELORA_FUZZ_TARGET (nullptr, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz_targets::QUELORA_FUZZ_TARGET (data, size);
    return 0;
}
