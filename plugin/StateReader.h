#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    Reads a saved state as the host hands it back. The blob may come from any project file or
    preset, so it is checked before JUCE parses it (size, encoding, nesting) and after (the
    shape of the parameter tree), and refused as a whole when anything is off.
*/
namespace StateReader
{
/** A real state is a few kilobytes at most (24 parameters and one model path). */
inline constexpr int maxBlobBytes = 1 << 20;

/** The document in a blob of the framework's binary XML wrapper ("VC2!", length, text, zero)
    whose root is stateType (in any letter case) holding only PARAM elements with an id; null
    for anything else. */
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes, const juce::String& stateType);
} // namespace StateReader
