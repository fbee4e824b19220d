/*
 * Vets outside text in two stages before JUCE parses it. isValidUtf8 checks the byte encoding,
 * then Scanner walks the text once, left to right, accepting only the XML subset described in the
 * header and counting elements and depth against the XmlLimits it was given. isAcceptableXml runs
 * these in order, cheapest first, and parseXml hands text to juce::parseXML only after it passes.
 * isControlOrFormat and hasOnlyVisibleLayout stand apart, testing decoded characters against a
 * fixed table of code point ranges.
 */
#include "engine/UntrustedText.h"

#include <cstdint>
#include <utility>

namespace UntrustedText
{
namespace
{
    bool inRange (uint8_t byte, uint8_t low, uint8_t high) noexcept { return byte >= low && byte <= high; }

    bool isAsciiLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
    bool isHexDigit (char c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // JUCE asserts on names outside XML's rules; ASCII names are all any of our documents use.
    bool isNameStart (char c) noexcept { return isAsciiLetter (c) || c == '_' || c == ':'; }
    bool isNameBody (char c) noexcept { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

    // Rejects 0, UTF-16 surrogates and anything past U+10FFFF; it is used only to vet numeric
    // references.
    bool isCharacter (uint32_t code) noexcept { return code >= 1 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff); }

    /** A cursor over the text that only ever moves forward and never past its end. */
    class Scanner
    {
    public:
        // Holds only a view and a reference, so the text and the limits must outlive the scanner;
        // isAcceptableXml does this by using it as a temporary.
        Scanner (std::string_view textToScan, const XmlLimits& xmlLimits) : text (textToScan), limits (xmlLimits) {}

        // Text between markup is skipped byte by byte. Each '<' or '&' goes to a checker that
        // either moves pos past what it accepts or returns false. Reaching the end succeeds
        // whatever depth is left open.
        bool scan() noexcept
        {
            while (pos < text.size())
            {
                const char c = text[pos];
                if (c == '<')
                {
                    if (! markup())
                        return false;
                }
                else if (c == '&')
                {
                    if (! reference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }
            return true;
        }

    private:
        // pos never exceeds text.size(), so substr cannot throw; near the end it yields a shorter
        // view that simply fails to match.
        bool startsWith (std::string_view prefix) const noexcept { return text.substr (pos, prefix.size()) == prefix; }

        // On a missing terminator pos stays put and false ends the scan, so an unclosed comment,
        // CDATA section, instruction or tag fails.
        bool skipPast (std::string_view terminator) noexcept
        {
            const auto end = text.find (terminator, pos);
            if (end == std::string_view::npos)
                return false;
            pos = end + terminator.size();
            return true;
        }

        // Past the end this returns '\0'. Because isAcceptableXml rejects zero bytes first, '\0'
        // can only mean the end of the text, and every character test fails on it.
        char at (size_t index) const noexcept { return index < text.size() ? text[index] : '\0'; }

        bool markup() noexcept
        {
            // Longer prefixes are tested first: "<!--" and "<![CDATA[" before the catch-all "<!",
            // and "</" before a plain element.
            if (startsWith ("<!--"))
            {
                pos += 4;
                return skipPast ("-->");
            }
            if (startsWith ("<![CDATA["))
            {
                pos += 9;
                return skipPast ("]]>");
            }
            if (startsWith ("<!"))
                return false;   // document types, entity declarations: none of our texts has them
            if (startsWith ("<?"))
            {
                // Inside an element, JUCE's reader loops for ever on one followed by text.
                if (depth > 0)
                    return false;
                // Example: for <?xml version="1.0"?> start points at 'x', and after skipPast pos
                // is past "?>", so pos - 2 - start is the length of what lies between the markers.
                const auto start = pos + 2;
                pos = start;
                return skipPast ("?>") && declaresNoOtherEncoding (text.substr (start, pos - 2 - start));
            }
            if (startsWith ("</"))
            {
                // A closing tag's name is never read; only the depth count matters, and a closing
                // tag with nothing open fails.
                if (depth == 0)
                    return false;
                --depth;
                pos += 2;
                return skipPast (">");
            }
            return element();
        }

        // JUCE's reader asserts on an XML declaration naming an encoding other than UTF-8.
        static bool declaresNoOtherEncoding (std::string_view instruction) noexcept
        {
            // Only ASCII letters are folded, so the keyword and its value match in any case:
            // "UTF-8" and "utf-8" both pass.
            const auto lower = [] (char c) { return (char) (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
            const auto matchesAt = [&] (size_t i, std::string_view word)
            {
                // i never exceeds the size, so the subtraction cannot wrap; at the end it is zero
                // and every word fails to match.
                if (instruction.size() - i < word.size())
                    return false;
                for (size_t k = 0; k < word.size(); ++k)
                    if (lower (instruction[i + k]) != word[k])
                        return false;
                return true;
            };
            size_t i = 0;
            // The first "encoding" anywhere in the instruction is taken; when there is none, no
            // other encoding is named and the instruction passes.
            while (i < instruction.size() && ! matchesAt (i, "encoding"))
                ++i;
            if (i == instruction.size())
                return true;
            i += 8;
            while (i < instruction.size() && isSpace (instruction[i]))
                ++i;
            if (i == instruction.size() || instruction[i] != '=')
                return false;
            ++i;
            while (i < instruction.size() && isSpace (instruction[i]))
                ++i;
            // The value must be in double quotes; 'utf-8' in single quotes fails.
            return matchesAt (i, "\"utf-8\"");
        }

        bool element() noexcept
        {
            ++pos;
            // Both counts rise before they are compared, so a limit of N admits exactly N elements
            // or N levels.
            if (++elements > limits.maxElements || ++depth > limits.maxDepth)
                return false;
            if (! name())
                return false;

            for (int attributes = 0;;)
            {
                while (isSpace (at (pos)))
                    ++pos;
                // A self-closing tag opens no level, so its depth is given back at once; after a
                // plain '>' the level stays open until a closing tag.
                if (at (pos) == '/' && at (pos + 1) == '>')
                {
                    --depth;
                    pos += 2;
                    return true;
                }
                if (at (pos) == '>')
                {
                    ++pos;
                    return true;
                }
                // A missing '=' or an unquoted value after the attribute name fails the whole
                // element.
                if (++attributes > limits.maxAttributesPerElement || ! name())
                    return false;
                while (isSpace (at (pos)))
                    ++pos;
                if (at (pos) != '=')
                    return false;
                ++pos;
                while (isSpace (at (pos)))
                    ++pos;
                if (! quotedValue())
                    return false;
            }
        }

        bool name() noexcept
        {
            if (! isNameStart (at (pos)))
                return false;
            while (isNameBody (at (pos)))
                ++pos;
            return true;
        }

        bool quotedValue() noexcept
        {
            const char quote = at (pos);
            if (quote != '"' && quote != '\'')
                return false;
            ++pos;
            while (pos < text.size())
            {
                const char c = text[pos];
                if (c == quote)
                {
                    ++pos;
                    return true;
                }
                // A raw '<' inside a value fails, and each '&' gets the same reference check as
                // text. Running off the end without the closing quote fails.
                if (c == '<')
                    return false;
                if (c == '&')
                {
                    if (! reference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }
            return false;
        }

        // JUCE's reader looks an unknown entity up in a document type, and reads numeric
        // references of any length into any value: only what a writer of XML produces passes.
        bool reference() noexcept
        {
            for (const std::string_view named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
            {
                if (startsWith (named))
                {
                    pos += named.size();
                    return true;
                }
            }
            if (at (pos + 1) != '#')
                return false;

            const bool hex = at (pos + 2) == 'x' || at (pos + 2) == 'X';
            size_t i = pos + (hex ? 3 : 2);
            // maxDigits fits U+10FFFF in either form: 7 decimal or 6 hex digits. The loop reads
            // one digit more, so digits > maxDigits catches longer runs, leading zeros included,
            // and even that extra digit keeps code far below 2^32. Example: "&#x41;" gives 0x41
            // and passes; "&#0;" fails isCharacter.
            const size_t maxDigits = hex ? 6 : 7;
            uint32_t code = 0;
            size_t digits = 0;
            for (; digits <= maxDigits && (hex ? isHexDigit (at (i)) : isDigit (at (i))); ++i, ++digits)
            {
                const char d = at (i);
                // Setting bit 0x20 lowercases a hex letter, so 'A' and 'a' both give 10.
                const uint32_t value = isDigit (d) ? (uint32_t) (d - '0') : (uint32_t) ((d | 0x20) - 'a' + 10);
                code = code * (hex ? 16u : 10u) + value;
            }
            if (digits == 0 || digits > maxDigits || at (i) != ';' || ! isCharacter (code))
                return false;
            pos = i + 1;
            return true;
        }

        std::string_view text;
        const XmlLimits& limits;
        size_t pos = 0;
        int depth = 0;
        int elements = 0;
    };
} // namespace

bool isValidUtf8 (std::string_view bytes) noexcept
{
    const auto* b = reinterpret_cast<const uint8_t*> (bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;)
    {
        const uint8_t lead = b[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The ranges of the second byte rule out overlong forms, surrogates and code points above U+10FFFF.
        size_t length = 0;
        uint8_t low = 0x80, high = 0xbf;
        // Example: E0 A0 80 (U+0800) passes, while E0 9F BF is overlong and fails; ED A0 80 would
        // be a surrogate; F4 90 80 80 would lie past U+10FFFF. Leads C0, C1 and F5 to FF, and bare
        // continuation bytes 80 to BF, reach the final else and fail.
        if (inRange (lead, 0xc2, 0xdf))
            length = 2;
        else if (lead == 0xe0)
            length = 3, low = 0xa0;
        else if (lead == 0xed)
            length = 3, high = 0x9f;
        else if (inRange (lead, 0xe1, 0xef))
            length = 3;
        else if (lead == 0xf0)
            length = 4, low = 0x90;
        else if (lead == 0xf4)
            length = 4, high = 0x8f;
        else if (inRange (lead, 0xf1, 0xf3))
            length = 4;
        else
            return false;

        // The remaining length is checked before any continuation byte is read, so a sequence cut
        // off at the end fails instead of reading past the buffer.
        if (n - i < length || ! inRange (b[i + 1], low, high))
            return false;
        for (size_t k = 2; k < length; ++k)
            if (! inRange (b[i + k], 0x80, 0xbf))
                return false;
        i += length;
    }
    return true;
}

bool isAcceptableXml (std::string_view text, const XmlLimits& limits) noexcept
{
    // An empty text fails here, so parseXml also returns null for bytes that begin with a zero
    // byte.
    if (text.empty() || text.size() > limits.maxBytes || text.find ('\0') != std::string_view::npos || ! isValidUtf8 (text))
        return false;
    return Scanner (text, limits).scan();
}

std::unique_ptr<juce::XmlElement> parseXml (std::string_view bytes, const XmlLimits& limits)
{
    // find returns npos when there is no zero byte, and min then keeps the whole view.
    const auto text = bytes.substr (0, std::min (bytes.size(), bytes.find ('\0')));
    if (! isAcceptableXml (text, limits))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
}
bool isControlOrFormat (juce::juce_wchar c) noexcept
{
    // Cc and Cf of Unicode 15, the two separators (Zl, Zp), and the whole tag block, whose unassigned
    // code points are as unseen as its format characters.
    static constexpr std::pair<juce::juce_wchar, juce::juce_wchar> ranges[] = {
        { 0x0, 0x1f },         { 0x7f, 0x9f },         { 0xad, 0xad },         { 0x600, 0x605 },       { 0x61c, 0x61c },
        { 0x6dd, 0x6dd },      { 0x70f, 0x70f },       { 0x890, 0x891 },       { 0x8e2, 0x8e2 },       { 0x180e, 0x180e },
        { 0x200b, 0x200f },    { 0x2028, 0x202e },     { 0x2060, 0x2064 },     { 0x2066, 0x206f },     { 0xfeff, 0xfeff },
        { 0xfff9, 0xfffb },    { 0x110bd, 0x110bd },   { 0x110cd, 0x110cd },   { 0x13430, 0x1343f },   { 0x1bca0, 0x1bca3 },
        { 0x1d173, 0x1d17a },  { 0xe0000, 0xe007f },
    };
    // A linear scan of the ranges; any match marks a character as hidden or layout-changing.
    for (const auto& [first, last] : ranges)
        if (c >= first && c <= last)
            return true;
    return false;
}

bool hasOnlyVisibleLayout (const juce::String& text) noexcept
{
    // Iterates over decoded characters; an empty text passes.
    for (auto c : text)
        if (isControlOrFormat (c))
            return false;
    return true;
}
} // namespace UntrustedText
