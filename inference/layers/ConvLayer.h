#pragma once

#include "inference/Activation.h"
#include "inference/ConfigReader.h"
#include "inference/Layer.h"
#include "inference/MatrixProduct.h"

namespace quelora::inference
{

/**
    Keras Conv1D and Conv2D (channels_last). The stored kernel is (filters, kh, kw, in) row-major,
    so each filter runs over the same (kh, kw, in) order in which patches are gathered.
*/
class ConvLayer : public Layer
{
public:
    ConvLayer (const ConfigReader& config, const std::vector<Shape>& inputs, int spatialDims);

    std::size_t scratchSize() const override;
    std::size_t parameterCount() const override { return weights.size() + bias.size(); }
    std::uint64_t multiplyAdds() const override { return work; }
    void run (const float* const* in, float* const* out, float* scratch) const noexcept override;

private:
    int positions() const { return outH * outW; }

    int inH = 1, inW = 1, channels = 1;
    int kernelH = 1, kernelW = 1, strideH = 1, strideW = 1, dilationH = 1, dilationW = 1;
    int padTop = 0, padLeft = 0;
    int outH = 1, outW = 1, filters = 1;
    std::size_t patchValues = 1;  // kh * kw * in
    std::size_t scratchFloats = 0;
    std::uint64_t work = 0;
    // With a kernel one row high and unit steps along the row, the patches of one output row are
    // windows sliding over one (padded) input row, so they need no gathering.
    bool windowed = false;
    bool padRow = false; // windows need a zero-padded copy of the row
    Activation activation = Activation::linear;
    MatrixProduct multiply = nullptr;
    std::vector<float> weights; // transposed at load to (kh, kw, in) x filters, so one patch times it gives all filters
    std::vector<float> bias;
};

} // namespace quelora::inference
