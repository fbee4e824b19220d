#pragma once

#include "inference/ConfigReader.h"
#include "inference/Layer.h"

namespace quelora::inference
{

/** Keras UpSampling1D: repeats every step of a [steps, channels] input. */
class UpSampling1DLayer : public Layer
{
public:
    UpSampling1DLayer (const ConfigReader& config, const std::vector<Shape>& inputs);

    void run (const float* const* in, float* const* out, float* scratch) const noexcept override;

private:
    std::size_t steps = 0, channels = 0, repeats = 1;
};

} // namespace quelora::inference
