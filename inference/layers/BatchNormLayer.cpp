/*
 * Builds Keras BatchNormalization for inference by folding the moving mean, moving variance, gamma
 * and beta into one scale and offset per channel, so that run computes y = x * scale + offset. The
 * input is viewed as outer by channels by inner around the normalised axis. run walks the outer
 * blocks, and each block holds every channel's inner run of floats in turn.
 */
#include "inference/layers/BatchNormLayer.h"

#include "inference/layers/LayerSupport.h"

#include <cmath>

namespace quelora::inference
{

BatchNormLayer::BatchNormLayer (const ConfigReader& config, const std::vector<Shape>& inputs)
{
    requireInputCount (config, inputs, 1);
    const auto& shape = inputs.front();
    if (shape.empty())
        config.fail ("input has no axis to normalise");

    const auto axis = static_cast<std::size_t> (config.getAxis ("axis", shape.size()));
    const double epsilon = config.getNumber ("epsilon");
    const bool center = config.getBool ("center");
    const bool useScale = config.getBool ("scale");

    // Axes before the normalised one multiply into outer and those after it into inner; shape [4,
    // 8, 3] with axis 1 gives outer 4, channels 8, inner 3.
    for (std::size_t i = 0; i < shape.size(); ++i)
    {
        const auto d = static_cast<std::size_t> (shape[i]);
        if (i < axis)
            outer *= d;
        else if (i == axis)
            channels = d;
        else
            inner *= d;
    }

    const auto mean = config.takeParameter ("moving_mean", channels);
    const auto variance = config.takeParameter ("moving_variance", channels);
    const auto gamma = useScale ? config.takeParameter ("gamma", channels) : std::vector<float> (channels, 1.0f);
    const auto beta = center ? config.takeParameter ("beta", channels) : std::vector<float> (channels, 0.0f);
    // Counts only the values read from the text: mean and variance always, plus gamma and beta
    // when scale or center is set, each channels long.
    storedValues = channels * (2 + (useScale ? 1 : 0) + (center ? 1 : 0));

    // Folded once here: y = (x - mean) / sqrt(var + eps) * gamma + beta = x * scale + offset.
    scale.resize (channels);
    offset.resize (channels);
    for (std::size_t c = 0; c < channels; ++c)
    {
        const double variancePlusEpsilon = static_cast<double> (variance[c]) + epsilon;
        // Written as not-greater-than so that a NaN sum is refused as well as a zero or negative
        // one.
        if (! (variancePlusEpsilon > 0.0))
            config.fail ("moving_variance + epsilon must be positive");
        const double factor = static_cast<double> (gamma[c]) / std::sqrt (variancePlusEpsilon);
        scale[c] = static_cast<float> (factor);
        offset[c] = static_cast<float> (static_cast<double> (beta[c]) - static_cast<double> (mean[c]) * factor);
    }

    outputs = { shape };
}

void BatchNormLayer::run (const float* const* in, float* const* out, float*) const noexcept
{
    const float* x = in[0];
    float* y = out[0];
    if (inner == 1)
    {
        // Channels last, the usual layout: a loop over the channels that the compiler vectorises.
        const float* s = scale.data();
        const float* b = offset.data();
        for (std::size_t o = 0; o < outer; ++o, x += channels, y += channels)
            for (std::size_t c = 0; c < channels; ++c)
                y[c] = x[c] * s[c] + b[c];
        return;
    }
    // General layout: x and y move through the contiguous inner floats of each channel, one
    // channel after another, with one scale and offset per channel.
    for (std::size_t o = 0; o < outer; ++o)
        for (std::size_t c = 0; c < channels; ++c)
        {
            const float s = scale[c];
            const float b = offset[c];
            for (std::size_t i = 0; i < inner; ++i, ++x, ++y)
                *y = *x * s + b;
        }
}

} // namespace quelora::inference
