/*
 * A timer every 80 ms copies one gain frame from the engine's FrameBuffer, smooths it into
 * gainCurve and repaints. paint draws the grid and labels, then the band overlays, then the curve
 * on top. Both axes map logarithmically, bins and Hz alike, through logs that updateAxisLogs
 * caches from the analysing engine's sample rate. Crossover frequencies are read once per tick,
 * and paint caches their pixel positions for the drag tip. Mouse handling solos bands through
 * shared atomic flags and drags crossovers as host gestures, opened in dragCrossover and closed
 * only by endDrags.
 */
#include "visualisation/GainVisualizerComponent.h"

#include "engine/FrameBuffer.h"
#include "engine/ParameterIds.h"
#include "engine/SpectralGateEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
// ln 10, for turning natural-log gains into decibels: dB = 20 * logGain / ln10.
constexpr double ln10 = 2.302585092994046;
constexpr float frequencySmoothingStart = 0.7f;
constexpr double frequencySmoothingLow = 0.2;
constexpr double frequencySmoothingHigh = 0.7;
constexpr double frequencySmoothingStep = 0.01;
constexpr float curveCornerRadius = 15.0f;
constexpr float curveThickness = 2.0f;
constexpr float lowestPlotFraction = 0.98f;   // the curve never touches the bottom edge
constexpr float dbLabelHeight = 10.0f, frequencyLabelHeight = 9.0f, bandTextHeight = 16.0f;

bool isAdobeHostThatFreezesViews()
{
    // These hosts render offline through the same instance the user is looking at; the views
    // freeze there instead of racing through the render.
    const juce::PluginHostType host;
    return host.isAdobeAudition() || host.isPremiere();
}

// SoloFlags holds references, so this by-value copy still writes the original atomics.
void setFlags (GainVisualizerComponent::SoloFlags flags, bool low, bool mid, bool high)
{
    flags.low = low;
    flags.mid = mid;
    flags.high = high;
}
} // namespace

GainVisualizerComponent::GainVisualizerComponent (juce::AudioProcessorValueTreeState& state,
                                                  SoloFlags soloFlags,
                                                  std::array<SpectralGateEngine*, 3> gateEngines)
    : parameters (state),
      processorSolo (soloFlags),
      engines (gateEngines),
      lowMidParameter (state.getParameter (ParameterIds::lowMidFreq)),
      midHighParameter (state.getParameter (ParameterIds::midHighFreq)),
      lowMidValue (state.getRawParameterValue (ParameterIds::lowMidFreq)),
      midHighValue (state.getRawParameterValue (ParameterIds::midHighFreq)),
      spectralModeValue (state.getRawParameterValue (ParameterIds::spectralMode))
{
    // The parameter IDs must exist in the state; this is checked only in debug builds.
    jassert (lowMidParameter != nullptr && midHighParameter != nullptr && spectralModeValue != nullptr);
    jassert (engines[0] != nullptr && engines[1] != nullptr && engines[2] != nullptr);
    // paint fills every pixel black, so JUCE need not paint anything behind this component.
    setOpaque (true);
    // A paint before the first tick still puts the frequency labels in their places.
    updateAxisLogs();
    startTimer (updateIntervalMs);
}

GainVisualizerComponent::~GainVisualizerComponent()
{
    // A host must not be left with a gesture that never ends.
    endDrags();
}

void GainVisualizerComponent::setFrameBuffer (const FrameBuffer& frames)
{
    gainFrames = &frames;
    // At least shownBins entries, so both vectors can be indexed up to bin 393 even when the
    // buffer holds fewer bins. The curve starts at rangeMin, the top line.
    const auto bins = (size_t) std::max (frames.getNumBins(), shownBins);
    gainCurve.assign (bins, rangeMin);
    frameCopy.assign (bins, FrameBuffer::floorValue);
    updateAxisLogs();
}

float GainVisualizerComponent::topFrequency() const noexcept
{
    // The engine analyses 44.1 and 88.2 kHz material at 44.1 kHz and everything else at 48 kHz.
    const float rate = engines[0]->sampleRate.load();
    return (rate == 44100.0f || rate == 88200.0f) ? 22050.0f : 24000.0f;
}

void GainVisualizerComponent::updateAxisLogs() noexcept
{
    const float top = topFrequency();
    // At 48 kHz, bin 4 maps to 4/1025*24000 = 93.7 Hz and bin 394 to 9225 Hz; their logs bound the
    // frequency axis.
    logMinFrequency = std::log ((float) firstBin / (float) spectrumBins * top);
    logMaxFrequency = std::log ((float) shownBins / (float) spectrumBins * top);
    logFirstBin = (float) std::log ((double) firstBin);
    logNumBins = (float) std::log ((double) shownBins);
}

