#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quelora::inference
{

/** A tensor shape without the batch dimension. */
using Shape = std::vector<int>;

/** Largest tensor (in floats) a model may plan; anything bigger is a damaged or hostile text. */
static constexpr std::size_t maxTensorSize = std::size_t { 1 } << 26;

/** Largest sum of tensor and scratch sizes (in floats) a model may plan: a hundred times what the
    plug-in's networks need, and small enough that a short hostile text cannot exhaust memory. */
static constexpr std::size_t maxPlannedSize = std::size_t { 1 } << 22;

/** Most axes a tensor may have; the plug-in's networks use three. */
static constexpr std::size_t maxRank = 8;

/** Whether the rank is within maxRank, every axis is positive and the whole tensor stays within
    maxTensorSize (no overflow on the way). */
inline bool isPlausibleShape (const Shape& shape)
{
    if (shape.size() > maxRank)
        return false;
    std::size_t size = 1;
    for (auto d : shape)
    {
        if (d <= 0 || static_cast<std::size_t> (d) > maxTensorSize / size)
            return false;
        size *= static_cast<std::size_t> (d);
    }
    return true;
}

inline std::size_t shapeSize (const Shape& shape)
{
    std::size_t size = 1;
    for (auto d : shape)
        size *= static_cast<std::size_t> (d);
    return size;
}

inline std::string shapeToString (const Shape& shape)
{
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i)
        text += (i > 0 ? ", " : "") + std::to_string (shape[i]);
    return text + "]";
}

} // namespace quelora::inference
