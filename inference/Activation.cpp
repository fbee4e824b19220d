/*
 * Maps Keras activation names to the Activation enum and applies each activation in place over a
 * flat float buffer, viewed as an Eigen array. Every activation except softmax acts on each of the
 * size values alone; softmax treats the buffer as consecutive rows of lastDim values.
 */
#include "inference/Activation.h"

#include <Eigen/Core>

#include <cmath>

namespace quelora::inference
{

namespace
{
    // Keras 2's piecewise-linear approximation of the logistic function.
    constexpr float hardSigmoidSlope = 0.2f;
    constexpr float hardSigmoidOffset = 0.5f;
    // The fixed alpha and scale of SELU.
    constexpr float seluAlpha = 1.6732632423543772848170429916717f;
    constexpr float seluScale = 1.0507009873554804934193349852946f;
} // namespace

std::optional<Activation> activationFromName (const std::string& name)
{
    if (name == "linear")
        return Activation::linear;
    if (name == "relu")
        return Activation::relu;
    if (name == "tanh")
        return Activation::tanh;
    if (name == "sigmoid")
        return Activation::sigmoid;
    if (name == "hard_sigmoid")
        return Activation::hardSigmoid;
    if (name == "softmax")
        return Activation::softmax;
    if (name == "elu")
        return Activation::elu;
    if (name == "selu")
        return Activation::selu;
    if (name == "softplus")
        return Activation::softplus;
    if (name == "softsign")
        return Activation::softsign;
    // Both Keras names map to one activation.
    if (name == "swish" || name == "silu")
        return Activation::swish;
    if (name == "exponential")
        return Activation::exponential;
    return std::nullopt;
}

void applyActivation (Activation activation, float* data, std::size_t size, std::size_t lastDim) noexcept
{
    Eigen::Map<Eigen::ArrayXf> x (data, static_cast<Eigen::Index> (size));

    switch (activation)
    {
        case Activation::linear:
            break;
        case Activation::relu:
            x = x.max (0.0f);
            break;
        case Activation::tanh:
            x = x.tanh();
            break;
        case Activation::sigmoid:
            x = x.logistic();
            break;
        case Activation::hardSigmoid:
            // Example: x = 0 gives 0.5; x of 2.5 or more gives 1; x of -2.5 or less gives 0.
            x = (x * hardSigmoidSlope + hardSigmoidOffset).max (0.0f).min (1.0f);
            break;
        case Activation::softmax:
            // A tail shorter than lastDim is left as it is, and lastDim of 0 changes nothing.
            // Subtracting the row maximum keeps every exp at or below 1: the row {1, 2} becomes
            // {e^-1, 1}, then about {0.269, 0.731}.
            for (std::size_t start = 0; start + lastDim <= size && lastDim > 0; start += lastDim)
            {
                auto row = x.segment (static_cast<Eigen::Index> (start), static_cast<Eigen::Index> (lastDim));
                row = (row - row.maxCoeff()).exp();
                row /= row.sum();
            }
            break;
        case Activation::elu:
            // select computes exp for every value but keeps it only where x is not positive, so an
            // overflow for large x is discarded.
            x = (x > 0.0f).select (x, x.exp() - 1.0f);
            break;
        case Activation::selu:
            x = seluScale * (x > 0.0f).select (x, seluAlpha * (x.exp() - 1.0f));
            break;
        case Activation::softplus:
            // log(1 + e^x) without overflow for large x.
            for (auto& v : x)
                v = std::max (v, 0.0f) + std::log1p (std::exp (-std::abs (v)));
            break;
        case Activation::softsign:
            x = x / (x.abs() + 1.0f);
            break;
        case Activation::swish:
            x = x * x.logistic();
            break;
        case Activation::exponential:
            x = x.exp();
            break;
    }
}

} // namespace quelora::inference
