/*
 * Tests the real FFT wrapper at two sizes, 16 and 2048 points. A forward transform of a known
 * cosine plus constant must put energy only in the bins the comment predicts. A forward then
 * inverse transform of random noise must give back the input, so the pair together has unit gain.
 */
#include <gtest/gtest.h>

#include "engine/RealFft.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <random>
#include <vector>

TEST (RealFft, BinsOfACosineAndTheRoundTrip)
{
    for (int order : { 4, 11 })
    {
        SCOPED_TRACE (order);
        RealFft fft (order);
        const int n = fft.getSize();
        ASSERT_EQ (n, 1 << order);

        // A cosine of 3 cycles plus a constant: bin 0 holds n times the constant, bin 3 holds n / 2.
        for (int i = 0; i < n; ++i)
            fft.time()[i] = 0.25f + std::cos (2.0f * juce::MathConstants<float>::pi * 3.0f * (float) i / (float) n);
        fft.forward();
        // A real transform of n samples has n / 2 + 1 distinct bins, 0 through n / 2 inclusive,
        // and each is checked.
        for (int k = 0; k <= n / 2; ++k)
        {
            const float expected = k == 0 ? 0.25f * (float) n : k == 3 ? 0.5f * (float) n : 0.0f;
            // The tolerance scales with n because bin values grow with the transform size.
            EXPECT_NEAR (fft.bins()[k].real(), expected, 1e-3f * (float) n) << "bin " << k;
            EXPECT_NEAR (fft.bins()[k].imag(), 0.0f, 1e-3f * (float) n) << "bin " << k;
        }

        std::mt19937 rng (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> signal ((size_t) n);
        for (auto& s : signal)
            s = noise (rng);
        std::copy (signal.begin(), signal.end(), fft.time());
        fft.forward();
        fft.inverse();
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (fft.time()[i], signal[(size_t) i], 1e-5f) << "sample " << i;
    }
}
