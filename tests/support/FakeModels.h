#pragma once

#include <string>

namespace testing_support
{
/** A model text that fits the model slots and answers every frame with the same band mask
    (nepers; may be NaN) and zero states. */
std::string constantMaskModelJson (float maskValue);
} // namespace testing_support
