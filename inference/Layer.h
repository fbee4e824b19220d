#pragma once

#include "inference/Shape.h"

#include <cstddef>
#include <cstdint>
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

    /** Multiply-adds one run() takes (what it copies or maps value by value is counted by the
        model from the sizes of its outputs and scratch area). */
    virtual std::uint64_t multiplyAdds() const { return 0; }

    virtual void run (const float* const* in, float* const* out, float* scratch) const noexcept = 0;

    /** One runner's buffers for a step: what run() takes. */
    struct Run
    {
        const float* const* in;
        float* const* out;
        float* scratch;
    };

    /** Most runs one runBatch() call takes. */
    static constexpr std::size_t maxBatch = 4;

    /**
        Runs the step for up to maxBatch runners of the same network, each on its own buffers. Layers
        whose weights are large override it to read each weight once for all of them; the results
        equal those of run() for each.
    */
    virtual void runBatch (const Run* runs, std::size_t count) const noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            run (runs[i].in, runs[i].out, runs[i].scratch);
    }

protected:
    std::vector<Shape> outputs;
};

} // namespace quelora::inference
