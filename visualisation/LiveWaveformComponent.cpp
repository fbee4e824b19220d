#include "visualisation/LiveWaveformComponent.h"

#include "engine/SampleSink.h"
#include "engine/SpectralGateEngine.h"

#include <cmath>

namespace
{
constexpr int initialTimerPeriodMs = 60;

int wrap (int index, int count) noexcept
{
    const int r = index % count;
    return r < 0 ? r + count : r;
}
} // namespace

LiveWaveformComponent::LiveWaveformComponent()
    // The sinks carry samples at the frame rate, where the plug-in latency is one frame plus a hop.
    : latencyOffset (juce::roundToInt ((double) SpectralGateEngine::frameLatency / (double) samplesPerEntry))
{
    setOpaque (true);
    startTimer (initialTimerPeriodMs);
}

LiveWaveformComponent::~LiveWaveformComponent()
{
    disconnectSinks();
}

void LiveWaveformComponent::connectSinks (SampleSink& input, SampleSink& output)
{
    disconnectSinks();
    inputSink = &input;
    outputSink = &output;
    input.set ([this] (float x) { pushInputSample (x); });
    output.set ([this] (float x) { pushOutputSample (x); });
}

void LiveWaveformComponent::disconnectSinks()
{
    // SampleSink::clear returns only once no block can still be calling into this view.
    if (inputSink != nullptr)
        inputSink->clear();
    if (outputSink != nullptr)
        outputSink->clear();
    inputSink = outputSink = nullptr;
}

void LiveWaveformComponent::buildEnvelopePath (juce::Path& path, const WaveformRingBuffer::Entry* entries, int count, int start, int n)
{
    path.preallocateSpace (4 * n + 8);
    if (n < 1 || count < 1)
    {
        path.closeSubPath();
        return;
    }

    bool leftTheView = false;
    const auto yFor = [&] (float value)
    {
        float y = -value * zoom;
        if (! std::isfinite (y))
            y = 0.0f;
        leftTheView = leftTheView || std::abs (y) > 1.0f;
        return juce::jlimit (-maxDrawnExtent, maxDrawnExtent, y);
    };

    for (int j = 0; j < n; ++j)
    {
        const auto& e = entries[wrap (start + 1 + j, count)];
        const float x = (float) j;
        if (j == 0)
            path.startNewSubPath (x, yFor (e.max));
        else
            path.lineTo (x, yFor (e.max));
    }
    for (int j = n; j >= 1; --j)
        path.lineTo ((float) (j - 1), yFor (entries[wrap (start + j, count)].min));
    path.closeSubPath();

    // A loud passage shrinks the traces until they fit; the bound keeps the scale positive
    // however loud (or broken) the signal.
    if (leftTheView)
        zoom = std::max (minAutoZoom, (float) ((double) zoom - (double) autoZoomStep));
}

void LiveWaveformComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    const int n = numEntries - latencyOffset;
    if (n < 1 || getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto toView = juce::AffineTransform::scale (w / (float) n, h * 0.5f).translated (0.0f, h * 0.5f);

    const auto fillTrace = [&] (const WaveformRingBuffer& ring, std::array<WaveformRingBuffer::Entry, numEntries>& copy,
                                int offset, juce::uint32 colour)
    {
        const int newest = ring.snapshot (copy.data());
        juce::Path path;
        buildEnvelopePath (path, copy.data(), numEntries, newest + offset, n);
        g.setColour (juce::Colour (colour));
        g.fillPath (path, toView);
    };
    fillTrace (inputRing, inputEntries, 0, inputColour);
    fillTrace (outputRing, outputEntries, latencyOffset, outputColour);
}

void LiveWaveformComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Every drag event applies the whole distance from the drag start again, so holding the
    // mouse away from the start keeps zooming.
    zoom = juce::jlimit (minMouseZoom, maxDragZoom, zoom - dragZoomPerPixel * (float) e.getDistanceFromDragStartY());
}

void LiveWaveformComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mouseWasDraggedSinceMouseDown() || ! (std::abs (wheel.deltaY) > wheelThreshold))
        return;
    zoom = juce::jlimit (minMouseZoom, maxWheelZoom, zoom - wheelZoomFactor * wheel.deltaY);
}
