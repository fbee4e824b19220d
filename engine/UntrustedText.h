#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>

/**
    Checks for text that comes from outside (a host's saved state, a server's answer, a model
    file) before any parser of JUCE's sees it. JUCE's readers trust their input: its UTF-8
    decoding reads past the end of malformed sequences and its XML reader recurses once per
    nesting level, expands entities without limit and asserts on names it would not write.
*/
namespace UntrustedText
{
/** Whether the bytes are well-formed UTF-8: no stray continuation bytes, no truncated or
    overlong sequences, no surrogates, nothing above U+10FFFF. */
bool isValidUtf8 (std::string_view bytes) noexcept;

/** What an XML text may hold, set by its use. */
struct XmlLimits
{
    size_t maxBytes;
    int maxDepth;
    int maxElements;
    int maxAttributesPerElement;
};

/** Whether a text stays within the limits and within the plain XML that JUCE reads safely:
    valid UTF-8 without zero bytes; elements and attributes with ASCII names; quoted attribute
    values without '<'; only the five named entities and numeric references to real characters;
    comments, CDATA and processing instructions closed; no document type or other declaration.
    The depth counted is never lower than the depth JUCE's reader would descend to. */
bool isAcceptableXml (std::string_view text, const XmlLimits& limits) noexcept;

/** Parses a text that passes isAcceptableXml; null when it does not, or when it is not XML.
    The text ends at its first zero byte, as for JUCE's readers. */
std::unique_ptr<juce::XmlElement> parseXml (std::string_view bytes, const XmlLimits& limits);

/** Whether a character is a control or format character (Unicode categories Cc and Cf) or a line
    or paragraph separator: unseen, or changing how the text around it is shown (U+202E makes
    "evil\u202Egpj.exe" read as "evilexe.jpg"), so out of place in any name shown to a user. */
bool isControlOrFormat (juce::juce_wchar c) noexcept;

/** Whether a text holds no character that isControlOrFormat(). */
bool hasOnlyVisibleLayout (const juce::String& text) noexcept;
} // namespace UntrustedText
