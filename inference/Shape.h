#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quelora::inference
{

/** A tensor shape without the batch dimension. */
using Shape = std::vector<int>;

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
