/*
 * Tests the live waveform view, which keeps an input ring and an output ring of min/max entries
 * and draws them as closed envelope paths. The tests cover how buildEnvelopePath walks a ring from
 * a start index, how its automatic zoom reacts to loud or non-finite entries, and how wheel and
 * drag gestures set the zoom. Samples reach the view either through
 * pushInputSample/pushOutputSample or through the engine's sample sinks, which connectSinks
 * installs and the view's destruction empties again. A concurrency test keeps building and
 * painting views while another thread runs processBlock.
 */
#include <gtest/gtest.h>

#include "engine/SampleSink.h"
#include "lookandfeel/Rendering.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"
#include "visualisation/LiveWaveformComponent.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using Entry = WaveformRingBuffer::Entry;
// Ring length used to size the entry arrays and for every modulo below.
constexpr int numEntries = LiveWaveformComponent::numEntries;

// Keeps the vertex of each start or line element in path order and drops close markers, so an
// envelope can be compared point by point.
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}

// A scope that cannot become active is taken to mean no view is installed in the sink.
bool sinkIsEmpty (SampleSink& sink)
{
    const SampleSink::Scope scope (sink, true);
    return ! scope.isActive();
}

// Left-button event on c at position, with the press recorded at downAt and one click; dragged
// tells whether the mouse moved since the press, which the wheel handler checks.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1, dragged);
}
} // namespace

TEST (LiveWaveformComponent, EnvelopeRunsFromTheEntryAfterStartWithTheOutputFourEntriesNewer)
{
    LiveWaveformComponent view;
    EXPECT_EQ (view.latencyOffset, 4);
    // Each trace draws this many entries, the ring length minus the latency offset.
    const int n = numEntries - view.latencyOffset;

    std::vector<Entry> entries (numEntries);
    for (int i = 0; i < numEntries; ++i)
        entries[(size_t) i] = { -(float) i / 1000.0f, (float) i / 1000.0f };

    // Newest 511 with offset 4 puts the start at (511 + 4 + 1) % numEntries, so the walk wraps
    // past the end of the ring.
    for (const int newest : { 0, 300, 511 })
        for (const int offset : { 0, view.latencyOffset })
        {
            SCOPED_TRACE ("newest " + juce::String (newest) + ", offset " + juce::String (offset));
            juce::Path path;
            view.buildEnvelopePath (path, entries.data(), numEntries, newest + offset, n);
            const auto points = pointsOf (path);
            // The path runs out along the maxima and back along the minima, two points per entry.
            ASSERT_EQ ((int) points.size(), 2 * n);
            const auto entryAt = [&] (int j) { return entries[(size_t) ((newest + offset + 1 + j) % numEntries)]; };
            for (int j = 0; j < n; ++j)
            {
                // Point j sits at x = j with the negated max of the j-th entry after the start,
                // and the return leg mirrors it with the negated min.
                ASSERT_EQ (points[(size_t) j], juce::Point<float> ((float) j, -entryAt (j).max));
                ASSERT_EQ (points[(size_t) (2 * n - 1 - j)], juce::Point<float> ((float) j, -entryAt (j).min));
            }
            // The input trace leaves out the newest entries, the output trace ends on the newest.
            const int last = (newest + offset + n) % numEntries;
            // Example with newest 300 and offset 0: last = (300 + numEntries − 4) % numEntries =
            // 296. With offset 4 the walk ends on 300 itself.
            EXPECT_EQ (last, offset == 0 ? (newest + numEntries - 4) % numEntries : newest);
        }
    // Every entry stays within ±(numEntries − 1) / 1000, quiet enough that the automatic zoom
    // stays at 1.
    EXPECT_EQ (view.zoom, 1.0f);
}

TEST (LiveWaveformComponent, OutputDelayedByTheLatencyIsDrawnOverTheInputThatMadeIt)
{
    LiveWaveformComponent view;
    // 508 pixels wide, so that, as noted below, one drawn entry falls on one pixel.
    view.setSize (508, 100);
    constexpr int latency = 3072;
    constexpr int pulseAt = 100000;
    for (int i = 0; i < 200000; ++i)
    {
        // The output pulse starts exactly latency samples after the input pulse and lasts just as
        // long.
        const bool inPulse = i >= pulseAt && i < pulseAt + 3000;
        const bool outPulse = i >= pulseAt + latency && i < pulseAt + latency + 3000;
        view.pushInputSample (inPulse ? 0.5f : 0.0f);
        view.pushOutputSample (outPulse ? 0.25f : 0.0f); // smaller, so the input shows around it
    }
    const auto image = lnf_test::snapshot (view);
    // Mid-grey, bluish pixels are the translucent input trace, and bright cyan pixels are the
    // output trace.
    const auto white = lnf_test::boundsOf (image, [] (juce::Colour c) { return c.getRed() > 40 && c.getRed() < 120 && c.getBlue() > 40; });
    const auto cyan = lnf_test::boundsOf (image, [] (juce::Colour c) { return c.getRed() < 20 && c.getGreen() > 200 && c.getBlue() > 200; });
    ASSERT_FALSE (white.isEmpty());
    ASSERT_FALSE (cyan.isEmpty());
    // One entry is one pixel here: the pulses start within an entry of each other.
    EXPECT_NEAR (cyan.getX(), white.getX(), 1);
    // The ends must match within one pixel, as the starts do.
    EXPECT_NEAR (cyan.getRight(), white.getRight(), 1);
}

