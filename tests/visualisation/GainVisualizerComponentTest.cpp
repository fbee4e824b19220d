#include <gtest/gtest.h>

#include "visualisation/GainCurveTestSupport.h"

#include "engine/FrameBuffer.h"
#include "support/TestSignals.h"

#include <cmath>
#include <random>
#include <thread>

using namespace gain_curve_test;

namespace
{
constexpr float floorBlend = 0.8f * FrameBuffer::floorValue + 0.2f * GainVisualizerComponent::rangeMin;   // -18.6

/** Pushes one frame whose every bin has this log magnitude into the buffer. */
void pushLogFrame (FrameBuffer& buffer, float logMagnitude)
{
    std::vector<float> magnitudes ((size_t) buffer.getNumBins(), std::exp (logMagnitude));
    std::vector<float> phases ((size_t) buffer.getNumBins(), 0.0f);
    buffer.pushFrame (magnitudes.data(), phases.data());
}

struct Fixture
{
    std::unique_ptr<LunaroAudioProcessor> processor = testing_support::makeProcessor();
    std::unique_ptr<GainVisualizerComponent> view = makeView (*processor);
};
} // namespace

TEST (GainVisualizer, TicksBeforeAFrameBufferDoNothing)
{
    Fixture f;
    f.view->setVisible (true);
    f.view->timerCallback();
    EXPECT_TRUE (f.view->getGainCurve().empty());
    EXPECT_TRUE (f.view->curvePath().isEmpty());
}

// The frame read is the one pushed before the newest; a write index of 0 or 1 must wrap
// forwards to the end of the ring, never to a negative row.
TEST (GainVisualizer, ReadsTheFrameBeforeTheNewest)
{
    struct Case
    {
        int frames, pushes;
        float expectedLog;   // log magnitude of the frame that must be read
    };
    // Push r carries the log magnitude -2 - r.
    const Case cases[] = {
        { 4, 4, -4.0f },   // write index 0: row 2 (the newest is row 3)
        { 4, 5, -5.0f },   // write index 1: row 3 (the newest is row 0)
        { 4, 6, -6.0f },   // write index 2: row 0
        { 1, 1, -2.0f },   // a ring of one frame is read at frame 0
    };
    for (const auto& c : cases)
    {
        Fixture f;
        FrameBuffer buffer (c.frames, SpectralGateEngine::numBins);
        for (int r = 0; r < c.pushes; ++r)
            pushLogFrame (buffer, -2.0f - (float) r);
        f.view->setFrameBuffer (buffer);
        f.view->updateGainCurve();
        const float expected = 0.8f * c.expectedLog + 0.2f * GainVisualizerComponent::rangeMin;
        EXPECT_NEAR (f.view->getGainCurve()[200], expected, 1.0e-4f) << c.frames << " frames, " << c.pushes << " pushes";
    }
}

// Zero, non-finite and missing magnitudes enter the smoothing as the -20 floor; bins above
// the shown range are never touched.
TEST (GainVisualizer, ZeroAndNonFiniteMagnitudesReadAsTheFloor)
{
    Fixture f;
    FrameBuffer buffer (3, SpectralGateEngine::numBins);
    std::vector<float> magnitudes ((size_t) SpectralGateEngine::numBins, 0.0f), phases (magnitudes.size(), 0.0f);
    magnitudes[100] = std::numeric_limits<float>::quiet_NaN();
    magnitudes[101] = std::numeric_limits<float>::infinity();
    magnitudes[102] = -1.0f;   // log is NaN
    for (int i = 0; i < 3; ++i)
        buffer.pushFrame (magnitudes.data(), phases.data());
    f.view->setFrameBuffer (buffer);
    f.view->updateGainCurve();

    const auto& curve = f.view->getGainCurve();
    ASSERT_EQ (curve.size(), (size_t) SpectralGateEngine::numBins);
    for (int b = 0; b < GainVisualizerComponent::shownBins; ++b)
        ASSERT_NEAR (curve[(size_t) b], floorBlend, 1.0e-4f) << "bin " << b;
    EXPECT_EQ (curve[GainVisualizerComponent::shownBins], GainVisualizerComponent::rangeMin);
    EXPECT_EQ (curve.back(), GainVisualizerComponent::rangeMin);

    // A buffer with fewer bins than the view shows: the missing bins read as the floor too.
    FrameBuffer narrow (3, 50);
    std::vector<float> ones (50, 1.0f), zeros (50, 0.0f);
    narrow.pushFrame (ones.data(), zeros.data());
    f.view->setFrameBuffer (narrow);
    f.view->updateGainCurve();
    EXPECT_NEAR (f.view->getGainCurve()[GainVisualizerComponent::shownBins - 1], floorBlend, 1.0e-3f);
}

