#pragma once

#include "inference/Model.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quelora::testing
{

inline std::string readTextFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::string fixturePath (const std::string& name) { return std::string (QUELORA_FIXTURE_DIR) + "/" + name; }

inline std::string builtinModelText() { return readTextFile (QUELORA_BUILTIN_MODEL); }

/** Decodes a stored float array with the same rules as the library, through a tiny model-free path. */
std::vector<float> decodeValues (const nlohmann::json& values);

/** Runs a model on the given inputs and returns its outputs. */
inline std::vector<std::vector<float>> run (inference::Model& model, const std::vector<std::vector<float>>& inputs)
{
    std::vector<std::vector<float>> outputs;
    std::vector<const float*> in;
    std::vector<float*> out;
    for (std::size_t i = 0; i < model.outputCount(); ++i)
        outputs.emplace_back (model.outputSize (i));
    for (const auto& v : inputs)
        in.push_back (v.data());
    for (auto& v : outputs)
        out.push_back (v.data());
    model.predict (in.data(), out.data());
    return outputs;
}

} // namespace quelora::testing
