#pragma once

#include "inference/ConfigReader.h"
#include "inference/Layer.h"

#include <memory>
#include <string>
#include <vector>

namespace quelora::inference
{

/** A layer made from its config: a computing layer, or a view (reshape) that only renames its input's buffer. */
struct BuiltLayer
{
    std::unique_ptr<Layer> layer; // null for a view
    std::vector<Shape> outputShapes;
    std::size_t parameterCount = 0; // stored values read, including those a computing layer does not keep
};

/** Builds the layer of a Keras class from its config and input shapes; throws ModelError naming the layer. */
BuiltLayer buildLayer (const std::string& className, const ConfigReader& config, const std::vector<Shape>& inputs);

} // namespace quelora::inference
