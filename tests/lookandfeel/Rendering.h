#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lnf_test
{
/** The component as it paints itself, with its children, on a transparent image. */
juce::Image snapshot (juce::Component& component, float scale = 1.0f);

/** An image of width × height, cleared to transparent, painted by paint. */
juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& paint);

/** Bounding box of the pixels for which matches holds; empty when there are none. */
juce::Rectangle<int> boundsOf (const juce::Image& image, const std::function<bool (juce::Colour)>& matches);

/** How many pixels match. */
int count (const juce::Image& image, const std::function<bool (juce::Colour)>& matches);

/** True when every channel of c is within tolerance of argb. */
bool near (juce::Colour c, juce::uint32 argb, int tolerance = 2);

/** Matches opaque pixels of exactly this colour, ignoring antialiased edges. */
std::function<bool (juce::Colour)> opaque (juce::uint32 argb);

/** Matches pixels that are not fully transparent. */
bool visible (juce::Colour c);

/** Writes an image as <build>/screenshots/name (replacing an older one) for people to look at; returns the file. */
juce::File writePng (const juce::Image& image, const juce::String& name);

/** A picture from the repository's resources/pictures folder. */
std::unique_ptr<juce::Drawable> picture (const char* fileName);
} // namespace lnf_test
