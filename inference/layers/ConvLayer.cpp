/*
 * Builds a Keras-style 1D or 2D channels_last convolution from a config and runs it as one matrix
 * product. The constructor checks the settings and uses planAxis to work out each axis's output
 * length and leading padding. It then sizes the scratch area and transposes the weights, so that
 * one patch row times the weight matrix gives all filters. run takes one of two paths. For a
 * one-row kernel with unit stride and dilation along the row, each output row is multiplied
 * straight from its input row, zero-padded if needed. Otherwise every patch is first gathered into
 * scratch. Both paths end with the optional bias and the activation.
 */
#include "inference/layers/ConvLayer.h"

#include "inference/layers/EigenTypes.h"
#include "inference/layers/LayerSupport.h"

#include "inference/Limits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quelora::inference
{

namespace
{
    // Kernel sizes, strides and dilations beyond this are no real network's and would overflow spans.
    constexpr int maxWindowParameter = 1 << 16;

    // One axis's plan: how many output positions it has and how many zero positions come before
    // the input.
    struct AxisPlan
    {
        int out = 0;
        int padBefore = 0;
    };

    // Sizes one axis from its padding mode. A dilated kernel spans (kernel - 1) * dilation + 1
    // inputs, so kernel 3 with dilation 2 spans 5. causalAxis marks the axis that causal padding
    // applies to; on the other axis causal acts like valid.
    AxisPlan planAxis (const ConfigReader& config, const std::string& padding, int in, int kernel, int stride, int dilation, bool causalAxis)
    {
        // A span within the tensor range keeps every position and padding below (and all indexing
        // in run()) within int, as inputs are at most maxTensorSize long.
        const auto wideSpan = (static_cast<std::int64_t> (kernel) - 1) * dilation + 1;
        if (wideSpan > static_cast<std::int64_t> (maxTensorSize))
            config.fail ("kernel span " + std::to_string (wideSpan) + " is larger than any input can be");
        const auto span = static_cast<int> (wideSpan);
        AxisPlan plan;
        if (padding == "valid" || (padding == "causal" && ! causalAxis))
        {
            if (in < span)
                config.fail ("kernel span " + std::to_string (span) + " is larger than the input (" + std::to_string (in) + ")");
            // Valid padding keeps only fully covered windows. For example, in 10, span 3 and
            // stride 2 give (10 - 3) / 2 + 1 = 4.
            plan.out = (in - span) / stride + 1;
        }
        else if (padding == "same")
        {
            // Same padding gives ceil(in / stride) outputs. The padding total is split with the
            // floor half before. For example, in 10, stride 3 and span 3 give 4 outputs, total
            // padding 2, and 1 before.
            plan.out = (in + stride - 1) / stride;
            const int total = std::max ((plan.out - 1) * stride + span - in, 0);
            plan.padBefore = total / 2;
        }
        else // causal
        {
            // Causal padding puts all span - 1 padding before the input, so each output sees only
            // the current and earlier inputs. For example, span 3 pads 2.
            plan.padBefore = span - 1;
            plan.out = (in - 1) / stride + 1;
        }
        return plan;
    }
} // namespace

ConvLayer::ConvLayer (const ConfigReader& config, const std::vector<Shape>& inputs, int spatialDims)
{
    requireInputCount (config, inputs, 1);
    const auto& shape = inputs.front();
    requireRank (config, shape, static_cast<std::size_t> (spatialDims + 1));

    if (config.has ("data_format") && config.getString ("data_format") != "channels_last")
        config.fail ("only data_format channels_last is supported");
    if (config.has ("groups") && config.getInt ("groups") != 1)
        config.fail ("grouped convolution is not supported");

    filters = config.getInt ("filters");
    const auto kernel = config.getIntList ("kernel_size");
    const auto strides = config.getIntList ("strides");
    const auto dilation = config.getIntList ("dilation_rate");
    const auto padding = config.getString ("padding");
    activation = readActivation (config, "activation");
    const bool useBias = config.getBool ("use_bias");

    const auto dims = static_cast<std::size_t> (spatialDims);
    // Checks that each value lies in 1..maxWindowParameter and gives one value per spatial axis. A
    // single value is repeated for 2D; any other length mismatch fails.
    auto expand = [&] (const std::vector<int>& list, const char* key)
    {
        for (auto v : list)
            if (v <= 0 || v > maxWindowParameter)
                config.fail (std::string ("\"") + key + "\" must be between 1 and " + std::to_string (maxWindowParameter));
        if (list.size() == 1 && dims == 2)
            return std::vector<int> { list[0], list[0] };
        if (list.size() != dims)
            config.fail (std::string ("\"") + key + "\" must have " + std::to_string (dims) + " value(s)");
        return list;
    };
    const auto k = expand (kernel, "kernel_size");
    const auto s = expand (strides, "strides");
    const auto d = expand (dilation, "dilation_rate");

    if (filters <= 0)
        config.fail ("\"filters\" must be positive");
    if (padding != "valid" && padding != "same" && ! (padding == "causal" && spatialDims == 1))
        config.fail ("unsupported padding \"" + padding + "\"");

    if (spatialDims == 1)
    {
        inW = shape[0];
        channels = shape[1];
        kernelW = k[0];
        strideW = s[0];
        dilationW = d[0];
    }
    else
    {
        inH = shape[0];
        inW = shape[1];
        channels = shape[2];
        kernelH = k[0];
        kernelW = k[1];
        strideH = s[0];
        strideW = s[1];
        dilationH = d[0];
        dilationW = d[1];
    }

    // Height is never the causal axis. For 1D the height fields keep their defaults of 1, so planH
    // gives one output row and no padding under every mode.
    const auto planH = planAxis (config, padding, inH, kernelH, strideH, dilationH, false);
    const auto planW = planAxis (config, padding, inW, kernelW, strideW, dilationW, true);
    outH = planH.out;
    outW = planW.out;
    padTop = planH.padBefore;
    padLeft = planW.padBefore;

    windowed = kernelH == 1 && padTop == 0 && strideW == 1 && dilationW == 1;
    // A padded copy is needed when windows start before the row (padLeft) or run past its end, as
    // under same or causal padding. Under valid padding with unit stride, outW + kernelW - 1
    // equals inW exactly.
    padRow = windowed && (padLeft > 0 || outW + kernelW - 1 > inW);

    // Sizes from the text's integers, in 64 bits and checked before anything is sized by them.
    const auto patch = saturatingMul (saturatingMul (static_cast<std::uint64_t> (kernelH), static_cast<std::uint64_t> (kernelW)),
                                      static_cast<std::uint64_t> (channels));
    const auto kernelValues = saturatingMul (patch, static_cast<std::uint64_t> (filters));
    const auto positionCount = saturatingMul (static_cast<std::uint64_t> (outH), static_cast<std::uint64_t> (outW));
    if (patch > maxTensorSize || kernelValues > maxTensorSize || positionCount > maxTensorSize)
        config.fail ("kernel " + shapeToString (k) + " over " + shapeToString (shape) + " with " + std::to_string (filters)
                     + " filters is too large");
    patchValues = static_cast<std::size_t> (patch);
    // Scratch holds one padded row of outW + kernelW - 1 pixels on the windowed path. It holds
    // nothing when the row is used in place, and every gathered patch otherwise.
    const auto scratch = windowed ? (padRow ? saturatingMul (static_cast<std::uint64_t> (outW) + static_cast<std::uint64_t> (kernelW) - 1,
                                                             static_cast<std::uint64_t> (channels))
                                            : 0)
                                  : saturatingMul (positionCount, patch);
    if (scratch > maxTensorSize)
        config.fail ("kernel " + shapeToString (k) + " over " + shapeToString (shape) + " needs too large a scratch area");
    scratchFloats = static_cast<std::size_t> (scratch);
    work = saturatingMul (positionCount, kernelValues);

    const auto stored = config.takeParameter ("weights", static_cast<std::size_t> (kernelValues));
    // The weights are stored as filters x patch and transposed to patch x filters, so the patch
    // matrix multiplies them directly.
    weights = transposed (stored, filters, static_cast<int> (patchValues));
    multiply = chooseMatrixProduct();
    if (useBias)
        bias = config.takeParameter ("bias", static_cast<std::size_t> (filters));

    if (spatialDims == 1)
        outputs = { Shape { outW, filters } };
    else
        outputs = { Shape { outH, outW, filters } };
}

std::size_t ConvLayer::scratchSize() const
{
    return scratchFloats;
}

void ConvLayer::run (const float* const* in, float* const* out, float* scratch) const noexcept
{
    const float* x = in[0];
    float* y = out[0];
    const auto c = static_cast<std::size_t> (channels);
    const auto k = static_cast<int> (patchValues);

    if (windowed)
    {
        const auto rowSize = static_cast<std::size_t> (inW) * c;
        const auto paddedSize = static_cast<std::size_t> (outW + kernelW - 1) * c;
        const auto before = static_cast<std::size_t> (padLeft) * c;
        for (int i = 0; i < outH; ++i)
        {
            // With no top padding and a one-row kernel, output row i reads input row i * strideH
            // directly.
            const float* row = x + static_cast<std::size_t> (i * strideH) * rowSize;
            if (padRow)
            {
                // For example, inW 5, kernelW 3 and same padding give outW 5 and padLeft 1. The
                // padded row is then 7 pixels: 1 zero, 5 copied, 1 zero. min stops the copy from
                // going past the padded row.
                const auto copied = std::min (rowSize, paddedSize - before);
                std::fill (scratch, scratch + before, 0.0f);
                std::copy (row, row + copied, scratch + before);
                std::fill (scratch + before + copied, scratch + paddedSize, 0.0f);
                row = scratch;
            }
            // The fourth argument is channels, not k, so consecutive output positions start one
            // pixel apart in the row. The outW windows of k floats overlap instead of being copied
            // out.
            multiply (row, outW, k, channels, weights.data(), filters, filters, y + static_cast<std::size_t> (i * outW) * static_cast<std::size_t> (filters));
        }
    }
    else
    {
        // Gathers each output position's patch as one row of k floats, in (kernel row, kernel
        // column, channel) order to match the transposed weights. Positions outside the input
        // become zeros, which is how the padding takes effect.
        float* dst = scratch;
        for (int i = 0; i < outH; ++i)
            for (int j = 0; j < outW; ++j)
                for (int di = 0; di < kernelH; ++di)
                {
                    const int r = i * strideH + di * dilationH - padTop;
                    for (int dj = 0; dj < kernelW; ++dj, dst += c)
                    {
                        const int col = j * strideW + dj * dilationW - padLeft;
                        if (r >= 0 && r < inH && col >= 0 && col < inW)
                        {
                            const float* src = x + (static_cast<std::size_t> (r) * static_cast<std::size_t> (inW) + static_cast<std::size_t> (col)) * c;
                            for (std::size_t ch = 0; ch < c; ++ch)
                                dst[ch] = src[ch];
                        }
                        else
                            std::fill (dst, dst + c, 0.0f);
                    }
                }
        // One product of the positions x k patch matrix with the k x filters weights gives every
        // output.
        multiply (scratch, positions(), k, k, weights.data(), filters, filters, y);
    }

    const auto n = idx (positions());

    // Adds the bias to each of the positions rows of filters values.
    if (! bias.empty())
        Eigen::Map<RowMatrix> (y, n, idx (filters)).rowwise() += Eigen::Map<const RowVector> (bias.data(), idx (filters));

    applyActivation (activation, y, static_cast<std::size_t> (n) * static_cast<std::size_t> (filters), static_cast<std::size_t> (filters));
}

} // namespace quelora::inference
