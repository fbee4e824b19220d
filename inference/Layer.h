#pragma once

#include "inference/Shape.h"

#include <cstddef>
#include <vector>

namespace quelora::inference
{

/**
    One computing step of a network. Built at load time with known input shapes; run() only reads
    its inputs and weights and writes its outputs and its own scratch area.
*/
class Layer
{
public:
    virtual ~Layer() = default;

    const std::vector<Shape>& outputShapes() const { return outputs; }

    /** Floats of scratch memory run() may use. */
    virtual std::size_t scratchSize() const { return 0; }

    /** Number of stored parameter values the layer was built from. */
    virtual std::size_t parameterCount() const { return 0; }

    virtual void run (const float* const* in, float* const* out, float* scratch) const noexcept = 0;

protected:
    std::vector<Shape> outputs;
};

} // namespace quelora::inference
