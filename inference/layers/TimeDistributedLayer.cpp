/*
 * Applies a wrapped layer to each step of its input in turn. The output shape is the wrapped
 * layer's first output with the step count put in front.
 */
#include "inference/layers/TimeDistributedLayer.h"

#include "inference/Limits.h"

namespace quelora::inference
{

TimeDistributedLayer::TimeDistributedLayer (std::unique_ptr<Layer> wrapped, int stepCount, std::size_t inputSliceSize)
    : inner (std::move (wrapped)), steps (static_cast<std::size_t> (stepCount)), inSlice (inputSliceSize)
{
    // Only the wrapped layer's first output is used; outSlice is its size in floats.
    auto shape = inner->outputShapes().front();
    outSlice = shapeSize (shape);
    shape.insert (shape.begin(), stepCount);
    outputs = { shape };
}

std::uint64_t TimeDistributedLayer::multiplyAdds() const
{
    // The wrapped layer runs once per step and rewrites its scratch area each time.
    return saturatingMul (saturatingAdd (inner->multiplyAdds(), inner->scratchSize()), steps);
}

void TimeDistributedLayer::run (const float* const* in, float* const* out, float* scratch) const noexcept
{
    // Step t reads inSlice floats at t * inSlice and writes outSlice floats at t * outSlice. Every
    // step reuses the same scratch area.
    for (std::size_t t = 0; t < steps; ++t)
    {
        const float* sliceIn = in[0] + t * inSlice;
        float* sliceOut = out[0] + t * outSlice;
        inner->run (&sliceIn, &sliceOut, scratch);
    }
}

} // namespace quelora::inference