TEST (LiveWaveformComponent, AutomaticZoomShrinksLoudTracesButStaysPositiveAndFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Zoom moves one step per build, so builds sets how far it has adapted. For example, ±1.2
    // built once gives 0.99, and a hundred builds settle near 0.83, about 1 / 1.2. Non-finite
    // values are expected to leave zoom at 1.
    const struct Case
    {
        const char* name;
        float value;
        int builds;
        float zoomAfter;
    } cases[] = {
        { "quiet", 0.5f, 1, 1.0f },
        { "full scale once", 1.2f, 1, 0.99f },
        { "full scale until it fits", 1.2f, 100, 0.83f },
        { "very loud", 1.0e30f, 1000, LiveWaveformComponent::minAutoZoom },
        { "infinite", inf, 1000, 1.0f },
        { "not a number", std::nanf (""), 1000, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LiveWaveformComponent view;
        const std::vector<Entry> entries (numEntries, Entry { -c.value, c.value });
        juce::Path path;
        for (int b = 0; b < c.builds; ++b)
        {
            path.clear();
            view.buildEnvelopePath (path, entries.data(), numEntries, 0, 508);
        }
        EXPECT_NEAR (view.zoom, c.zoomAfter, 0.005f);
        EXPECT_GE (view.zoom, LiveWaveformComponent::minAutoZoom);
        const auto bounds = path.getBounds();
        EXPECT_TRUE (std::isfinite (bounds.getY()) && std::isfinite (bounds.getBottom()));
        // Even for 1e30, the drawn path must stay within ±maxDrawnExtent.
        EXPECT_LE (bounds.getBottom(), LiveWaveformComponent::maxDrawnExtent);
        EXPECT_GE (bounds.getY(), -LiveWaveformComponent::maxDrawnExtent);
    }
}

TEST (LiveWaveformComponent, WheelAndDragZoomWithinTheirLimits)
{
    struct Case
    {
        const char* name;
        float zoomBefore;
        float wheelDeltaY; // NaN: a drag instead
        float dragDy;
        bool draggedSinceDown;
        float zoomAfter;
    };
    // A NaN wheel delta selects the drag branch below.
    const float drag = std::nanf ("");
    // A wheel delta of magnitude 0.003 or less is ignored. Past it, zoom scales by 1 − 1.2·delta,
    // for example 1 − 1.2 × 0.0031 = 0.99628. Wheel zoom is held to 0.5…5 and drag zoom to 0.5…20.
    // A wheel step raises an automatic zoom of 0.2 to 0.5, and a drag of 100 px upward gives 1.1.
    const Case cases[] = {
        { "wheel at the threshold", 1.0f, 0.003f, 0, false, 1.0f },
        { "wheel at minus the threshold", 1.0f, -0.003f, 0, false, 1.0f },
        { "wheel just past it", 1.0f, 0.0031f, 0, false, 1.0f - 1.2f * 0.0031f },
        { "wheel while dragging", 1.0f, 0.5f, 0, true, 1.0f },
        { "wheel down far", 1.0f, -10.0f, 0, false, 5.0f },
        { "wheel up far", 1.0f, 10.0f, 0, false, 0.5f },
        { "wheel lifts an automatic zoom", 0.2f, 0.01f, 0, false, 0.5f },
        { "drag 100 px up", 1.0f, drag, -100.0f, true, 1.1f },
        { "drag far up", 19.95f, drag, -100.0f, true, 20.0f },
        { "drag far down", 1.0f, drag, 2000.0f, true, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LiveWaveformComponent view;
        view.setSize (400, 100);
        view.zoom = c.zoomBefore;
        const juce::Point<float> down (50.0f, 50.0f);
        // The event sits dragDy pixels below or above the press point, so the drag distance is
        // purely vertical.
        const auto e = mouseEvent (view, down.translated (0.0f, c.dragDy), down, c.draggedSinceDown);
        if (std::isnan (c.wheelDeltaY))
            view.mouseDrag (e);
        else
        {
            juce::MouseWheelDetails wheel {};
            wheel.deltaY = c.wheelDeltaY;
            view.mouseWheelMove (e, wheel);
        }
        EXPECT_NEAR (view.zoom, c.zoomAfter, 1.0e-6f);
    }
}

TEST (LiveWaveformComponent, EngineSinksFillBothRingsThroughTheProcessorAndAreEmptiedWithTheView)
{
    auto processor = testing_support::makeProcessor();
    constexpr double rate = 48000.0;
    processor->prepareToPlay (rate, 512);
    auto& engine = processor->getEngine (0);
    const auto signal = testing_support::speechWithClicks (96000, rate, 7);

    {
        LiveWaveformComponent view;
        view.connectSinks (engine.inputSampleSink, engine.outputSampleSink);
        testing_support::processInBlocks (*processor, { signal }, 512);

        // One entry per 700 samples after the first sample's zero entry.
        const int expectedNewest = (1 + (96000 - 1) / 700) % numEntries;
        std::vector<Entry> input (numEntries), output (numEntries);
        ASSERT_EQ (view.inputRing.snapshot (input.data()), expectedNewest);
        ASSERT_EQ (view.outputRing.snapshot (output.data()), expectedNewest);

        // The input sink sees the high-passed input, scaled by 1.2. Entry 2 + k covers samples 700k … 700k + 699.
        const auto filtered = testing_support::highPassed (signal, rate);
        // For example, k = 10 checks entry 12 against filtered samples 7000…7699.
        for (const int k : { 10, 60, expectedNewest - 2 })
        {
            const auto first = filtered.begin() + 700 * k;
            const auto [lo, hi] = std::minmax_element (first, first + 700);
            EXPECT_NEAR (input[(size_t) (k + 2)].min, 1.2f * *lo, 1.0e-5f) << k;
            EXPECT_NEAR (input[(size_t) (k + 2)].max, 1.2f * *hi, 1.0e-5f) << k;
        }

        // The output starts after the 3072-sample latency: the four entries before it are silent.
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE (output[(size_t) (k + 2)].min == 0.0f && output[(size_t) (k + 2)].max == 0.0f) << k;
        // Past the silent lead-in, the output must carry real signal.
        float loudest = 0.0f;
        for (const auto& e : output)
            loudest = std::max (loudest, e.max);
        EXPECT_GT (loudest, 0.1f);
        EXPECT_FALSE (sinkIsEmpty (engine.inputSampleSink));
        EXPECT_FALSE (sinkIsEmpty (engine.outputSampleSink));
    }

    // Leaving the scope destroyed the view, which must have emptied both sinks.
    EXPECT_TRUE (sinkIsEmpty (engine.inputSampleSink));
    EXPECT_TRUE (sinkIsEmpty (engine.outputSampleSink));
    // Processing must still run with no view installed.
    testing_support::processInBlocks (*processor, { signal }, 512);
}

// Views come and go (the editor opens and closes) and paint while the audio thread feeds the
// sinks: installing and emptying go through the sinks' own hand-over, and the audio thread
// neither waits for a view nor calls into one that is gone. Run under ThreadSanitizer by the
// test command.
TEST (ConcurrentViews, WaveformViewsComeAndGoWhileAudioRuns)
{
    auto processor = testing_support::makeProcessor();
    processor->prepareToPlay (48000.0, 256);
    auto& engine = processor->getEngine (0);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        const auto signal = testing_support::speechWithClicks (256 * 50, 48000.0, 3);
        juce::AudioBuffer<float> buffer (1, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 600; ++block)
        {
            // The 50-block signal is replayed cyclically for 600 blocks.
            buffer.copyFrom (0, 0, signal.data() + 256 * (block % 50), 256);
            processor->processBlock (buffer, midi);
        }
        running = false;
    });

    int views = 0;
    // Keeps making views until the audio thread finishes and at least five views have been made,
    // so the churn overlaps audio even if that thread ends quickly.
    while (running || views < 5)
    {
        LiveWaveformComponent view;
        view.setSize (200, 60);
        view.connectSinks (engine.inputSampleSink, engine.outputSampleSink);
        for (int paint = 0; paint < 3; ++paint)
        {
            const auto image = lnf_test::snapshot (view);
            EXPECT_TRUE (image.isValid());
            std::this_thread::yield();
        }
        ++views;
    }
    audio.join();
    // The last view's destruction must leave both sinks empty.
    EXPECT_TRUE (sinkIsEmpty (engine.inputSampleSink));
    EXPECT_TRUE (sinkIsEmpty (engine.outputSampleSink));
}
