/*
 * Drops a fixed number of steps from each end of a [steps, channels] input. The kept steps are
 * contiguous, so the constructor turns the crops into a float offset and count, and run is a
 * single copy.
 */
#include "inference/layers/Cropping1DLayer.h"

#include "inference/layers/LayerSupport.h"

#include <cstdint>
#include <cstring>

namespace quelora::inference
{

Cropping1DLayer::Cropping1DLayer (const ConfigReader& config, const std::vector<Shape>& inputs)
{
    requireInputCount (config, inputs, 1);
    const auto& shape = inputs.front();
    requireRank (config, shape, 2);

    auto cropping = config.getIntList ("cropping");
    // A single value crops both ends by the same amount.
    if (cropping.size() == 1)
        cropping.push_back (cropping.front());
    if (cropping.size() != 2 || cropping[0] < 0 || cropping[1] < 0)
        config.fail ("\"cropping\" must be two non-negative values");
    // In 64 bits: two crops near the int range would wrap the difference back into range.
    const auto wideKept = static_cast<std::int64_t> (shape[0]) - cropping[0] - cropping[1];
    if (wideKept <= 0)
        config.fail ("cropping " + std::to_string (cropping[0]) + ", " + std::to_string (cropping[1]) + " leaves nothing of " + shapeToString (shape));

    const auto kept = static_cast<int> (wideKept);
    const auto channels = static_cast<std::size_t> (shape[1]);
    // For example, [10, 4] with cropping 2, 3 keeps 5 steps: the first 8 floats are skipped and 20
    // are copied.
    first = static_cast<std::size_t> (cropping[0]) * channels;
    count = static_cast<std::size_t> (kept) * channels;
    outputs = { Shape { kept, shape[1] } };
}

void Cropping1DLayer::run (const float* const* in, float* const* out, float*) const noexcept
{
    std::memcpy (out[0], in[0] + first, count * sizeof (float));
}

} // namespace quelora::inference
