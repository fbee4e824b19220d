/*
 * Declares the Keras Activation layer, which keeps the chosen activation, the float count of its
 * single input and that input's last axis length.
 */
#pragma once

#include "inference/Activation.h"
#include "inference/ConfigReader.h"
#include "inference/Layer.h"

namespace quelora::inference
{

/** Keras Activation layer. */
class ActivationLayer : public Layer
{
public:
    ActivationLayer (const ConfigReader& config, const std::vector<Shape>& inputs);

    void run (const float* const* in, float* const* out, float* scratch) const noexcept override;

private:
    Activation activation = Activation::linear;
    std::size_t size = 0, lastDim = 1;
};

} // namespace quelora::inference
