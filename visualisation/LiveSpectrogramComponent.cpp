/*
 * Each timer tick scrolls a fixed image one column left and paints the newest frame of the frame
 * buffer into its rightmost column. Each row's bin comes from a table built once in the
 * constructor, and each colour comes from the magma map; paint then stretches the image over the
 * component. Nothing is drawn until setFrameBuffer supplies a buffer, which also sizes the scratch
 * column to the buffer's bin count.
 */
#include "visualisation/LiveSpectrogramComponent.h"

#include "engine/FrameBuffer.h"
#include "visualisation/OfflineRendering.h"

#include <cmath>

// Row y maps to the bin fraction 1 − (y / height)^0.175: row 0 gives 1, row 128 about 0.114 and
// row 255 about 0.0007, so the lower half of the image covers roughly the lowest ninth of the
// bins.
LiveSpectrogramComponent::LiveSpectrogramComponent (const juce::AudioProcessor& p)
    : rowToBin ((size_t) imageHeight), processor (p)
{
    // logf(0) is −inf, so row 0 comes out as exactly the top of the spectrum.
    for (int y = 0; y < imageHeight; ++y)
        rowToBin[(size_t) y] = 1.0f - std::exp (rowLawExponent * std::log ((float) y / (float) imageHeight));

    setOpaque (true);
    startTimer (timerPeriodMs);
}

LiveSpectrogramComponent::~LiveSpectrogramComponent() = default;

void LiveSpectrogramComponent::setFrameBuffer (FrameBuffer* buffer)
{
    frameBuffer = buffer;
    if (buffer != nullptr)
        columnValues.resize ((size_t) buffer->getNumBins(), FrameBuffer::floorValue);
}

int LiveSpectrogramComponent::binForRow (int row, int numBins) const noexcept
{
    const auto bin = (int) ((float) numBins * rowToBin[(size_t) row]);
    return juce::jlimit (0, numBins - 1, bin);
}

juce::Colour LiveSpectrogramComponent::colourForValue (float v) const noexcept
{
    const auto& map = colourMaps.magma;
    const int n = map.count;
    const auto opaque = [] (float r, float g, float b) { return juce::Colour::fromFloatRGBA (r, g, b, 1.0f); };
    const auto entry = [&] (int i) { const auto& e = map.entries[(size_t) i]; return opaque (e.r, e.g, e.b); };

    if (v >= maxLogMagnitude)
        return entry (n - 1);
    if (! (v > minLogMagnitude)) // also NaN
        return entry (0);

    // The range is split into n steps, not n − 1, so the top step is the last entry unblended.
    const float p = (v - minLogMagnitude) / ((maxLogMagnitude - minLogMagnitude) / (float) n);
    // With an 8-entry map each step is 1: v = −8.5 gives p = 3.5 and an even blend of entries 3
    // and 4, while v = −4.5 gives p = 7.5, both indices clamp to 7 and the last entry comes back
    // unblended.
    const int i0 = std::max (0, (int) std::floor (p));
    const int i1 = std::min (n - 1, (int) std::ceil (p));
    if (i1 <= i0)
        return entry (i0);

    const float t = juce::jlimit ((float) i0, (float) i1, p);
    const auto& a = map.entries[(size_t) i0];
    const auto& b = map.entries[(size_t) i1];
    const auto mix = [&] (float x0, float x1) { return juce::jlimit (0.0f, 1.0f, x0 * (1.0f - (t - (float) i0)) + x1 * (1.0f - ((float) i1 - t))); };
    return opaque (mix (a.r, b.r), mix (a.g, b.g), mix (a.b, b.b));
}

void LiveSpectrogramComponent::updateSpectrogramColumn()
{
    if (frameBuffer == nullptr)
        return;

    const int width = image.getWidth();
    const int height = image.getHeight();
    if (image.isValid() && width > 1 && height >= 1)
        image.moveImageSection (0, 0, 1, 0, width - 1, height);

    // One short lock per bin: the audio thread, which only tries the lock, skips at most one push.
    const int numBins = (int) columnValues.size();
    for (int bin = 0; bin < numBins; ++bin)
        columnValues[(size_t) bin] = frameBuffer->readLogMagnitude (0, bin);

    if (height < 2 || numBins < 1)
        return;
    // Starting at 1 means row 0 is never written, so it shows paint's black fill.
    for (int y = 1; y < height; ++y)
        image.setPixelAt (width - 1, y, colourForValue (columnValues[(size_t) binForRow (y, numBins)]));
}

void LiveSpectrogramComponent::timerCallback()
{
    // Ticks are skipped while the spectrogram is not the chosen view, is hidden, or an Adobe host
    // renders offline.
    if (frameBuffer == nullptr || ! isActive || ! isVisible() || isRenderingOfflineInAdobeHost (processor))
        return;
    updateSpectrogramColumn();
    repaint();
}

void LiveSpectrogramComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight(), false);
}
