/*
 * Applies a dense layer along the last axis of an input of any rank, treating all earlier axes as
 * rows. The constructor checks sizes and loads the weights. For a single row it transposes them,
 * so a matrix-vector product reads them front to back. run picks the matrix-vector or the matrix
 * product by row count, runBatch groups single-row runs into one call, and both end in finish for
 * bias and activation.
 */
#include "inference/layers/DenseLayer.h"

#include "inference/layers/EigenTypes.h"
#include "inference/layers/LayerSupport.h"

#include "inference/Limits.h"

namespace quelora::inference
{

DenseLayer::DenseLayer (const ConfigReader& config, const std::vector<Shape>& inputs)
{
    requireInputCount (config, inputs, 1);
    const auto& shape = inputs.front();
    if (shape.empty())
        config.fail ("input has no axis to apply the layer to");

    units = config.getInt ("units");
    if (units <= 0 || static_cast<std::size_t> (units) > maxTensorSize)
        config.fail ("\"units\" must be positive and at most " + std::to_string (maxTensorSize));
    activation = readActivation (config, "activation");
    const bool useBias = config.getBool ("use_bias");
    multiply = chooseMatrixProduct();

    inDim = shape.back();
    // For example, input [5, 7, 3] gives inDim 3 and 35 rows.
    rows = static_cast<int> (shapeSize (shape) / static_cast<std::size_t> (inDim));
    const auto weightCount = saturatingMul (static_cast<std::uint64_t> (inDim), static_cast<std::uint64_t> (units));
    if (weightCount > maxTensorSize)
        config.fail (std::to_string (units) + " units over " + std::to_string (inDim) + " inputs is too large");
    work = saturatingMul (weightCount, static_cast<std::uint64_t> (rows));
    weights = config.takeParameter ("weights", static_cast<std::size_t> (inDim) * static_cast<std::size_t> (units));
    // Only the single-row paths use the [units, in] layout; the matrix path keeps the stored [in,
    // units].
    if (rows == 1)
        weights = transposed (weights, inDim, units);
    multiplyVector = chooseMatrixVectorProduct();
    multiplyVectors = chooseMatrixVectorsProduct();
    if (useBias)
        bias = config.takeParameter ("bias", static_cast<std::size_t> (units));

    auto outShape = shape;
    outShape.back() = units;
    outputs = { outShape };
}

void DenseLayer::run (const float* const* in, float* const* out, float*) const noexcept
{
    const float* x = in[0];
    float* y = out[0];

    if (rows == 1)
        multiplyVector (weights.data(), units, inDim, inDim, x, y);
    else
        multiply (x, rows, inDim, inDim, weights.data(), units, units, y);

    finish (y);
}

// Batches only single-row inputs; other shapes go through Layer::runBatch.
void DenseLayer::runBatch (const Run* runs, std::size_t count) const noexcept
{
    if (rows != 1)
    {
        Layer::runBatch (runs, count);
        return;
    }

    // Collects every run's pointers so one matrix-vector call serves the whole batch. count must
    // not exceed maxBatch.
    const float* x[maxBatch] {};
    float* y[maxBatch] {};
    for (std::size_t i = 0; i < count; ++i)
    {
        x[i] = runs[i].in[0];
        y[i] = runs[i].out[0];
    }
    multiplyVectors (weights.data(), units, inDim, inDim, x, y, static_cast<int> (count));
    for (std::size_t i = 0; i < count; ++i)
        finish (y[i]);
}

// Adds the bias to every row, then applies the activation over rows x units values with units as
// the row length.
void DenseLayer::finish (float* y) const noexcept
{
    if (! bias.empty())
        Eigen::Map<RowMatrix> (y, idx (rows), idx (units)).rowwise() += Eigen::Map<const RowVector> (bias.data(), idx (units));

    applyActivation (activation, y, static_cast<std::size_t> (rows) * static_cast<std::size_t> (units), static_cast<std::size_t> (units));
}

} // namespace quelora::inference
