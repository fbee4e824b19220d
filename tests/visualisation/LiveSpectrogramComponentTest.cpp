/*
 * Checks the live spectrogram view: which FFT bin each image row shows, how log magnitudes turn
 * into magma colours, how each update scrolls the image and draws the newest frame, and when a
 * timer tick is allowed to draw. Each test stops the view's timer and calls the update or tick
 * itself, so only those explicit calls change the image.
 */
#include <gtest/gtest.h>

#include "engine/FrameBuffer.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"
#include "visualisation/ColourMapSet.h"
#include "visualisation/LiveSpectrogramComponent.h"

#include <cmath>
#include <limits>

namespace
{
// Bins per frame pushed here; row 0 shows the last of them, bin 1024.
constexpr int numBins = 1025;
// The right-hand column, where each update draws the newest frame.
constexpr int lastColumn = LiveSpectrogramComponent::imageWidth - 1;

void pushConstantFrame (FrameBuffer& buffer, float magnitude)
{
    std::vector<float> magnitudes (numBins, magnitude), phases (numBins, 0.0f);
    buffer.pushFrame (magnitudes.data(), phases.data());
}

// The full ARGB is compared, so the expected colours also check that alpha is 255.
juce::uint32 rgbOf (juce::Colour c)
{
    return c.getARGB();
}

// A colour built from three bytes is fully opaque.
juce::uint32 opaqueRgb (int r, int g, int b)
{
    return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b).getARGB();
}

struct Spectrogram
{
    std::unique_ptr<LunaroAudioProcessor> processor = testing_support::makeProcessor();
    LiveSpectrogramComponent view { *processor };
    // Holds 150 frames, enough for every push in these tests.
    FrameBuffer buffer { 150, numBins };

    Spectrogram()
    {
        view.setBounds (0, 0, 180, 256);
        view.setFrameBuffer (&buffer);
        // Stopped after connecting, so no tick draws a column between the test's own updates.
        view.stopTimer();
    }
};
} // namespace

TEST (LiveSpectrogramComponent, RowsShowBinsOnAPowerLawScale)
{
    Spectrogram s;
    // Rows run from the top bin to bin 0, with rows packed far more densely per bin near the
    // bottom: row 1 already jumps to bin 636, while rows 240 … 255 cover only bins 11 … 0.
    const std::pair<int, int> rowsToBins[] = {
        { 0, 1024 }, { 1, 636 }, { 2, 586 }, { 4, 529 }, { 8, 466 }, { 16, 394 }, { 32, 312 }, { 64, 220 }, { 96, 161 },
        { 128, 117 }, { 160, 80 }, { 192, 50 }, { 224, 23 }, { 240, 11 }, { 250, 4 }, { 254, 1 }, { 255, 0 },
    };
    for (const auto& [row, bin] : rowsToBins)
        EXPECT_EQ (s.view.binForRow (row, numBins), bin) << "row " << row;
}

TEST (LiveSpectrogramComponent, LogMagnitudesMapThroughMagma)
{
    Spectrogram s;
    const ColourMapSet maps;
    const auto& e64 = maps.magma.entries[64];
    const auto& e65 = maps.magma.entries[65];
    // The expected colours fit a linear map of log magnitude -12 … -4 onto the entries, 32 entries
    // per unit: -10 gives entry 64, and -9.984375 falls halfway between 64 and 65.
    const auto halfway = juce::Colour::fromFloatRGBA ((e64.r + e65.r) / 2, (e64.g + e65.g) / 2, (e64.b + e65.b) / 2, 1.0f).getARGB();

    const auto inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float value;
        juce::uint32 argb;
    } cases[] = {
        { -20.0f, opaqueRgb (0, 0, 4) },      { -12.0f, opaqueRgb (0, 0, 4) },     { -10.0f, opaqueRgb (81, 18, 124) },
        { -8.0f, opaqueRgb (183, 55, 121) },  { -6.0f, opaqueRgb (252, 137, 97) }, { -4.0f, opaqueRgb (252, 253, 191) },
        { -4.03125f, opaqueRgb (252, 253, 191) }, { -4.01f, opaqueRgb (252, 253, 191) }, { 3.0f, opaqueRgb (252, 253, 191) },
        { -9.984375f, halfway },              { inf, opaqueRgb (252, 253, 191) },  { -inf, opaqueRgb (0, 0, 4) },
        { std::nanf (""), opaqueRgb (0, 0, 4) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rgbOf (s.view.colourForValue (c.value)), c.argb) << "value " << c.value;
}

