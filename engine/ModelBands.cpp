/*
 * Maps FFT bins to the network's 128 bands, whose widths double across four groups, and averages a
 * spectrum into those bands, optionally as clamped natural logs.
 */
#include "engine/ModelBands.h"

#include <cmath>

namespace ModelBands
{
namespace
{
    // Band groups: (first band, bins per band); the last group ends at band 128.
    constexpr int groupStartBand[] = { 0, 30, 60, 120 };
    constexpr int groupWidth[] = { 1, 2, 4, 8 };
    // Each group starts where the previous one ends: band 60 at bin 30 + 30 × 2 = 90, band 120 at
    // 90 + 60 × 4 = 330, and the last 8 bands of 8 bins end at bin 394.
    constexpr int groupStartBin[] = { 0, 30, 90, 330 };

    int groupOfBand (int band) noexcept
    {
        return band < 30 ? 0 : band < 60 ? 1 : band < 120 ? 2 : 3;
    }
} // namespace

int firstBinOfBand (int band) noexcept
{
    const int g = groupOfBand (band);
    // Band 65 lies in the third group: 90 + (65 - 60) × 4 gives bin 110.
    return groupStartBin[g] + (band - groupStartBand[g]) * groupWidth[g];
}

int binsInBand (int band) noexcept
{
    return groupWidth[groupOfBand (band)];
}

int bandOfBin (int bin) noexcept
{
    const int g = bin < 30 ? 0 : bin < 90 ? 1 : bin < 330 ? 2 : 3;
    // Inverse of firstBinOfBand: bin 111 gives 60 + (111 - 90) / 4, which is band 65.
    return groupStartBand[g] + (bin - groupStartBin[g]) / groupWidth[g];
}
} // namespace ModelBands

bool toModelBands (const float* bins, float* bands, bool takeLog) noexcept
{
    using namespace ModelBands;
    int cursor = 0;
    for (int b = 0; b < numBands; ++b)
    {
        const int width = binsInBand (b);
        float sum = 0.0f;
        for (int i = 0; i < width; ++i)
            sum += bins[cursor + i];
        // Multiplying by the reciprocal (exact for these widths) keeps the single-bin bands bit-exact.
        bands[b] = width == 1 ? sum : sum * (1.0f / (float) width);
        cursor += width;
    }

    if (! takeLog)
        return false;

    int atFloor = 0;
    for (int b = 0; b < numBands; ++b)
    {
        // The log of 0 is -infinity and the log of a negative value is NaN; both are caught as
        // non-finite.
        float y = std::log (bands[b]);
        if (! std::isfinite (y) || y < bandFloor)
            y = bandFloor;
        else if (y > 0.0f)
            y = 0.0f;
        bands[b] = y;
        if (y == bandFloor)
            ++atFloor;
    }
    return atFloor == numBands;
}

bool toModelBands (const std::vector<float>& bins, std::vector<float>& bands, bool takeLog)
{
    bands.clear();
    bands.resize (ModelBands::numBands, 0.0f);
    return toModelBands (bins.data(), bands.data(), takeLog);
}
