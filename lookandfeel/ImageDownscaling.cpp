/*
 * Plans and performs a stepwise downscale of an image to a requested size in physical pixels,
 * using the scale of the display at the first desktop component. plan produces the list of
 * intermediate sizes, and displayScaleAt and currentDisplayScale pick the scale factor.
 * downscaleImageForDisplay multiplies the requested size by that factor and applies each planned
 * rescale to a copy of the source.
 */
#include "lookandfeel/ImageDownscaling.h"

#include <cmath>

namespace ImageDownscaling
{
std::vector<juce::Point<int>> plan (juce::Point<int> sourceSize, juce::Point<int> targetSize)
{
    if (targetSize.x <= 0 || targetSize.y <= 0 || sourceSize.x < targetSize.x || sourceSize.y < targetSize.y)
        return {};

    // Halving keeps each step's resampling close to its best quality; the last step lands on the exact size.
    std::vector<juce::Point<int>> steps;
    auto size = sourceSize;
    while (size.x > 2 * targetSize.x || size.y > 2 * targetSize.y)
    {
        // Each axis halves independently and stops at its target. Example: 1000×300 down to
        // 100×100 gives 500×150, 250×100, 125×100, then the final 100×100.
        size = { juce::jmax (size.x / 2, targetSize.x), juce::jmax (size.y / 2, targetSize.y) };
        steps.push_back (size);
    }
    steps.push_back (targetSize);
    return steps;
}

float displayScaleAt (const juce::Array<juce::Displays::Display>& displays, juce::Point<int> point)
{
    const juce::Displays::Display* nearest = nullptr;
    int nearestDistance = 0;

    for (const auto& display : displays)
    {
        if (display.totalArea.contains (point))
            return (float) display.scale;

        const auto area = display.totalArea;
        const juce::Point<int> centre (area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2);
        const int distance = (int) std::hypot ((double) (centre.x - point.x), (double) (centre.y - point.y));
        // The distance is truncated to int. With <=, a later display at the same distance replaces
        // the earlier one.
        if (nearest == nullptr || distance <= nearestDistance)
        {
            nearest = &display;
            nearestDistance = distance;
        }
    }
    return nearest != nullptr ? (float) nearest->scale : 1.0f;
}

float currentDisplayScale()
{
    auto& desktop = juce::Desktop::getInstance();
    juce::Point<int> reference;
    // With no desktop component, the reference point stays at (0, 0).
    if (auto* first = desktop.getComponent (0))
        reference = first->getScreenPosition();
    return displayScaleAt (desktop.getDisplays().displays, reference);
}
} // namespace ImageDownscaling

juce::Image downscaleImageForDisplay (const juce::Image& source, int width, int height)
{
    if (! source.isValid() || source.getWidth() <= 0 || source.getHeight() <= 0 || width <= 0 || height <= 0)
        return {};

    const float scale = ImageDownscaling::currentDisplayScale();
    // Example: a 200×100 request on a display of scale 1.5 targets 300×150 pixels. The products
    // are truncated, so fractional sizes round down.
    const juce::Point<int> target ((int) ((float) width * scale), (int) ((float) height * scale));

    auto result = source.createCopy();
    for (const auto step : ImageDownscaling::plan ({ source.getWidth(), source.getHeight() }, target))
        result = result.rescaled (step.x, step.y);
    return result;
}
