#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
/** Writes an image as <build>/screenshots/<name> (a PNG) for people to look at; returns the file. */
juce::File writeScreenshot (const juce::Image& image, const juce::String& name);
} // namespace testing_support
