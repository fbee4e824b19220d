#include "inference/layers/ConvLayer.h"

#include "inference/layers/EigenTypes.h"
#include "inference/layers/LayerSupport.h"

#include <algorithm>
#include <cstring>

namespace quelora::inference
{

namespace
{
    struct AxisPlan
    {
        int out = 0;
        int padBefore = 0;
    };

    AxisPlan planAxis (const ConfigReader& config, const std::string& padding, int in, int kernel, int stride, int dilation, bool causalAxis)
    {
        const int span = (kernel - 1) * dilation + 1;
        AxisPlan plan;
        if (padding == "valid" || (padding == "causal" && ! causalAxis))
        {
            if (in < span)
                config.fail ("kernel span " + std::to_string (span) + " is larger than the input (" + std::to_string (in) + ")");
            plan.out = (in - span) / stride + 1;
        }
        else if (padding == "same")
        {
            plan.out = (in + stride - 1) / stride;
            const int total = std::max ((plan.out - 1) * stride + span - in, 0);
            plan.padBefore = total / 2;
        }
        else // causal
        {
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
    auto expand = [&] (const std::vector<int>& list, const char* key)
    {
        if (list.size() == 1 && dims == 2)
            return std::vector<int> { list[0], list[0] };
        if (list.size() != dims)
            config.fail (std::string ("\"") + key + "\" must have " + std::to_string (dims) + " value(s)");
        for (auto v : list)
            if (v <= 0)
                config.fail (std::string ("\"") + key + "\" must be positive");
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

    const auto planH = planAxis (config, padding, inH, kernelH, strideH, dilationH, false);
    const auto planW = planAxis (config, padding, inW, kernelW, strideW, dilationW, true);
    outH = planH.out;
    outW = planW.out;
    padTop = planH.padBefore;
    padLeft = planW.padBefore;

    direct = kernelH == 1 && kernelW == 1 && strideH == 1 && strideW == 1 && padTop == 0 && padLeft == 0;

    const auto stored = config.takeParameter ("weights", static_cast<std::size_t> (filters) * patchSize());
    weights = transposed (stored, filters, static_cast<int> (patchSize()));
    multiply = chooseMatrixProduct();
    if (useBias)
        bias = config.takeParameter ("bias", static_cast<std::size_t> (filters));

    if (spatialDims == 1)
        outputs = { Shape { outW, filters } };
    else
        outputs = { Shape { outH, outW, filters } };
}

void ConvLayer::run (const float* const* in, float* const* out, float* scratch) const noexcept
{
    const float* x = in[0];
    const float* patches = x;
    const auto rowBytes = static_cast<std::size_t> (channels) * sizeof (float);

    if (! direct)
    {
        float* dst = scratch;
        for (int i = 0; i < outH; ++i)
            for (int j = 0; j < outW; ++j)
                for (int di = 0; di < kernelH; ++di)
                {
                    const int r = i * strideH + di * dilationH - padTop;
                    for (int dj = 0; dj < kernelW; ++dj)
                    {
                        const int c = j * strideW + dj * dilationW - padLeft;
                        if (r >= 0 && r < inH && c >= 0 && c < inW)
                            std::memcpy (dst, x + (static_cast<std::size_t> (r) * static_cast<std::size_t> (inW) + static_cast<std::size_t> (c)) * static_cast<std::size_t> (channels), rowBytes);
                        else
                            std::memset (dst, 0, rowBytes);
                        dst += channels;
                    }
                }
        patches = scratch;
    }

    const auto n = idx (positions());
    float* y = out[0];
    multiply (patches, positions(), static_cast<int> (patchSize()), weights.data(), filters, filters, y);

    if (! bias.empty())
        Eigen::Map<RowMatrix> (y, n, idx (filters)).rowwise() += Eigen::Map<const RowVector> (bias.data(), idx (filters));

    applyActivation (activation, y, static_cast<std::size_t> (n) * static_cast<std::size_t> (filters), static_cast<std::size_t> (filters));
}

} // namespace quelora::inference
