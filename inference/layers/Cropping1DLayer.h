#pragma once

#include "inference/ConfigReader.h"
#include "inference/Layer.h"

namespace quelora::inference
{

/** Keras Cropping1D: drops steps at the start and the end of a [steps, channels] input. */
class Cropping1DLayer : public Layer
{
public:
    Cropping1DLayer (const ConfigReader& config, const std::vector<Shape>& inputs);

    void run (const float* const* in, float* const* out, float* scratch) const noexcept override;

private:
    std::size_t first = 0;
    std::size_t count = 0;
};

} // namespace quelora::inference
