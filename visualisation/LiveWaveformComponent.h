#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

#include "visualisation/WaveformRingBuffer.h"

class SampleSink;

/**
    The recent history of the analysing engine's input and output as two filled min/max
    envelopes: the input translucent white, the output opaque cyan over it, so what the
    suppressor removed shows as the white fringe. The output trace is shifted by the plug-in
    latency so that both line up in time.

    Samples arrive on the audio thread through the engine's sample sinks (connectSinks), which
    fold them into two lock-free rings; the view reads the rings when it paints. The rings keep
    filling while the view is hidden.
*/
class LiveWaveformComponent : public juce::Component,
                              public juce::Timer
{
public:
    static constexpr int numEntries = 512;
    static constexpr int samplesPerEntry = 700;
    static constexpr int timerPeriodMs = 40;
    /** Samples are scaled by this before they reach the rings. */
    static constexpr double sampleScale = 1.2;
    /** Limits of the mouse zoom: dragging, and the smaller upper limit of the wheel. */
    static constexpr float minMouseZoom = 0.5f, maxDragZoom = 20.0f, maxWheelZoom = 5.0f;
    /** The automatic zoom never goes below this, whatever the signal. */
    static constexpr float minAutoZoom = 0.05f;
    static constexpr float autoZoomStep = 0.01f;
    static constexpr float dragZoomPerPixel = 0.001f;
    static constexpr float wheelZoomFactor = 1.2f;
    /** Wheel movements of at most this size are ignored. */
    static constexpr float wheelThreshold = 0.003f;
    /** Path points are kept within this many half-heights of the centre line. */
    static constexpr float maxDrawnExtent = 4.0f;
    static constexpr juce::uint32 inputColour = 0x4cffffff;
    static constexpr juce::uint32 outputColour = 0xff00ffff;

    LiveWaveformComponent();
    ~LiveWaveformComponent() override;

    /** Audio thread: one sample of the input or output trace. Lock-free, allocation-free,
        never blocks; one calling thread per trace. */
    void pushInputSample (float x) noexcept { pushScaled (inputRing, x); }
    void pushOutputSample (float x) noexcept { pushScaled (outputRing, x); }

    /** Message thread: installs pushInputSample and pushOutputSample into the analysing engine's
        two sample sinks. The sinks must outlive this view, which empties them when it is
        destroyed (or on disconnectSinks), so the audio thread never calls into a dead view. */
    void connectSinks (SampleSink& input, SampleSink& output);
    void disconnectSinks();

    /** Appends the closed envelope of n entries, the first being (start + 1) mod count, to path:
        point j of the upper edge at (j, −max · zoom), the lower edge back along −min · zoom.
        Lowers zoom a step (not below minAutoZoom) when the envelope leaves ±1. */
    void buildEnvelopePath (juce::Path& path, const WaveformRingBuffer::Entry* entries, int count, int start, int n);

    void paint (juce::Graphics&) override;
    void resized() override {}
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void timerCallback() override { repaint(); }

    /** The input and the output trace, there for the view's whole life (members, not entries of a
        container, so no access can find one missing). */
    WaveformRingBuffer inputRing { numEntries, samplesPerEntry };
    WaveformRingBuffer outputRing { numEntries, samplesPerEntry };
    /** Entries by which the output trace is drawn ahead of the input: the plug-in latency in entries. */
    int latencyOffset;
    float zoom = 1.0f;

private:
    static void pushScaled (WaveformRingBuffer& ring, float x) noexcept { ring.pushSample ((float) ((double) x * sampleScale)); }

    std::array<WaveformRingBuffer::Entry, numEntries> inputEntries {}, outputEntries {};
    SampleSink* inputSink = nullptr;
    SampleSink* outputSink = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveWaveformComponent)
};
