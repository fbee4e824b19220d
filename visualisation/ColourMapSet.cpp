#include "visualisation/ColourMapSet.h"

#include "visualisation/PublishedColourMaps.h"

#include <cstddef>


namespace
{
template <std::size_t N>
void fill (ColourMapSet::Map& map, const float (&table)[N][3])
{
    map.entries.reserve (N);
    for (const auto& rgb : table)
        map.entries.push_back ({ rgb[0], rgb[1], rgb[2] });
    map.count = (int32_t) map.entries.size();
}

// Dark blue through blue, cyan, yellow and red to dark red.
constexpr float rainbowTable[9][3] = {
    { 0.0f, 0.0f, 0.5f }, { 0.0f, 0.0f, 1.0f }, { 0.0f, 0.5f, 1.0f }, { 0.0f, 1.0f, 1.0f }, { 0.5f, 1.0f, 0.5f },
    { 1.0f, 1.0f, 0.0f }, { 1.0f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f }, { 0.5f, 0.0f, 0.0f },
};

// Black through a dark teal to cyan.
constexpr float tealTable[3][3] = { { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.5f, 0.7f }, { 0.0f, 1.0f, 1.0f } };
} // namespace

ColourMapSet::ColourMapSet()
{
    fill (inferno, published_colour_maps::inferno);
    fill (magma, published_colour_maps::magma);
    fill (rainbow, rainbowTable);
    fill (teal, tealTable);
}
