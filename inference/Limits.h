#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace quelora::inference
{

// What a model text may ask of the reader. Each bound is well above what the plug-in's networks
// need (the built-in model's figure in brackets) and low enough that a hostile text can neither
// hold the loader for long nor make predict() too slow for the audio thread.

/** Bytes of model text (4.9 MB). */
static constexpr std::size_t maxModelTextSize = std::size_t { 32 } << 20;

/** Memory the parsed text may take, estimated before and while it is read: this much per byte of
    text plus a fixed allowance (about 1.1 times the text). Lists of empty objects would take 30
    times their text, lists of one-digit numbers 16 times, written-out floats about 3 times. */
static constexpr std::size_t maxParseBytesPerTextByte = 4;
static constexpr std::size_t parseBytesAllowance = std::size_t { 16 } << 20;

/** Layers in the architecture (28), and characters in a layer or class name (18). */
static constexpr std::size_t maxLayerCount = 4096;
static constexpr std::size_t maxNameLength = 256;

/** Inputs of one layer (3), and of the whole model; the same number of outputs (4 and 3). */
static constexpr std::size_t maxLayerInputs = 64;
static constexpr std::size_t maxModelInputs = 64;

/** Work of one predict() in multiply-adds, where each value a step writes counts as one more
    (2.05 M: 1.98 M multiply-adds and 0.07 M values written). */
static constexpr std::uint64_t maxMultiplyAdds = std::uint64_t { 8 } << 20;

/** Stored test cases run at load (none; the converter writes one). */
static constexpr std::size_t maxStoredTests = 32;

/** Sizes derived from a text's integers are computed with these, so that no product or sum can
    wrap around: past the range they stay at the largest value, which every cap refuses. */
inline std::uint64_t saturatingMul (std::uint64_t a, std::uint64_t b)
{
    constexpr auto most = std::numeric_limits<std::uint64_t>::max();
    return a != 0 && b > most / a ? most : a * b;
}

inline std::uint64_t saturatingAdd (std::uint64_t a, std::uint64_t b)
{
    constexpr auto most = std::numeric_limits<std::uint64_t>::max();
    return b > most - a ? most : a + b;
}

} // namespace quelora::inference
