/*
 * Builds a Keras Concatenate layer that joins inputs of equal rank along one axis. It checks that
 * every other axis matches and that the joined length stays within maxTensorSize. Each input's
 * block is its float count from the axis onward. run copies, for each outer index over the axes
 * before the axis, one block from each input in input order.
 */
#include "inference/layers/ConcatenateLayer.h"

#include <cstdint>
#include <cstring>

namespace quelora::inference
{

ConcatenateLayer::ConcatenateLayer (const ConfigReader& config, const std::vector<Shape>& inputs)
{
    if (inputs.empty())
        config.fail ("has no inputs");
    const auto rank = inputs.front().size();
    if (rank == 0)
        config.fail ("inputs have no axis to concatenate along");
    const auto axis = static_cast<std::size_t> (config.getAxis ("axis", rank));

    auto outShape = inputs.front();
    std::uint64_t joined = 0;
    for (const auto& shape : inputs)
    {
        if (shape.size() != rank)
            config.fail ("inputs " + shapeToString (inputs.front()) + " and " + shapeToString (shape) + " differ in rank");
        for (std::size_t i = 0; i < rank; ++i)
            if (i != axis && shape[i] != inputs.front()[i])
                config.fail ("inputs " + shapeToString (inputs.front()) + " and " + shapeToString (shape) + " do not fit along axis "
                             + std::to_string (axis + 1));
        // Summed in 64 bits: a few thousand inputs of 2^20 rows would wrap an int.
        joined += static_cast<std::uint64_t> (shape[axis]);
        if (joined > maxTensorSize)
            config.fail ("joining " + std::to_string (inputs.size()) + " inputs along axis " + std::to_string (axis + 1) + " is too large");

        // With inputs [5, 2, 3] and [5, 4, 3] on axis 1, the blocks are 6 and 12 floats, outer is
        // 5 and the output shape is [5, 6, 3].
        std::size_t block = 1;
        for (std::size_t i = axis; i < rank; ++i)
            block *= static_cast<std::size_t> (shape[i]);
        blockSizes.push_back (block);
    }
    outShape[axis] = static_cast<int> (joined);
    if (! isPlausibleShape (outShape))
        config.fail ("output shape " + shapeToString (outShape) + " is too large");
    for (std::size_t i = 0; i < axis; ++i)
        outer *= static_cast<std::size_t> (outShape[i]);

    outputs = { outShape };
}

void ConcatenateLayer::run (const float* const* in, float* const* out, float*) const noexcept
{
    float* y = out[0];
    for (std::size_t o = 0; o < outer; ++o)
        for (std::size_t i = 0; i < blockSizes.size(); ++i)
        {
            // Input i's o-th block starts o * blockSizes[i] floats in, because that input's axis
            // and all later axes are contiguous within each outer step.
            std::memcpy (y, in[i] + o * blockSizes[i], blockSizes[i] * sizeof (float));
            y += blockSizes[i];
        }
}

} // namespace quelora::inference
