#pragma once

#include <vector>

/** The network's view of a spectrum: the 394 lowest bins reduced to 128 bands of 1, 2, 4 and 8 bins. */
namespace ModelBands
{
inline constexpr int numBands = 128;
inline constexpr int numModelledBins = 394;
/** Natural-log value of a band at or below the floor. */
inline constexpr float bandFloor = -13.0f;

/** First bin of a band. */
int firstBinOfBand (int band) noexcept;
/** Band that holds a bin (bins 0 … 393). */
int bandOfBin (int bin) noexcept;
/** Number of bins in a band. */
int binsInBand (int band) noexcept;

/** Region of a bin in spectral mode, 0 low, 1 mid, 2 high, given the two crossover bins: the
    low region ends 4 bins below the low/mid crossover, the mid region 2 bins below the mid/high one. */
inline int regionOfBin (int bin, int lowMidBin, int midHighBin) noexcept
{
    if (bin < lowMidBin - 4)
        return 0;
    return bin < midHighBin - 2 ? 1 : 2;
}
} // namespace ModelBands

/**
    Reduces bins[0 … 393] to 128 band averages in bands[0 … 127]. With takeLog, each band becomes
    its natural log clamped to [-13, 0] (non-finite values become -13), and the result says whether
    all 128 bands are at that floor. Without takeLog it is always false. Allocates nothing.
*/
bool toModelBands (const float* bins, float* bands, bool takeLog) noexcept;

/** Vector form: bands is refilled with 128 values; bins holds at least 394. */
bool toModelBands (const std::vector<float>& bins, std::vector<float>& bands, bool takeLog);
