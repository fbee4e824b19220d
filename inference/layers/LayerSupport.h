/*
 * Helpers shared by the layer constructors. The input-count and rank checks and the activation
 * lookup report problems through config.fail, and a transpose re-lays out stored weights at load.
 */
#pragma once

#include "inference/Activation.h"
#include "inference/ConfigReader.h"
#include "inference/Shape.h"

#include <vector>

namespace quelora::inference
{

inline void requireInputCount (const ConfigReader& config, const std::vector<Shape>& inputs, std::size_t count)
{
    if (inputs.size() != count)
        config.fail ("takes " + std::to_string (count) + " input(s), got " + std::to_string (inputs.size()));
}

inline void requireRank (const ConfigReader& config, const Shape& shape, std::size_t rank)
{
    if (shape.size() != rank)
        config.fail ("expects an input of rank " + std::to_string (rank) + ", got " + shapeToString (shape));
}

/** The [cols, rows] transpose of a row-major [rows, cols] matrix. */
inline std::vector<float> transposed (const std::vector<float>& m, int rows, int cols)
{
    // For example, rows 2 and cols 3 turn [a b c d e f] into [a d b e c f]. m must hold rows *
    // cols values.
    std::vector<float> t (m.size());
    const auto r = static_cast<std::size_t> (rows);
    const auto c = static_cast<std::size_t> (cols);
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = 0; j < c; ++j)
            t[j * r + i] = m[i * c + j];
    return t;
}

// Fails on any name that activationFromName does not recognise.
inline Activation readActivation (const ConfigReader& config, const char* key)
{
    const auto name = config.getString (key);
    const auto activation = activationFromName (name);
    if (! activation)
        config.fail ("unknown activation \"" + name + "\"");
    return *activation;
}

} // namespace quelora::inference
