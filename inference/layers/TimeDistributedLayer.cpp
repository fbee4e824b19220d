#include "inference/layers/TimeDistributedLayer.h"

namespace quelora::inference
{

TimeDistributedLayer::TimeDistributedLayer (std::unique_ptr<Layer> wrapped, int stepCount, std::size_t inputSliceSize)
    : inner (std::move (wrapped)), steps (static_cast<std::size_t> (stepCount)), inSlice (inputSliceSize)
{
    auto shape = inner->outputShapes().front();
    outSlice = shapeSize (shape);
    shape.insert (shape.begin(), stepCount);
    outputs = { shape };
}

void TimeDistributedLayer::run (const float* const* in, float* const* out, float* scratch) const noexcept
{
    for (std::size_t t = 0; t < steps; ++t)
    {
        const float* sliceIn = in[0] + t * inSlice;
        float* sliceOut = out[0] + t * outSlice;
        inner->run (&sliceIn, &sliceOut, scratch);
    }
}

} // namespace quelora::inference
