/*
 * Implements up-sampling along the first axis. The constructor checks for one rank-2 input and a
 * positive "size", stores the step, channel and repeat counts, and sets the output shape to [steps
 * × size, channels]. run then copies each input row into size consecutive output rows.
 */
#include "inference/layers/UpSampling1DLayer.h"

#include "inference/layers/LayerSupport.h"

#include <cstring>

namespace quelora::inference
{

UpSampling1DLayer::UpSampling1DLayer (const ConfigReader& config, const std::vector<Shape>& inputs)
{
    requireInputCount (config, inputs, 1);
    const auto& shape = inputs.front();
    requireRank (config, shape, 2);
    const int size = config.getInt ("size");
    // Both factors are widened to size_t, so the product cannot wrap int before it is compared
    // with maxTensorSize.
    if (size <= 0 || static_cast<std::size_t> (size) * static_cast<std::size_t> (shape[0]) > maxTensorSize)
        config.fail ("\"size\" must be positive and keep the output within bounds");

    steps = static_cast<std::size_t> (shape[0]);
    channels = static_cast<std::size_t> (shape[1]);
    repeats = static_cast<std::size_t> (size);
    outputs = { Shape { shape[0] * size, shape[1] } };
}

void UpSampling1DLayer::run (const float* const* in, float* const* out, float*) const noexcept
{
    const float* x = in[0];
    float* y = out[0];
    // With 2 steps and size 3, rows a and b become a a a b b b: y moves on after every copy, and x
    // only after each step.
    for (std::size_t s = 0; s < steps; ++s, x += channels)
        for (std::size_t r = 0; r < repeats; ++r, y += channels)
            std::memcpy (y, x, channels * sizeof (float));
}

} // namespace quelora::inference
