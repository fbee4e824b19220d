#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "visualisation/ColourMapSet.h"

class FrameBuffer;

/**
    The output of the analysing engine as a spectrogram scrolling right to left: one column per
    45 ms tick, newest at the right; frequency upwards on a power-law scale that gives most rows
    to the low bins; colour from the natural-log magnitude through the magma map.

    Draws into a fixed 180 × 256 image that paint stretches over the component. Row 0 is never
    written and stays transparent.
*/
class LiveSpectrogramComponent : public juce::Component,
                                 public juce::Timer
{
public:
    static constexpr int imageWidth = 180;
    static constexpr int imageHeight = 256;
    static constexpr int timerPeriodMs = 45;
    /** Exponent of the row-to-frequency law: row y shows the fraction 1 − (y / height)^exponent of the bins. */
    static constexpr float rowLawExponent = 0.175f;

    /** The processor is read only to pause while it renders offline in the Adobe hosts. */
    explicit LiveSpectrogramComponent (const juce::AudioProcessor& processor);
    ~LiveSpectrogramComponent() override;

    /** The spectrum buffer to draw from (the analysing engine's); not owned. Message thread. */
    void setFrameBuffer (FrameBuffer* buffer);

    /** Scrolls the image one column left and draws the newest frame into the last column. */
    void updateSpectrogramColumn();

    /** Colour of a natural-log magnitude: magma over [minLogMagnitude, maxLogMagnitude]. */
    juce::Colour colourForValue (float value) const noexcept;

    /** Bin shown on an image row for a frame of numBins bins. */
    int binForRow (int row, int numBins) const noexcept;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    const juce::Image& getImage() const noexcept { return image; }

    /** True while the spectrogram is the view shown; written by the signal view. */
    bool isActive = true;

    const float minLogMagnitude = -12.0f;
    const float maxLogMagnitude = -4.0f;

private:
    juce::Image image { juce::Image::ARGB, imageWidth, imageHeight, true };
    ColourMapSet colourMaps;
    FrameBuffer* frameBuffer = nullptr;
    std::vector<float> rowToBin;
    std::vector<float> columnValues;
    const juce::AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveSpectrogramComponent)
};
