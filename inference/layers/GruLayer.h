#pragma once

#include "inference/Activation.h"
#include "inference/ConfigReader.h"
#include "inference/Layer.h"
#include "inference/MatrixProduct.h"

namespace quelora::inference
{

/**
    Keras GRU (not stateful, forward only). Inputs: the sequence [steps, features] and optionally the
    initial state [units]. Outputs: the last state or the whole sequence, then the state when
    return_state is set. Gates are stored in the order z, r, h.
*/
class GruLayer : public Layer
{
public:
    GruLayer (const ConfigReader& config, const std::vector<Shape>& inputs);

    std::size_t scratchSize() const override;
    std::size_t parameterCount() const override { return weights.size() + recurrentWeights.size() + bias.size(); }
    std::uint64_t multiplyAdds() const override;
    void run (const float* const* in, float* const* out, float* scratch) const noexcept override;
    void runBatch (const Run* runs, std::size_t count) const noexcept override;

private:
    int steps = 0, features = 0, units = 0;
    bool hasInitialState = false;
    bool returnSequences = false;
    bool returnState = false;
    bool resetAfter = false;
    Activation activation = Activation::tanh;
    Activation recurrentActivation = Activation::hardSigmoid;
    MatrixProduct multiply = nullptr;
    MatrixVectorProduct multiplyVector = nullptr;
    MatrixVectorsProduct multiplyVectors = nullptr;
    std::vector<float> weights;          // [features, 3 units] as stored, or [3 units, features] for a single step
    std::vector<float> recurrentWeights; // [3 units, units], transposed at load: each gate row is read front to back
    std::vector<float> bias;             // [3 units], or [2, 3 units] with reset_after (input, recurrent)
};

} // namespace quelora::inference