// 0.8 of the new frame, then a forward pass whose weight falls from 0.69 by 0.01 per bin to
// 0.19 (from bin 51) and a backward pass whose weight rises back by 0.01 per bin to 0.71 (from bin 341 down).
TEST (GainVisualizer, SmoothsOverTimeThenForwardAndBackwardOverFrequency)
{
    const auto forwardK = [] (int b) { return b <= 50 ? 0.70 - 0.01 * b : 0.19; };
    const auto backwardK = [] (int b) { return b >= 342 ? 0.20 + 0.01 * (392 - b) : 0.71; };
    constexpr int n = GainVisualizerComponent::shownBins;

    Fixture f;
    FrameBuffer buffer (3, SpectralGateEngine::numBins);
    f.view->setFrameBuffer (buffer);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> logValues (-20.0f, -2.0f);
    std::vector<double> expected ((size_t) n, GainVisualizerComponent::rangeMin);
    for (int update = 0; update < 2; ++update)
    {
        std::vector<float> magnitudes ((size_t) SpectralGateEngine::numBins), phases (magnitudes.size(), 0.0f);
        std::vector<float> logs ((size_t) n);
        for (int b = 0; b < n; ++b)
        {
            magnitudes[(size_t) b] = std::exp (logValues (random));
            logs[(size_t) b] = std::log (magnitudes[(size_t) b]);
        }
        buffer.pushFrame (magnitudes.data(), phases.data());
        pushLogFrame (buffer, 0.0f);   // the newest frame is not the one read
        f.view->updateGainCurve();

        for (int b = 0; b < n; ++b)
            expected[(size_t) b] = 0.8 * logs[(size_t) b] + 0.2 * expected[(size_t) b];
        for (int b = 1; b < n - 1; ++b)
            expected[(size_t) b] = forwardK (b) * expected[(size_t) b] + (1.0 - forwardK (b)) * expected[(size_t) b - 1];
        for (int b = n - 2; b >= 0; --b)
            expected[(size_t) b] = backwardK (b) * expected[(size_t) b] + (1.0 - backwardK (b)) * expected[(size_t) b + 1];

        for (int b = 0; b < n; ++b)
            ASSERT_NEAR (f.view->getGainCurve()[(size_t) b], expected[(size_t) b], 2.0e-3) << "update " << update << ", bin " << b;
    }
}

TEST (GainVisualizer, GeometryAtTheBaseSize)
{
    Fixture f;
    auto& v = *f.view;
    testing_support::setParameter (*f.processor, "low_mid_freq", 400.0f);
    v.updateGainCurve();

    // plotY: 0 dB at y 18, values below rangeMin on it, rangeMax and beyond at 98 % of the plot height.
    EXPECT_FLOAT_EQ (v.plotY (-13.0f), 18.0f);
    EXPECT_FLOAT_EQ (v.plotY (FrameBuffer::floorValue), 18.0f);
    EXPECT_FLOAT_EQ (v.plotY (-12.0f), 78.0f);
    EXPECT_FLOAT_EQ (v.plotY (-11.0f), 18.0f + 0.98f * 120.0f);
    EXPECT_FLOAT_EQ (v.plotY (-3.0f), 18.0f + 0.98f * 120.0f);

    // binToX: bins 4 … 394 span the plot, bin 0 and anything beyond are held at its ends.
    EXPECT_FLOAT_EQ (v.binToX (4), 10.0f);
    EXPECT_FLOAT_EQ (v.binToX (394), 446.0f);
    EXPECT_FLOAT_EQ (v.binToX (0), 10.0f);
    EXPECT_FLOAT_EQ (v.binToX (1000), 446.0f);
    EXPECT_NEAR (v.binToX (43), 10.0f + 436.0f * std::log (43.0f / 4.0f) / std::log (394.0f / 4.0f), 1.0e-3f);

    // frequencyToX at 48 kHz: the default crossovers' lines, and the top of the axis at 9225 Hz.
    EXPECT_NEAR (v.frequencyToX (400), 147.9f, 0.05f);
    EXPECT_EQ ((int) v.frequencyToX (3000), 339);
    EXPECT_NEAR (v.frequencyToX (9225), 446.0f, 0.1f);
    EXPECT_EQ (v.frequencyToX (0), 10.0f);

    // The axis follows the engine's rate: it ends at 8476 Hz at 44.1 and 88.2 kHz, at 9225 Hz elsewhere.
    struct RateCase { double rate; int topOfAxis; };
    for (const auto c : { RateCase { 44100.0, 8476 }, RateCase { 88200.0, 8476 }, RateCase { 96000.0, 9225 }, RateCase { 48000.0, 9225 } })
    {
        f.processor->prepareToPlay (c.rate, 512);
        v.updateGainCurve();
        EXPECT_NEAR (v.frequencyToX (c.topOfAxis), 446.0f, 0.1f) << c.rate;
        EXPECT_LT (v.frequencyToX ((int) ((float) c.topOfAxis * 0.95f)), 442.0f) << c.rate;
    }
}