bool GainVisualizerComponent::spectralMode() const noexcept
{
    // The raw value is treated as a switch: 0.5 and above means on.
    return spectralModeValue->load() >= 0.5f;
}

void GainVisualizerComponent::timerCallback()
{
    if (gainFrames == nullptr || ! isVisible())
        return;
    // The host type is checked once per process, on the first tick.
    static const bool freezesOffline = isAdobeHostThatFreezesViews();
    if (freezesOffline && parameters.processor.isNonRealtime())
        return;
    updateGainCurve();
    repaint();
}

void GainVisualizerComponent::updateGainCurve()
{
    // Refreshed every tick, so a change of the engine's rate moves the axis.
    updateAxisLogs();
    // Cached as whole Hz for paint and the mouse handlers. Until the first tick both stay -1, and
    // the bands are neither drawn nor clickable.
    lowMidFrequency = (int) lowMidValue->load();
    midHighFrequency = (int) midHighValue->load();

    if (gainFrames == nullptr)
        return;

    // One short copy of the frame before the newest, under the buffer's lock. The audio thread
    // only try-locks it, so at worst it skips publishing a frame; it never waits for the view.
    const int available = std::min (shownBins, gainFrames->getNumBins());
    // The frame before the newest is tried first; if that copy fails, the newest.
    const bool copied = gainFrames->copyFrame (1, frameCopy.data(), nullptr, available)
                     || gainFrames->copyFrame (0, frameCopy.data(), nullptr, available);

    for (int b = 0; b < shownBins; ++b)
    {
        // Bins past what the buffer provides, or every bin when no copy succeeded, move towards
        // floorValue.
        const float value = (copied && b < available) ? FrameBuffer::toLogMagnitude (frameCopy[(size_t) b])
                                                      : FrameBuffer::floorValue;
        auto& g = gainCurve[(size_t) b];
        // Time smoothing weights the new value by 0.8: old -13 and new -11 give 0.8*-11 + 0.2*-13
        // = -11.4.
        g = timeSmoothing * value + (1.0f - timeSmoothing) * g;
    }

    // Forward then backward across frequency; the coefficient shrinks towards high bins, so low
    // bins keep more of their own value. The float steps end at 0.19 and 0.71.
    float k = frequencySmoothingStart;
    // The first and last bins are left out of this pass. k carries over, so the backward pass
    // starts near 0.19. That pass begins at shownBins-2, so the last bin is never smoothed across
    // frequency.
    for (int b = 1; b < shownBins - 1; ++b)
    {
        if ((double) k > frequencySmoothingLow)
            k = (float) ((double) k - frequencySmoothingStep);
        gainCurve[(size_t) b] = k * gainCurve[(size_t) b] + (1.0f - k) * gainCurve[(size_t) b - 1];
    }
    for (int b = shownBins - 2; b >= 0; --b)
    {
        if ((double) k < frequencySmoothingHigh)
            k = (float) ((double) k + frequencySmoothingStep);
        gainCurve[(size_t) b] = k * gainCurve[(size_t) b] + (1.0f - k) * gainCurve[(size_t) b + 1];
    }
}

juce::String GainVisualizerComponent::formatFrequency (float frequency)
{
    if (frequency < 1000.0f)
        return juce::String ((int) std::round (frequency)) + "Hz";
    // Rounded to one decimal: 3249 Hz gives round(32.49)/10 = 3.2, shown as 3.2kHz.
    return juce::String ((double) (std::round (frequency / 100.0f) / 10.0f)) + "kHz";
}

//==============================================================================
float GainVisualizerComponent::plotY (float logGain) const noexcept
{
    // Values at or below rangeMin go to the top, and the result stops at 98% of the plot height.
    // Example with height 200: t = 0 gives y 18, and t = 0.98 gives 174*0.98 + 18 = 188.5.
    const float clamped = logGain < rangeMin ? rangeMin : std::min (logGain, rangeMax);
    float t = (clamped - rangeMin) / (rangeMax - rangeMin);
    t = t < 0.0f ? 0.0f : std::min (t, lowestPlotFraction);
    return (float) (getHeight() - 2 * marginY) * t + (float) (topOffset + marginY);
}

