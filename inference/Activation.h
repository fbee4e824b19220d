#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quelora::inference
{

/** The element-wise (and softmax) activations of Keras layers. */
enum class Activation
{
    linear,
    relu,
    tanh,
    sigmoid,
    hardSigmoid,
    softmax,
    elu,
    selu,
    softplus,
    softsign,
    swish,
    exponential
};

/** The activation with a Keras name, or nothing for an unknown name. */
std::optional<Activation> activationFromName (const std::string& name);

/** Applies the activation in place; softmax normalises each run of lastDim values. */
void applyActivation (Activation activation, float* data, std::size_t size, std::size_t lastDim) noexcept;

} // namespace quelora::inference
