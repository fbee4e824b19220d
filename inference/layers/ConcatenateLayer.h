#pragma once

#include "inference/ConfigReader.h"
#include "inference/Layer.h"

namespace quelora::inference
{

/** Keras Concatenate along one axis. */
class ConcatenateLayer : public Layer
{
public:
    ConcatenateLayer (const ConfigReader& config, const std::vector<Shape>& inputs);

    void run (const float* const* in, float* const* out, float* scratch) const noexcept override;

private:
    std::size_t outer = 1;
    std::vector<std::size_t> blockSizes; // floats each input contributes per outer index
};

} // namespace quelora::inference
