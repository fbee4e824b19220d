#pragma once

#include "inference/ConfigReader.h"
#include "inference/Layer.h"

namespace quelora::inference
{

/** Keras BatchNormalization at inference: a per-channel scale and offset along one axis. */
class BatchNormLayer : public Layer
{
public:
    BatchNormLayer (const ConfigReader& config, const std::vector<Shape>& inputs);

    std::size_t parameterCount() const override { return storedValues; }
    void run (const float* const* in, float* const* out, float* scratch) const noexcept override;

private:
    std::size_t outer = 1, channels = 1, inner = 1;
    std::size_t storedValues = 0;
    std::vector<float> scale;
    std::vector<float> offset;
};

} // namespace quelora::inference
