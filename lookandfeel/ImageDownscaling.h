#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Returns a copy of source reduced to width × height times the scale of the display under the first desktop
    component: halved while more than twice that size, never below it, then rescaled once to exactly that size.
    A source smaller than the target comes back unscaled; a null or empty source, or a size of zero or less,
    gives a null image. Without any display the scale is 1. */
juce::Image downscaleImageForDisplay (const juce::Image& source, int width, int height);

namespace ImageDownscaling
{
/** The sizes of the successive rescales that take a source of sourceSize to targetSize (physical pixels);
    empty when the source is smaller than the target in either direction, or either size is empty. */
std::vector<juce::Point<int>> plan (juce::Point<int> sourceSize, juce::Point<int> targetSize);

/** The scale of the first display whose total area contains point, else of the one whose centre is nearest
    (the later one on a tie); 1 when there is no display. */
float displayScaleAt (const juce::Array<juce::Displays::Display>& displays, juce::Point<int> point);

/** The display scale that downscaleImageForDisplay works with now: that of the display under the first desktop
    component. */
float currentDisplayScale();
} // namespace ImageDownscaling