float GainVisualizerComponent::binToX (int bin) const noexcept
{
    float fraction = 0.0f;
    // Bin 0 is pinned to the left edge instead of taking log(0). Example: bin 40 gives (ln40 -
    // ln4)/(ln394 - ln4) = 0.50, mid-plot.
    if (bin != 0)
        fraction = (float) ((std::log ((double) bin) - (double) logFirstBin) / ((double) logNumBins - (double) logFirstBin));
    return juce::jlimit (0.0f, 1.0f, fraction) * plotWidth() + (float) marginX;
}

float GainVisualizerComponent::frequencyFraction (int frequency) const noexcept
{
    // 0 Hz is pinned to the left edge instead of taking log(0).
    if (frequency == 0)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (std::log ((float) frequency) - logMinFrequency) / (logMaxFrequency - logMinFrequency));
}

float GainVisualizerComponent::frequencyToX (int frequency) const noexcept
{
    return frequencyFraction (frequency) * plotWidth() + (float) marginX;
}

float GainVisualizerComponent::frequencyAt (float fraction) const noexcept
{
    // Inverse of frequencyFraction: at 48 kHz, fraction 0.5 gives sqrt(93.7*9225), about 930 Hz.
    return std::exp (fraction * (logMaxFrequency - logMinFrequency) + logMinFrequency);
}

std::vector<GainVisualizerComponent::GridLine> GainVisualizerComponent::gridLines() const
{
    const float range = rangeMax - rangeMin;
    // The grid step grows with the drawn span in natural-log units. The default span of 2 (-13 to
    // -11) picks 5 dB, a step of 0.576, giving lines at 0, -5, -10 and -15 dB.
    const double stepDb = range < 1.0f ? 1.0 : range < 2.0f ? 2.0 : range < 4.0f ? 5.0 : 10.0;
    const auto step = (float) (stepDb * ln10 / 20.0);

    std::vector<GridLine> lines;
    // The 0.01 slack lets a line landing on rangeMax survive float accumulation.
    for (float v = rangeMin; (double) v <= (double) rangeMax + 0.01; v += step)
    {
        // Labels count down from 0 dB at rangeMin, which is drawn at the top.
        const auto db = (int) std::round ((double) ((rangeMin - v) * 20.0f) / ln10);
        lines.push_back ({ (int) plotY (v), juce::String (db) + "dB" });
    }
    return lines;
}

std::vector<GainVisualizerComponent::FrequencyLabel> GainVisualizerComponent::frequencyLabels() const
{
    std::vector<FrequencyLabel> labels;
    for (const float f : { 200.0f, 1000.0f, 4000.0f })
    {
        // At 48 kHz, 1000 Hz lands on bin round(42.7) = 43. The x is moved 20 px left so the 40 px
        // label box drawn in paint centres on it.
        const auto bin = (int) std::round (f / topFrequency() * (float) spectrumBins);
        labels.push_back ({ (int) (binToX (bin) - 20.0f), formatFrequency (f) });
    }
    return labels;
}

juce::Path GainVisualizerComponent::curvePath() const
{
    juce::Path path;
    if (gainFrames == nullptr)
        return path;

    // One point per bin at the bottom, ever wider steps above: 63 points instead of 390.
    path.startNewSubPath ((float) marginX, plotY (gainCurve[(size_t) firstBin]));
    for (int i = firstBin, p = i + 1; p < shownBins - 1; p = i + 1)
    {
        path.lineTo (binToX (p), plotY (gainCurve[(size_t) p]));
        // Each point goes at p = i + 1 after a step. Every bin from 5 to 21 is used, and the
        // spacing reaches 17 bins once i passes 150.
        i += i < 20 ? 1 : i < 40 ? 2 : i < 60 ? 3 : i < 100 ? 5 : i < 150 ? 9 : 17;
    }
    // Both ends are pinned to the plot edges; the last point takes bin shownBins-1.
    path.lineTo ((float) (getWidth() - marginX), plotY (gainCurve[(size_t) shownBins - 1]));
    return path;
}

