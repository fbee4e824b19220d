#pragma once

#include "inference/Activation.h"
#include "inference/ConfigReader.h"
#include "inference/Layer.h"
#include "inference/MatrixProduct.h"

namespace quelora::inference
{

/** Keras Dense: a matrix product along the last axis, bias, activation. */
class DenseLayer : public Layer
{
public:
    DenseLayer (const ConfigReader& config, const std::vector<Shape>& inputs);

    std::size_t parameterCount() const override { return weights.size() + bias.size(); }
    std::uint64_t multiplyAdds() const override { return work; }
    void run (const float* const* in, float* const* out, float* scratch) const noexcept override;
    void runBatch (const Run* runs, std::size_t count) const noexcept override;

private:
    void finish (float* y) const noexcept;

    int inDim = 0;
    int units = 0;
    int rows = 0;
    std::uint64_t work = 0;
    Activation activation = Activation::linear;
    MatrixProduct multiply = nullptr;
    MatrixVectorProduct multiplyVector = nullptr;
    MatrixVectorsProduct multiplyVectors = nullptr;
    std::vector<float> weights; // [in, units] as stored, or [units, in] for a single row (read once, front to back)
    std::vector<float> bias;
};

} // namespace quelora::inference
