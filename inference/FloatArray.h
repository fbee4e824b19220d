#pragma once

#include <nlohmann/json.hpp>

#include <vector>

namespace quelora::inference
{

/**
    Decodes a stored float array: either a list of base64 strings (pieces of one base64 text of
    little-endian float32 bytes) or a plain list of numbers. Throws ModelError naming the fault.
*/
std::vector<float> decodeFloatArray (const nlohmann::json& value);

} // namespace quelora::inference
