// The libFuzzer entry points of one fuzz target; the build names it in QUELORA_FUZZ_TARGET.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz_targets::trapJuceAssertions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz_targets::QUELORA_FUZZ_TARGET (data, size);
    return 0;
}