// The axis is right from construction: a paint before the first tick places the labels.
TEST (GainVisualizer, GridAndLabelsAtTheBaseSize)
{
    Fixture f;
    auto& v = *f.view;

    const auto lines = v.gridLines();
    ASSERT_EQ (lines.size(), 4u);
    const int ys[] = { 18, 52, 87, 121 };
    const char* labels[] = { "0dB", "-5dB", "-10dB", "-15dB" };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (lines[i].y, ys[i]);
        EXPECT_EQ (lines[i].label, labels[i]);
    }

    const auto frequencies = v.frequencyLabels();
    ASSERT_EQ (frequencies.size(), 3u);
    EXPECT_EQ (frequencies[0].x, 67);
    EXPECT_EQ (frequencies[1].x, 215);
    EXPECT_EQ (frequencies[2].x, 346);
    EXPECT_EQ (frequencies[0].text, "200Hz");
    EXPECT_EQ (frequencies[1].text, "1kHz");
    EXPECT_EQ (frequencies[2].text, "4kHz");

    // On screen: the translucent grid line over black, the label text above its line at the left.
    const auto image = v.createComponentSnapshot (v.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (300, 18).getARGB(), 0xff666666u);
    EXPECT_EQ (image.getPixelAt (300, 17).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (300, 121).getARGB(), 0xff666666u);
    int labelPixels = 0;
    for (int y = 6; y < 18; ++y)
        for (int x = 0; x < 30; ++x)
            labelPixels += image.getPixelAt (x, y).getRed() > 0 ? 1 : 0;
    EXPECT_GT (labelPixels, 10);

    // 80 dB of maximum reduction: a 10 dB grid from 0 to -80 dB.
    v.rangeMax = -2.79f;
    const auto deep = v.gridLines();
    ASSERT_EQ (deep.size(), 9u);
    EXPECT_EQ (deep.front().label, "0dB");
    EXPECT_EQ (deep[1].label, "-10dB");
    EXPECT_EQ (deep.back().label, "-80dB");
}

TEST (GainVisualizer, TheCurveRunsThrough63PointsFromEdgeToEdge)
{
    Fixture f;
    auto& v = *f.view;
    v.setFrameBuffer (f.processor->getEngine (0).gainFrames);

    std::vector<juce::Point<float>> points;
    const auto path = v.curvePath();
    for (juce::Path::Iterator it (path); it.next();)
        points.push_back ({ it.x1, it.y1 });
    ASSERT_EQ (points.size(), 63u);
    EXPECT_FLOAT_EQ (points.front().x, 10.0f);
    EXPECT_FLOAT_EQ (points.back().x, 446.0f);
    // Bins 5 … 21 one by one, then 23, 25, …: the second and the 19th points.
    EXPECT_FLOAT_EQ (points[1].x, v.binToX (5));
    EXPECT_FLOAT_EQ (points[17].x, v.binToX (21));
    EXPECT_FLOAT_EQ (points[18].x, v.binToX (23));
    EXPECT_FLOAT_EQ (points[61].x, v.binToX (377));
    // An untouched curve lies on the 0 dB line.
    for (const auto& p : points)
        EXPECT_FLOAT_EQ (p.y, 18.0f);
}