TEST (LiveSpectrogramComponent, EachUpdateScrollsAndDrawsTheNewestFrameBelowATransparentTopRow)
{
    Spectrogram s;
    const auto& image = s.view.getImage();

    // Nothing pushed yet: the floor colour everywhere but row 0.
    s.view.updateSpectrogramColumn();
    // Row 0 stays transparent even before any frame has been pushed.
    EXPECT_EQ (image.getPixelAt (lastColumn, 0).getAlpha(), 0);
    for (int y = 1; y < 256; ++y)
        ASSERT_EQ (image.getPixelAt (lastColumn, y).getARGB(), opaqueRgb (0, 0, 4)) << y;

    pushConstantFrame (s.buffer, std::exp (-8.0f));
    s.view.updateSpectrogramColumn();
    for (int y = 1; y < 256; ++y)
        ASSERT_EQ (image.getPixelAt (lastColumn, y).getARGB(), opaqueRgb (183, 55, 121)) << y;
    // The column from the first update has moved one place left and still shows the floor colour.
    EXPECT_EQ (image.getPixelAt (lastColumn - 1, 100).getARGB(), opaqueRgb (0, 0, 4));

    // One loud bin lights exactly the rows that show it; the previous column moves left.
    std::vector<float> magnitudes (numBins, 0.0f), phases (numBins, 0.0f);
    // Bin 117 is the one row 128 shows, so at least one row must light.
    magnitudes[117] = std::exp (-4.0f);
    s.buffer.pushFrame (magnitudes.data(), phases.data());
    s.view.updateSpectrogramColumn();
    int lit = 0;
    for (int y = 1; y < 256; ++y)
    {
        const bool shows117 = s.view.binForRow (y, numBins) == 117;
        lit += shows117 ? 1 : 0;
        ASSERT_EQ (image.getPixelAt (lastColumn, y).getARGB(), shows117 ? opaqueRgb (252, 253, 191) : opaqueRgb (0, 0, 4)) << y;
        ASSERT_EQ (image.getPixelAt (lastColumn - 1, y).getARGB(), opaqueRgb (183, 55, 121)) << y;
    }
    EXPECT_GE (lit, 1);
    EXPECT_EQ (image.getPixelAt (lastColumn, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (lastColumn - 1, 0).getAlpha(), 0);

    // Zero, negative and non-finite magnitudes take the floor colour.
    pushConstantFrame (s.buffer, -1.0f);
    s.view.updateSpectrogramColumn();
    EXPECT_EQ (image.getPixelAt (lastColumn, 128).getARGB(), opaqueRgb (0, 0, 4));
    pushConstantFrame (s.buffer, std::numeric_limits<float>::quiet_NaN());
    s.view.updateSpectrogramColumn();
    EXPECT_EQ (image.getPixelAt (lastColumn, 128).getARGB(), opaqueRgb (0, 0, 4));
}

TEST (LiveSpectrogramComponent, TicksDrawOnlyWhileConnectedActiveAndVisible)
{
    struct Case
    {
        const char* name;
        bool connected, active, visible, offline;
        bool draws;
    };
    // Offline rendering pauses the view only in the Adobe hosts; this test process is no such host.
    const Case cases[] = {
        { "shown", true, true, true, false, true },
        { "no frame buffer", false, true, true, false, false },
        { "inactive", true, false, true, false, false },
        { "hidden", true, true, false, false, false },
        { "offline elsewhere", true, true, true, true, true },
    };
    const auto processor = testing_support::makeProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The flag is set on the shared processor before each view is built, so the case's view
        // sees it from the start.
        processor->setNonRealtime (c.offline);
        LiveSpectrogramComponent view (*processor);
        view.stopTimer();
        FrameBuffer buffer (150, numBins);
        pushConstantFrame (buffer, std::exp (-8.0f));
        if (c.connected)
            view.setFrameBuffer (&buffer);
        view.isActive = c.active;
        view.setVisible (c.visible);

        view.timerCallback();
        const auto pixel = view.getImage().getPixelAt (lastColumn, 100);
        // A tick that does not draw leaves the pixel at 0, transparent black.
        EXPECT_EQ (pixel.getARGB(), c.draws ? opaqueRgb (183, 55, 121) : 0u);
    }
}
