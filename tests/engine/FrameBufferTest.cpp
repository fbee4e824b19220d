/*
 * Checks the FrameBuffer ring of magnitude and phase rows. It covers how lags map to rows across
 * pushes and wrap-around, and that clear zeroes data but keeps the shape. It also checks that
 * tryPushFrame gives up while the mutex is held, that a null phase row stores zeros, and that
 * setup keeps the old values that fit a new shape.
 */
#include <gtest/gtest.h>

#include "engine/FrameBuffer.h"

#include <vector>

namespace
{
// Returns bin 0 of the frame lag pushes back, without asking for phases. The -1 start shows
// whether copyFrame wrote anything.
float magnitudeAtLag (const FrameBuffer& buffer, int lag)
{
    float value = -1.0f;
    buffer.copyFrame (lag, &value, nullptr, 1);
    return value;
}
} // namespace

TEST (FrameBuffer, LagsFollowThePushes)
{
    FrameBuffer two (2, 3);
    // A new buffer reads as zero magnitudes and as floorValue in log magnitude.
    EXPECT_EQ (magnitudeAtLag (two, 0), 0.0f);
    EXPECT_EQ (two.readLogMagnitude (0, 0), FrameBuffer::floorValue);

    const float a[] = { 1, 1, 1 }, b[] = { 2, 2, 2 }, c[] = { 3, 3, 3 };
    two.pushFrame (a, a);
    two.pushFrame (b, b);
    EXPECT_EQ (magnitudeAtLag (two, 0), 2.0f);
    EXPECT_EQ (magnitudeAtLag (two, 1), 1.0f);
    two.pushFrame (c, c);
    EXPECT_EQ (magnitudeAtLag (two, 0), 3.0f);
    EXPECT_EQ (magnitudeAtLag (two, 1), 2.0f);
    // A two-frame ring has rows only for lags 0 and 1.
    EXPECT_EQ (two.rowForLag (2), -1);

    FrameBuffer ring (4, 3);
    for (int i = 0; i < 4; ++i)
        ring.pushFrame (a, a);
    // Four pushes into four rows wrap the write index back to 0, and lag 0 then names row 3, the
    // last one written.
    EXPECT_EQ (ring.getWriteIndex(), 0);
    EXPECT_EQ (ring.rowForLag (0), 3);

    ring.clear();
    // clear keeps frame and bin counts while zeroing the values.
    EXPECT_EQ (ring.getNumFrames(), 4);
    EXPECT_EQ (ring.getNumBins(), 3);
    EXPECT_EQ (magnitudeAtLag (ring, 0), 0.0f);
    ring.pushFrame (b, b);
    // After a clear, pushing starts again at row 0.
    EXPECT_EQ (ring.rowForLag (0), 0);

    // A push copies exactly numBins values, however long the input.
    const float longer[] = { 5, 5, 5, 5, 5, 5 };
    ring.pushFrame (longer, longer);
    float row[3] = {};
    ring.copyFrame (0, row, nullptr, 3);
    // row[2] holds 5 because exactly three of the six values went in.
    EXPECT_EQ (row[2], 5.0f);
}

TEST (FrameBuffer, TryPushSkipsWhileAReaderHoldsTheMutex)
{
    FrameBuffer buffer (2, 1);
    const float one[] = { 1 };
    {
        const std::lock_guard<std::mutex> reader (buffer.getMutex());
        // With the mutex held elsewhere, tryPushFrame returns false at once instead of waiting.
        EXPECT_FALSE (buffer.tryPushFrame (one, one));
    }
    EXPECT_TRUE (buffer.tryPushFrame (one, one));
    EXPECT_EQ (magnitudeAtLag (buffer, 0), 1.0f);
}

TEST (FrameBuffer, ANullPhaseRowReadsAsZerosEvenWhereRealPhasesWere)
{
    FrameBuffer ring (2, 3);
    const float magnitudes[] = { 1, 2, 3 }, phases[] = { 0.5f, -0.5f, 3.0f };
    const auto phasesAtLag = [&ring] (int lag)
    {
        float row[3] = { -9, -9, -9 };
        ring.copyFrame (lag, nullptr, row, 3);
        return std::vector<float> (row, row + 3);
    };
    const std::vector<float> zeros (3, 0.0f);

    ring.pushFrame (magnitudes, nullptr);
    EXPECT_EQ (phasesAtLag (0), zeros);
    EXPECT_EQ (magnitudeAtLag (ring, 0), 1.0f);

    // Real phases, then the ring wraps onto that row with a null phase row.
    ring.pushFrame (magnitudes, phases);
    EXPECT_EQ (phasesAtLag (0), std::vector<float> (phases, phases + 3));
    ring.pushFrame (magnitudes, nullptr);
    ring.pushFrame (magnitudes, nullptr);
    // Four pushes into two rows: the third landed on the row that held real phases, and its null
    // phase row wrote zeros over them.
    EXPECT_EQ (phasesAtLag (0), zeros);
    EXPECT_EQ (phasesAtLag (1), zeros);

    // A clear wipes phases pushed since the last one, and the null rows after it stay zero.
    ring.pushFrame (magnitudes, phases);
    ring.clear();
    EXPECT_EQ (phasesAtLag (0), zeros);
    EXPECT_EQ (phasesAtLag (1), zeros);
    EXPECT_EQ (magnitudeAtLag (ring, 1), 0.0f);
}

TEST (FrameBuffer, SetupKeepsTheValuesInsideTheNewShape)
{
    FrameBuffer buffer (3, 4);
    const float a[] = { 1, 2, 3, 4 }, b[] = { 5, 6, 7, 8 };
    buffer.pushFrame (a, a);
    buffer.pushFrame (b, b);

    // Shrinking to 2 frames of 2 bins keeps rows 0 and 1, each cut to its first two bins. Because
    // a and b were pushed as both magnitudes and phases, phaseRow (1)[1] is b's 6.
    buffer.setup (1, 2, 2);
    EXPECT_EQ (buffer.getNumFrames(), 2);
    EXPECT_EQ (buffer.getNumBins(), 2);
    EXPECT_EQ (buffer.getWriteIndex(), 1);
    EXPECT_EQ (buffer.magnitudeRow (0)[1], 2.0f);
    EXPECT_EQ (buffer.magnitudeRow (1)[0], 5.0f);
    EXPECT_EQ (buffer.phaseRow (1)[1], 6.0f);

    // Growing to 4 frames of 3 bins keeps the surviving values and fills new bins and rows with
    // zeros. Bin 2 of row 1, cut away before, does not come back.
    buffer.setup (1, 4, 3);
    EXPECT_EQ (buffer.magnitudeRow (1)[1], 6.0f);
    EXPECT_EQ (buffer.magnitudeRow (1)[2], 0.0f);
    EXPECT_EQ (buffer.magnitudeRow (3)[0], 0.0f);
}
