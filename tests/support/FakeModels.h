#pragma once

#include <string>

namespace testing_support
{
/** What a fake slot model answers. */
struct FakeModelSpec
{
    float maskValue = 0.0f;          // every band of the mask (nepers; may be NaN)
    bool maskAddsStrength = false;   // mask = maskValue + the strength input
    bool statesCountRuns = false;    // each state output = its input + 1 (else zeros)
    int historyFrames = 3;           // first input's frames; anything but 3 does not fit the slots
};

/** A model text in the network's JSON format built from Flatten and Dense layers. */
std::string fakeModelJson (const FakeModelSpec& spec);

/** A model text that fits the model slots and answers every frame with the same band mask
    (nepers; may be NaN) and zero states. */
std::string constantMaskModelJson (float maskValue);
} // namespace testing_support