//==============================================================================
void GainVisualizerComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colours::black);

    // Grid and frequency labels are drawn even without a frame buffer.
    g.setColour (juce::Colour (gridColour));
    g.setFont (dbLabelHeight);
    for (const auto& line : gridLines())
    {
        g.drawHorizontalLine (line.y, 0.0f, (float) w);
        // Each label sits just above its line at the left edge.
        g.drawText (line.label, 0, line.y - 12, 30, 15, juce::Justification::centred, true);
    }

    g.setFont (frequencyLabelHeight);
    for (const auto& label : frequencyLabels())
        g.drawText (label.text, label.x, h - 11, 40, 15, juce::Justification::centredTop, true);

    if (gainFrames == nullptr)
        return;

    // Bands are painted before the curve so the curve stays on top.
    if (lowMidFrequency != -1 && midHighFrequency != -1 && spectralMode())
    {
        // updateDragTip keeps the tip beside these cached pixel positions.
        lowMidX = frequencyToX (lowMidFrequency);
        midHighX = frequencyToX (midHighFrequency);
        paintBands (g);
    }

    g.setColour (juce::Colour (curveColour));
    g.strokePath (curvePath().createPathWithRoundedCorners (curveCornerRadius), juce::PathStrokeType (curveThickness));
}

void GainVisualizerComponent::paintBands (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int l = (int) lowMidX, m = (int) midHighX;
    const juce::Rectangle<int> low (0, 0, l, h), mid (l, 0, m - l, h), high (m, 0, w - m, h);

    const bool soloLow = processorSolo.low.load(), soloMid = processorSolo.mid.load(), soloHigh = processorSolo.high.load();
    g.setFont (bandTextHeight);
    if (soloLow || soloMid || soloHigh)
    {
        // If several flags are set, low wins over mid and mid over high.
        const auto band = soloLow ? low : soloMid ? mid : high;
        g.setColour (juce::Colour (soloBandColour));
        g.fillRect (band);
        g.setColour (juce::Colour (curveColour));
        g.drawText ("Solo", band, juce::Justification::centred, true);
    }
    else if (isMouseOver (false) && ! draggingLowMid && ! draggingMidHigh)
    {
        // bandAt takes x relative to the plot's left edge, hence the margin subtracted.
        const auto hovered = bandAt ((float) getMouseXYRelative().x - (float) marginX);
        if (hovered != Band::none)
        {
            const auto band = hovered == Band::low ? low : hovered == Band::mid ? mid : high;
            g.setColour (juce::Colour (hoverBandColour));
            g.fillRect (band);
            g.setColour (juce::Colours::white);
            g.drawText ("Click to Solo", band, juce::Justification::centred, true);
        }
    }

    for (const float x : { lowMidX, midHighX })
    {
        const int xi = (int) x;
        g.setColour (juce::Colour (crossoverColour));
        g.drawVerticalLine (xi, 0.0f, (float) h);
        g.setColour (juce::Colour (handleColour));
        // Handles are drawn last so they sit over any band fill, centred vertically on each
        // crossover line.
        g.fillRect (xi - handleSize / 2, h / 2 - handleSize / 2, handleSize, handleSize);
    }
}

//==============================================================================
GainVisualizerComponent::Band GainVisualizerComponent::bandAt (float plotX) const noexcept
{
    if (lowMidFrequency < 0 || midHighFrequency < 0)
        return Band::none;
    // Clicks right at a crossover belong to its handle, not to a band.
    const float a = frequencyFraction (lowMidFrequency) * plotWidth();
    const float b = frequencyFraction (midHighFrequency) * plotWidth();
    // Example: plot width 400 and lowMid at fraction 0.3 give a = 120. x 109 is low, while 110 to
    // 130 is none.
    if (plotX < a - soloDeadZone)
        return Band::low;
    if (a + soloDeadZone < plotX && plotX < b - soloDeadZone)
        return Band::mid;
    if (plotX > b + soloDeadZone)
        return Band::high;
    return Band::none;
}

void GainVisualizerComponent::soloBand (Band band)
{
    const bool wasSoloed = band == Band::low ? processorSolo.low.load()
                         : band == Band::mid ? processorSolo.mid.load()
                                             : processorSolo.high.load();
    const bool v = ! wasSoloed;
    // A click toggles. On an unsoloed band it solos that band and clears the other two; on a
    // soloed band it clears all three. With mid soloed, a click on low leaves only low, and a
    // click on mid leaves none.
    const bool low = band == Band::low && v, mid = band == Band::mid && v, high = band == Band::high && v;
    setFlags (processorSolo, low, mid, high);
    // Every engine gets the same three flags as the processor.
    for (auto* engine : engines)
        setFlags ({ engine->soloLow, engine->soloMid, engine->soloHigh }, low, mid, high);
}