TEST (GainVisualizer, FormatsFrequencies)
{
    const std::pair<float, const char*> cases[] = {
        { 200.0f, "200Hz" }, { 437.2f, "437Hz" }, { 999.4f, "999Hz" }, { 1000.0f, "1kHz" },
        { 3240.0f, "3.2kHz" }, { 9999.0f, "10kHz" }, { 10000.0f, "10kHz" }, { 2050.0f, "2.1kHz" },
    };
    for (const auto& [frequency, text] : cases)
        EXPECT_EQ (GainVisualizerComponent::formatFrequency (frequency), text) << frequency;
}

// Clicks solo one band at a time in the processor and in all three engines; within 10 px of a
// crossover, edges included, a click changes nothing. Crossovers at 400 and 3000 Hz lie at
// x 147.9 and 339.x, so the plot positions of the zone edges are 127.9/147.9 and ~319/~339.
TEST (GainVisualizer, ClicksSoloBandsInTheProcessorAndEveryEngine)
{
    Fixture f;
    auto& v = *f.view;
    testing_support::setParameter (*f.processor, "spectral_mode", 1.0f);
    v.updateGainCurve();

    struct Step
    {
        int x;
        SoloState after;
    };
    const Step steps[] = {
        { 60, { true, false, false } },    // low band
        { 250, { false, true, false } },   // mid band: the low solo ends
        { 250, { false, false, false } },  // the soloed band again: no solo
        { 400, { false, false, true } },   // high band
        { 138, { false, false, true } },   // exactly at the low/mid dead zone: nothing
        { 157, { false, false, true } },   // 9.1 px right of the low/mid line: nothing
        { 137, { true, false, false } },   // 10.9 px left of it: low band
        { 158, { false, true, false } },   // 10.1 px right of it: mid band
        { 340, { false, true, false } },   // on the mid/high line: nothing
    };
    for (const auto& s : steps)
    {
        click (v, { s.x, 40 });
        EXPECT_EQ (processorSolo (*f.processor), s.after) << "click at " << s.x;
        for (int e = 0; e < 3; ++e)
            EXPECT_EQ (engineSolo (*f.processor, e), s.after) << "engine " << e << ", click at " << s.x;
    }

    // Broadband mode: clicks leave the flags alone.
    testing_support::setParameter (*f.processor, "spectral_mode", 0.0f);
    click (v, { 400, 40 });
    EXPECT_EQ (processorSolo (*f.processor), (SoloState { false, true, false }));
    EXPECT_EQ (engineSolo (*f.processor, 2), (SoloState { false, true, false }));
}

// A drag grabs a crossover only when the button went down less than 8 px from its line and from
// mid-height (73); it moves the parameter through a host gesture, in whole hertz, within the
// parameter's range.
TEST (GainVisualizer, DraggingCrossoversThroughTheHost)
{
    struct Gestures : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { began.add (index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.add (index); }
        juce::Array<int> began, ended;
    };
    const int lowMidIndex = 4, midHighIndex = 5;

    // Mid/high dragged to x 380: 370 px into the 436-px plot.
    const float wholeHertz = std::floor (std::exp (370.0f / 436.0f * std::log (394.0f / 4.0f) + std::log (4.0f / 1025.0f * 24000.0f)));

    struct Case
    {
        juce::Point<int> from, to;
        float lowMid, midHigh;   // parameter values afterwards
        juce::Array<int> gestures;
    };
    const Case cases[] = {
        { { 140, 73 }, { 600, 73 }, 1000.0f, 3000.0f, { lowMidIndex } },     // 7.9 px from the line: to the right end
        { { 140, 80 }, { -50, 80 }, 200.0f, 3000.0f, { lowMidIndex } },      // 7 px below mid-height: to the left end
        { { 139, 73 }, { 600, 73 }, 400.0f, 3000.0f, {} },                   // 8.9 px away: nothing
        { { 140, 65 }, { 600, 65 }, 400.0f, 3000.0f, {} },                   // 8 px above mid-height: nothing
        { { 339, 73 }, { 0, 73 }, 400.0f, 2000.0f, { midHighIndex } },       // mid/high to the left end: its own limit
        { { 339, 73 }, { 446, 73 }, 400.0f, 7000.0f, { midHighIndex } },     // the view stops at 8000 Hz, the parameter at 7000
        { { 339, 73 }, { 380, 73 }, 400.0f, wholeHertz, { midHighIndex } },  // whole hertz
    };
    for (const auto& c : cases)
    {
        Fixture f;
        auto& v = *f.view;
        testing_support::setParameter (*f.processor, "spectral_mode", 1.0f);
        v.updateGainCurve();
        v.createComponentSnapshot (v.getLocalBounds());   // a paint places the crossover lines
        Gestures gestures;
        f.processor->addListener (&gestures);

        v.mouseDown (mouseEvent (v, c.from, c.from));
        v.mouseDrag (mouseEvent (v, c.from, c.to));
        EXPECT_EQ (v.isDraggingLowMid() || v.isDraggingMidHigh(), ! c.gestures.isEmpty());
        EXPECT_EQ (gestures.ended.size(), 0);
        v.mouseUp (mouseEvent (v, c.from, c.to));
        EXPECT_FALSE (v.isDraggingLowMid() || v.isDraggingMidHigh());

        const auto where = juce::String (c.from.x) + "," + juce::String (c.from.y) + " -> " + juce::String (c.to.x);
        const float lowMid = f.processor->parameters.getRawParameterValue ("low_mid_freq")->load();
        const float midHigh = f.processor->parameters.getRawParameterValue ("mid_high_freq")->load();
        EXPECT_EQ (lowMid, c.lowMid) << where;
        EXPECT_NEAR (midHigh, c.midHigh, 1.0f) << where;
        EXPECT_EQ (midHigh, std::floor (midHigh)) << where;
        EXPECT_EQ (gestures.began, c.gestures) << where;
        EXPECT_EQ (gestures.ended, c.gestures) << where;
        f.processor->removeListener (&gestures);
    }
}

