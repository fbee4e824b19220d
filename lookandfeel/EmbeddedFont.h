#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** Makes typefaces from font files compiled into the program, refusing data that is not the font we expect. */
class EmbeddedFont
{
public:
    /** Family and style as a TrueType/OpenType name table gives them. */
    struct Names
    {
        juce::String family, style;
    };

    /** Reads the family and style from a font file's name table; nothing when the data is not a readable sfnt font. */
    static std::optional<Names> readNames (const void* data, size_t size);

    /** A typeface made from the whole of the data, or null when the data is missing, unreadable or names
        another family or style. Callers keep JUCE's default typeface then. */
    static juce::Typeface::Ptr load (const void* data, size_t size, const juce::String& family, const juce::String& style);
};
