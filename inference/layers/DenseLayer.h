#pragma once

#include "inference/Activation.h"
#include "inference/ConfigReader.h"
#include "inference/Layer.h"

namespace quelora::inference
{

/** Keras Dense: a matrix product along the last axis, bias, activation. */
class DenseLayer : public Layer
{
public:
    DenseLayer (const ConfigReader& config, const std::vector<Shape>& inputs);

    std::size_t parameterCount() const override { return weights.size() + bias.size(); }
    void run (const float* const* in, float* const* out, float* scratch) const noexcept override;

private:
    int inDim = 0;
    int units = 0;
    int rows = 0;
    Activation activation = Activation::linear;
    std::vector<float> weights; // [in, units] row-major, as stored
    std::vector<float> bias;
};

} // namespace quelora::inference