// The tip stays within 8 px of the line as last painted and shows the unrounded frequency of
// its own position; a drag holding nothing shows no tip.
TEST (GainVisualizer, TheDragTipShowsTheFrequencyByTheLine)
{
    Fixture f;
    auto& v = *f.view;
    testing_support::setParameter (*f.processor, "spectral_mode", 1.0f);
    v.setFrameBuffer (f.processor->getEngine (0).gainFrames);
    v.updateGainCurve();
    v.createComponentSnapshot (v.getLocalBounds());

    v.mouseDown (mouseEvent (v, { 148, 73 }, { 148, 73 }));
    EXPECT_EQ (v.getDragTipFrequency(), -1.0f);
    v.mouseDrag (mouseEvent (v, { 148, 73 }, { 300, 73 }));
    // Clamped to 147.9 + 8 px: 145.9 px into the 436-px plot.
    const float expected = std::exp (145.9f / 436.0f * std::log (394.0f / 4.0f) + std::log (4.0f / 1025.0f * 24000.0f));
    EXPECT_NEAR (v.getDragTipFrequency(), expected, 0.5f);
    EXPECT_EQ (v.getTooltipWindow().getTipShowing(), GainVisualizerComponent::formatFrequency (v.getDragTipFrequency()));
    EXPECT_EQ (v.getTooltipWindow().getTipShowing(), "435Hz");

    v.mouseUp (mouseEvent (v, { 148, 73 }, { 300, 73 }));
    EXPECT_TRUE (v.getTooltipWindow().getTipShowing().isEmpty());
}

// The audio thread publishes with try-locks; the view holds the gain buffer's lock only for one
// short copy and never while painting.
TEST (GainVisualizer, HoldsNoLockWhilePaintingAndReleasesItAfterTheCopy)
{
    Fixture f;
    auto& v = *f.view;
    auto& frames = f.processor->getEngine (0).gainFrames;
    v.setFrameBuffer (frames);
    v.updateGainCurve();

    std::atomic<bool> locked { false }, painted { false }, released { false };
    std::thread holder ([&]
    {
        const std::lock_guard<std::mutex> lock (frames.getMutex());
        locked = true;
        // Held until the paint is done (or, should the paint wait for it, for long enough to tell).
        for (int i = 0; i < 500 && ! painted; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        released = true;
    });
    while (! locked)
        std::this_thread::yield();
    v.createComponentSnapshot (v.getLocalBounds());
    const bool paintedWhileHeld = ! released;
    painted = true;
    holder.join();
    EXPECT_TRUE (paintedWhileHeld);

    v.updateGainCurve();
    std::thread prober ([&] { locked = frames.getMutex().try_lock(); if (locked) frames.getMutex().unlock(); });
    prober.join();
    EXPECT_TRUE (locked);
}
