/*
 * Reads the family and style names out of an in-memory TrueType/OpenType file and, when they match
 * what the caller asks for, turns the bytes into a JUCE typeface. FontBytes wraps the raw buffer
 * with range checks and big-endian reads. readNames walks the table directory to the name table,
 * keeps for each of four name IDs the record from the best-ranked platform, and prefers the
 * typographic names over the legacy ones. load calls readNames first, then on Linux and BSD a
 * trial FreeType open, and only then asks JUCE for the typeface, checking its reported name again.
 */
#include "lookandfeel/EmbeddedFont.h"

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace
{
constexpr size_t sfntHeaderSize = 12;
constexpr size_t tableRecordSize = 16;
constexpr size_t nameHeaderSize = 6;
constexpr size_t nameRecordSize = 12;

constexpr int familyNameId = 1;
constexpr int styleNameId = 2;
constexpr int typographicFamilyNameId = 16;
constexpr int typographicStyleNameId = 17;

constexpr int unicodePlatform = 0;
constexpr int macPlatform = 1;
constexpr int windowsPlatform = 3;

/** Bounds-checked big-endian reads over the font data. */
class FontBytes
{
public:
    FontBytes (const void* data, size_t size) : bytes (static_cast<const juce::uint8*> (data)), length (size) {}

    // The test is count <= length - offset, made only after offset <= length, so offset + count is
    // never formed and cannot overflow.
    bool has (size_t offset, size_t count) const { return offset <= length && count <= length - offset; }
    // No range check is made here: every offset read through u16, u32 or at must first have passed
    // has.
    juce::uint16 u16 (size_t offset) const { return (juce::uint16) ((bytes[offset] << 8) | bytes[offset + 1]); }
    juce::uint32 u32 (size_t offset) const { return ((juce::uint32) u16 (offset) << 16) | u16 (offset + 2); }
    const juce::uint8* at (size_t offset) const { return bytes + offset; }

private:
    const juce::uint8* bytes;
    size_t length;
};

juce::String decodeName (const FontBytes& font, size_t offset, size_t length, int platform)
{
    // Mac Roman: one byte per character. Family and style names are ASCII, which Latin-1 reads
    // the same way; reading byte by byte also never runs past the record.
    if (platform == macPlatform)
    {
        juce::String text;
        for (size_t i = 0; i < length; ++i)
            text += (juce::juce_wchar) font.at (offset)[i];
        return text;
    }

    // Unicode and Windows names are UTF-16, big-endian.
    juce::String text;
    for (size_t i = 0; i + 1 < length; i += 2)
        text += (juce::juce_wchar) font.u16 (offset + i);
    return text;
}

/** Higher is better: Windows English first, then any Windows or Unicode name, then Mac Roman. */
int platformRank (int platform, int language)
{
    // A Windows record in the preferred English language scores 3, a Windows record in any other
    // language 2, a Unicode record 2, Mac Roman 1, and any other platform 0.
    if (platform == windowsPlatform)
        return language == 0x409 ? 3 : 2;
    if (platform == unicodePlatform)
        return 2;
    if (platform == macPlatform)
        return 1;
    return 0;
}

bool freeTypeAccepts (const void* data, size_t size)
{
#if JUCE_LINUX || JUCE_BSD
    // JUCE's FreeType typeface dereferences a face that failed to open, so refuse such data first.
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    // Only face index 0 is tried. The face is closed at once, because only whether it opens
    // matters.
    const bool opened = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0;
    if (opened)
        FT_Done_Face (face);
    FT_Done_FreeType (library);
    return opened;
#else
    juce::ignoreUnused (data, size);
    return true;
#endif
}
} // namespace

std::optional<EmbeddedFont::Names> EmbeddedFont::readNames (const void* data, size_t size)
{
    if (data == nullptr)
        return {};

    const FontBytes font (data, size);
    if (! font.has (0, sfntHeaderSize))
        return {};

    // The first four bytes are the sfnt version tag. Any value other than the three listed ends
    // the read with nothing.
    const auto version = font.u32 (0);
    if (version != 0x00010000 && version != 0x4f54544f /* OTTO */ && version != 0x74727565 /* true */)
        return {};

    const size_t numTables = font.u16 (4);
    // numTables is at most 65535, so numTables × 16 cannot overflow size_t.
    if (! font.has (sfntHeaderSize, numTables * tableRecordSize))
        return {};

    for (size_t t = 0; t < numTables; ++t)
    {
        const auto record = sfntHeaderSize + t * tableRecordSize;
        if (font.u32 (record) != 0x6e616d65 /* name */)
            continue;

        // If the name table lies outside the buffer or is shorter than its header, the whole read
        // fails; no other table is tried.
        const size_t table = font.u32 (record + 8);
        const size_t tableLength = font.u32 (record + 12);
        if (! font.has (table, tableLength) || tableLength < nameHeaderSize)
            return {};

        const size_t count = font.u16 (table + 2);
        // The string storage offset is relative to the table start, and each record's string
        // offset is relative to that storage.
        const size_t strings = table + font.u16 (table + 4);
        if (! font.has (table + nameHeaderSize, count * nameRecordSize))
            return {};

        juce::String names[4];
        int ranks[4] = {};
        for (size_t n = 0; n < count; ++n)
        {
            const auto entry = table + nameHeaderSize + n * nameRecordSize;
            const int platform = font.u16 (entry);
            const int language = font.u16 (entry + 4);
            const int nameId = font.u16 (entry + 6);
            const size_t length = font.u16 (entry + 8);
            const size_t offset = strings + font.u16 (entry + 10);

            const int slot = nameId == familyNameId ? 0 : nameId == styleNameId ? 1
                           : nameId == typographicFamilyNameId ? 2 : nameId == typographicStyleNameId ? 3 : -1;
            const int rank = platformRank (platform, language);
            // A record replaces a slot only when its rank is strictly higher. Among equal ranks
            // the first record read wins, and platforms ranked 0 are never taken because ranks
            // start at 0. Records whose text lies outside the buffer are skipped.
            if (slot < 0 || rank <= ranks[slot] || ! font.has (offset, length))
                continue;

            names[slot] = decodeName (font, offset, length, platform);
            ranks[slot] = rank;
        }

        // Typographic names, where present, are the ones FreeType and the font menus show.
        Names result { names[2].isNotEmpty() ? names[2] : names[0], names[3].isNotEmpty() ? names[3] : names[1] };
        // The function returns from inside the loop, so only the first name table is read. A font
        // with a style but no family name gives nothing.
        if (result.family.isEmpty())
            return {};
        return result;
    }
    return {};
}

juce::Typeface::Ptr EmbeddedFont::load (const void* data, size_t size, const juce::String& family, const juce::String& style)
{
    const auto names = readNames (data, size);
    // Both names must match exactly, case included.
    if (! names.has_value() || names->family != family || names->style != style)
        return nullptr;

    if (! freeTypeAccepts (data, size))
        return nullptr;

    // JUCE gets the whole buffer. The name the resulting typeface reports must still equal family,
    // or the typeface is dropped and null is returned.
    auto typeface = juce::Typeface::createSystemTypefaceFor (data, size);
    if (typeface == nullptr || typeface->getName() != family)
        return nullptr;
    return typeface;
}
