#pragma once

#include "inference/Layer.h"

#include <memory>

namespace quelora::inference
{

/** Keras TimeDistributed: runs the wrapped layer on every slice along the first axis. */
class TimeDistributedLayer : public Layer
{
public:
    TimeDistributedLayer (std::unique_ptr<Layer> inner, int steps, std::size_t inputSliceSize);

    std::size_t scratchSize() const override { return inner->scratchSize(); }
    std::size_t parameterCount() const override { return inner->parameterCount(); }
    std::uint64_t multiplyAdds() const override;
    void run (const float* const* in, float* const* out, float* scratch) const noexcept override;

private:
    std::unique_ptr<Layer> inner;
    std::size_t steps = 0, inSlice = 0, outSlice = 0;
};

} // namespace quelora::inference
