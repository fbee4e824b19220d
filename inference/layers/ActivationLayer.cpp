/*
 * Builds the Keras Activation layer: the output keeps the input's shape, and run copies the input
 * into the output before applying the activation to it there.
 */
#include "inference/layers/ActivationLayer.h"

#include "inference/layers/LayerSupport.h"

#include <cstring>

namespace quelora::inference
{

ActivationLayer::ActivationLayer (const ConfigReader& config, const std::vector<Shape>& inputs)
{
    requireInputCount (config, inputs, 1);
    activation = readActivation (config, "activation");
    size = shapeSize (inputs.front());
    // Length of the last axis, or 1 when the shape has no axes.
    lastDim = inputs.front().empty() ? 1 : static_cast<std::size_t> (inputs.front().back());
    outputs = { inputs.front() };
}

void ActivationLayer::run (const float* const* in, float* const* out, float*) const noexcept
{
    std::memcpy (out[0], in[0], size * sizeof (float));
    applyActivation (activation, out[0], size, lastDim);
}

} // namespace quelora::inference
