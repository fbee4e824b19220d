#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

#include "visualisation/PermanentTooltipWindow.h"

class FrameBuffer;
class SpectralGateEngine;

/**
    How strongly the analysing engine attenuates each frequency right now: every 80 ms one frame of
    its gain buffer is read, converted back to log gains, smoothed over time and frequency and drawn
    as a curve from 0 dB downwards over a logarithmic frequency axis (bins 4 to 394).

    In spectral-focus mode the view also shows the three bands: a click solos a band (or ends its
    solo) and the two crossover handles can be dragged, with the frequency shown in a tip.
    Message thread only; the audio thread is never made to wait.
*/
class GainVisualizerComponent : public juce::Component,
                                public juce::Timer
{
public:
    /** One set of band-solo flags: the processor's (which the view paints from) or an engine's. */
    struct SoloFlags
    {
        std::atomic<bool>& low;
        std::atomic<bool>& mid;
        std::atomic<bool>& high;
    };

    /** engines[0] is the analysing engine (its sample rate sets the axis); all three get the solo flags.
        The parameter state, the flags and the engines must outlive the view. */
    GainVisualizerComponent (juce::AudioProcessorValueTreeState& parameters,
                             SoloFlags processorSolo,
                             std::array<SpectralGateEngine*, 3> engines);
    ~GainVisualizerComponent() override;

    /** Connects the gain buffer of the analysing engine; until then only the grid is drawn. */
    void setFrameBuffer (const FrameBuffer& gainFrames);

    /** Log-gain value drawn at the bottom of the plot; written by the knob panel. */
    float rangeMax = -11.0f;

    void timerCallback() override;

    /** Reads the crossovers and the gain frame before the newest, and smooths the curve. */
    void updateGainCurve();

    /** "200Hz", "437Hz", "1kHz", "3.2kHz", "10kHz". */
    static juce::String formatFrequency (float frequency);

    //==============================================================================
    // Geometry shared by painting and the mouse handlers.
    float topFrequency() const noexcept;
    float plotY (float logGain) const noexcept;
    float binToX (int bin) const noexcept;
    float frequencyToX (int frequency) const noexcept;

    struct GridLine
    {
        int y;
        juce::String label;
    };
    std::vector<GridLine> gridLines() const;

    struct FrequencyLabel
    {
        int x;
        juce::String text;
    };
    std::vector<FrequencyLabel> frequencyLabels() const;

    /** The curve through its 63 points, before its corners are rounded; empty without a frame buffer. */
    juce::Path curvePath() const;

    //==============================================================================
    const std::vector<float>& getGainCurve() const noexcept { return gainCurve; }
    int getLowMidFrequency() const noexcept { return lowMidFrequency; }
    int getMidHighFrequency() const noexcept { return midHighFrequency; }
    float getLowMidX() const noexcept { return lowMidX; }
    float getMidHighX() const noexcept { return midHighX; }
    bool isDraggingLowMid() const noexcept { return draggingLowMid; }
    bool isDraggingMidHigh() const noexcept { return draggingMidHigh; }
    float getDragTipFrequency() const noexcept { return dragTipFrequency; }
    PermanentTooltipWindow& getTooltipWindow() noexcept { return tooltipWindow; }

    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    static constexpr int updateIntervalMs = 80;
    static constexpr int firstBin = 4;
    static constexpr int shownBins = 394;
    static constexpr int spectrumBins = 1025;
    static constexpr float rangeMin = -13.0f;
    static constexpr float timeSmoothing = 0.8f;
    static constexpr int marginX = 10;
    static constexpr int topOffset = 5;
    static constexpr int marginY = 13;
    static constexpr float soloDeadZone = 10.0f;
    static constexpr int handleSize = 8;
    static constexpr float handleGrab = 8.0f;
    static constexpr float tipSpan = 8.0f;
    static constexpr int maxDragFrequency = 8000;

    static constexpr juce::uint32 gridColour = 0x66ffffff;
    static constexpr juce::uint32 hoverBandColour = 0x99323232;
    static constexpr juce::uint32 soloBandColour = 0x66323232;
    static constexpr juce::uint32 crossoverColour = 0xffa0a0a0;
    static constexpr juce::uint32 handleColour = 0xffe6e6e6;
    static constexpr juce::uint32 curveColour = 0xff00ffff;

private:
    enum class Band { none, low, mid, high };

    void updateAxisLogs() noexcept;
    bool spectralMode() const noexcept;
    float plotWidth() const noexcept { return (float) (getWidth() - 2 * marginX); }
    float frequencyFraction (int frequency) const noexcept;
    float frequencyAt (float fraction) const noexcept;
    Band bandAt (float plotX) const noexcept;
    void soloBand (Band band);
    void dragCrossover (const juce::MouseEvent&, bool lowMid);
    void endDrags();
    void updateDragTip (const juce::MouseEvent&);
    void paintBands (juce::Graphics&);

    juce::AudioProcessorValueTreeState& parameters;
    SoloFlags processorSolo;
    std::array<SpectralGateEngine*, 3> engines;
    juce::RangedAudioParameter* lowMidParameter;
    juce::RangedAudioParameter* midHighParameter;
    const std::atomic<float>* lowMidValue;
    const std::atomic<float>* midHighValue;
    const std::atomic<float>* spectralModeValue;

    const FrameBuffer* gainFrames = nullptr;
    std::vector<float> gainCurve;
    std::vector<float> frameCopy;   // the frame read, copied out so no lock is held while smoothing

    bool draggingLowMid = false, draggingMidHigh = false;
    float dragTipX = -1.0f, dragTipY = -1.0f, dragTipFrequency = -1.0f;
    int lowMidFrequency = -1, midHighFrequency = -1;
    float lowMidX = -1.0f, midHighX = -1.0f;
    float logMinFrequency = 0.0f, logMaxFrequency = 1.0f;
    float logFirstBin = 0.0f, logNumBins = 1.0f;

    PermanentTooltipWindow tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainVisualizerComponent)
};
