/*
 * Exposes the library's stored float-array decoder to the tests under a shorter name.
 */
#include "TestSupport.h"

#include "inference/FloatArray.h"

namespace quelora::testing
{

std::vector<float> decodeValues (const nlohmann::json& values)
{
    return inference::decodeFloatArray (values);
}

} // namespace quelora::testing
