#include <gtest/gtest.h>

#include "engine/FrameBuffer.h"

namespace
{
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
    EXPECT_EQ (two.rowForLag (2), -1);

    FrameBuffer ring (4, 3);
    for (int i = 0; i < 4; ++i)
        ring.pushFrame (a, a);
    EXPECT_EQ (ring.getWriteIndex(), 0);
    EXPECT_EQ (ring.rowForLag (0), 3);

    ring.clear();
    EXPECT_EQ (ring.getNumFrames(), 4);
    EXPECT_EQ (ring.getNumBins(), 3);
    EXPECT_EQ (magnitudeAtLag (ring, 0), 0.0f);
    ring.pushFrame (b, b);
    EXPECT_EQ (ring.rowForLag (0), 0);

    // A push copies exactly numBins values, however long the input.
    const float longer[] = { 5, 5, 5, 5, 5, 5 };
    ring.pushFrame (longer, longer);
    float row[3] = {};
    ring.copyFrame (0, row, nullptr, 3);
    EXPECT_EQ (row[2], 5.0f);
}

TEST (FrameBuffer, TryPushSkipsWhileAReaderHoldsTheMutex)
{
    FrameBuffer buffer (2, 1);
    const float one[] = { 1 };
    {
        const std::lock_guard<std::mutex> reader (buffer.getMutex());
        EXPECT_FALSE (buffer.tryPushFrame (one, one));
    }
    EXPECT_TRUE (buffer.tryPushFrame (one, one));
    EXPECT_EQ (magnitudeAtLag (buffer, 0), 1.0f);
}