void GainVisualizerComponent::mouseDown (const juce::MouseEvent& e)
{
    // Solo clicks work only in spectral mode, as do crossover drags.
    if (spectralMode())
    {
        const auto band = bandAt ((float) (e.getMouseDownX() - marginX));
        if (band != Band::none)
            soloBand (band);
    }
    updateDragTip (e);
}

void GainVisualizerComponent::dragCrossover (const juce::MouseEvent& e, bool lowMid)
{
    auto& dragging = lowMid ? draggingLowMid : draggingMidHigh;
    auto* parameter = lowMid ? lowMidParameter : midHighParameter;
    // The gesture opens on the first move of a drag and closes in endDrags, so the host records
    // one change per drag.
    if (! dragging)
    {
        dragging = true;
        parameter->beginChangeGesture();
    }

    const float p = plotWidth();
    // Mouse-down point plus the total drag distance, measured from the plot's left edge.
    const float x = (float) (e.getMouseDownX() - marginX + e.getDistanceFromDragStartX());
    const float t = juce::jlimit (0.0f, 1.0f, x / p);
    // Example: plot width 400 and x 200 give t = 0.5 and, at 48 kHz, 929 Hz; results are capped at
    // maxDragFrequency.
    int f = juce::jlimit (0, maxDragFrequency, (int) frequencyAt (t));
    // Neither crossover may pass the other.
    if (lowMid)
        f = std::min (f, (int) midHighValue->load());
    else
        f = std::max (f, (int) lowMidValue->load());
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) f));
}

void GainVisualizerComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (spectralMode() && lowMidFrequency >= 0 && midHighFrequency >= 0)
    {
        // Only where the button went down decides which handle, if any, a drag holds.
        const float d = (float) (e.getMouseDownX() - marginX);
        // A handle is grabbed only when the button went down within 8 px of the crossover
        // horizontally and of the vertical centre.
        const bool onHandleHeight = std::abs (e.getMouseDownY() - getHeight() / 2) < (int) handleGrab;
        const float a = frequencyFraction (lowMidFrequency) * plotWidth();
        const float b = frequencyFraction (midHighFrequency) * plotWidth();

        // A drag already holding a handle keeps it. If both handles are in reach, low-mid wins
        // because it is tested first.
        if (! draggingMidHigh && (draggingLowMid || (std::abs (d - a) < handleGrab && onHandleHeight)))
            dragCrossover (e, true);
        else if (! draggingLowMid && (draggingMidHigh || (std::abs (d - b) < handleGrab && onHandleHeight)))
            dragCrossover (e, false);
    }
    updateDragTip (e);
}

void GainVisualizerComponent::endDrags()
{
    // Only gestures actually begun are ended; the flags then reset so the next drag opens a new
    // one.
    if (draggingLowMid)
        lowMidParameter->endChangeGesture();
    if (draggingMidHigh)
        midHighParameter->endChangeGesture();
    draggingLowMid = draggingMidHigh = false;
}

void GainVisualizerComponent::mouseUp (const juce::MouseEvent&)
{
    endDrags();
    tooltipWindow.hideTip();
}

void GainVisualizerComponent::mouseExit (const juce::MouseEvent&)
{
    // -1 is the same no-tip value the fields start with.
    dragTipX = dragTipY = dragTipFrequency = -1.0f;
    tooltipWindow.hideTip();
}

void GainVisualizerComponent::updateDragTip (const juce::MouseEvent& e)
{
    if (! draggingLowMid && ! draggingMidHigh)
        return;
    // lowMidX and midHighX already include marginX, as painted.
    const float c = draggingLowMid ? lowMidX : midHighX;

    // The tip follows the mouse but stays by the crossover line as last painted.
    const float x = juce::jlimit (c - tipSpan, c + tipSpan, (float) e.x);
    const float t = (x - (float) marginX) / plotWidth();
    // Outside the plot the tip stays where it was.
    if (t < 0.0f || t > 1.0f)
        return;

    // The tip shows where the mouse is, within what the parameter can take.
    const auto& range = (draggingLowMid ? lowMidParameter : midHighParameter)->getNormalisableRange();
    // The frequency is clamped to the parameter's own range.
    const float f = juce::jlimit (range.start, range.end, frequencyAt (t));
    dragTipX = x;
    dragTipY = (float) e.y;
    dragTipFrequency = f;

    const auto screen = getScreenPosition();
    // The component position is added because the tooltip window is placed in screen coordinates.
    tooltipWindow.displayTip ({ (int) (x + (float) screen.x), (int) ((float) screen.y + dragTipY) }, formatFrequency (f));
}
