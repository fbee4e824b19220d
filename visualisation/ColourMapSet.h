#pragma once

#include <cstdint>
#include <vector>

/**
    The spectrogram's colour maps: tables of RGB colours with float components in [0, 1], fixed at
    construction. inferno and magma are the perceptually uniform 256-entry maps as matplotlib
    publishes them; rainbow and teal are small maps of our own.
*/
struct ColourMapSet
{
    struct Entry
    {
        float r = 0.0f, g = 0.0f, b = 0.0f;
    };

    struct Map
    {
        std::vector<Entry> entries;
        int32_t count = 0;
    };

    ColourMapSet();

    Map inferno, magma, rainbow, teal;
};
