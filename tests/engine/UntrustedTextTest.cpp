/*
 * Tests UntrustedText's strict UTF-8 check, its XML pre-check against fixed limits, and parseXml,
 * which applies that check and stops at the first zero byte. Each table pairs an input with the
 * expected answer, and the case name is printed when a case fails.
 */
#include <gtest/gtest.h>

#include "engine/UntrustedText.h"

#include <string>

namespace
{
// The XML cases probe these numbers: four levels of nesting pass and five fail, a root with
// sixteen children (seventeen elements) fails, five attributes fail, and a 5000-character value
// exceeds 4096.
constexpr UntrustedText::XmlLimits limits { 4096, 4, 16, 4 };

// Concatenates n copies of s; for n of zero or less the loop does not run and the result is empty.
std::string repeated (const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}
} // namespace

TEST (UntrustedText, Utf8IsCheckedStrictly)
{
    const struct
    {
        const char* what;
        std::string bytes;
        bool valid;
    } cases[] = {
        { "empty", "", true },
        { "ASCII", "plain text", true },
        { "two, three and four bytes", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa4", true },
        { "highest code point", "\xf4\x8f\xbf\xbf", true },
        { "lone lead byte of a long form", "<s\xfb", false },
        { "stray continuation byte", "a\x80", false },
        { "overlong slash", "\xc0\xaf", false },
        { "overlong three bytes", "\xe0\x80\xaf", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "truncated at the end", "ok\xe2\x82", false },
        { "continuation replaced by ASCII", "\xe2x\xac", false },
        { "five-byte form", "\xf8\x88\x80\x80\x80", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UntrustedText::isValidUtf8 (c.bytes), c.valid) << c.what;
}

// Quoted attribute values must not count toward depth: a '</a>' or '/>' inside quotes does not end
// an element, so five such openings still exceed the depth of four.
TEST (UntrustedText, XmlIsRefusedWhereJuceWouldMisreadIt)
{
    const struct
    {
        const char* what;
        std::string text;
        bool acceptable;
    } cases[] = {
        { "what JUCE writes", R"(<?xml version="1.0" encoding="UTF-8"?> <Quelora current_model="a &amp; &lt;b&gt; &#9;&#x1F3A4;"><PARAM id="x" value="1.0"/></Quelora>)", true },
        { "text, comments and CDATA", "<Response><!-- < --><url name='a'>https://h/a?x=1&amp;y=2</url><![CDATA[<<]]></Response>", true },
        { "nesting up to the limit", repeated ("<a>", 4) + repeated ("</a>", 4), true },
        { "siblings do not add depth", "<r>" + repeated ("<a/><b></b>", 7) + "</r>", true },
        { "nesting beyond the limit", repeated ("<a>", 5), false },
        { "nesting hidden by a closing tag in quotes", repeated ("<a x=\"</a>\">", 5), false },
        { "nesting hidden by self-closing in quotes", repeated ("<a x='/>'>", 5), false },
        { "more elements than allowed", "<r>" + repeated ("<a/>", 16) + "</r>", false },
        { "more attributes than allowed", R"(<r a="1" b="2" c="3" d="4" e="5"/>)", false },
        { "document type", R"(<!DOCTYPE r [<!ENTITY e "x">]><r>&e;</r>)", false },
        { "entity declaration", R"(<r><!ENTITY e "x"></r>)", false },
        { "unknown entity", "<r>&e;</r>", false },
        { "reference without digits", "<r>&#;</r>", false },
        { "reference to no character", "<r a=\"&#x110000;\"/>", false },
        { "reference to a surrogate", "<r>&#55296;</r>", false },
        { "reference to zero", "<r>&#0;</r>", false },
        { "reference of many digits", "<r>&#00000000065;</r>", false },
        { "'<' in an attribute value", "<r a=\"<\"/>", false },
        { "tag starting with a digit", "<r><1/></r>", false },
        { "attribute starting with a dash", "<r -a=\"1\"/>", false },
        { "space after '<'", "< r/>", false },
        { "attribute without quotes", "<r a=1/>", false },
        { "processing instruction before the root", "<?xml version=\"1.0\"?><?style x?><r/>", true },
        { "processing instruction inside an element", "<r><?x?>text</r>", false },
        { "another encoding", R"(<?xml version="1.0" encoding="latin1"?><r/>)", false },
        { "unterminated comment", "<r><!-- x", false },
        { "unterminated CDATA", "<r><![CDATA[ x", false },
        { "closing tag first", "</r>", false },
        { "zero byte", std::string ("<r>\0</r>", 8), false },
        { "invalid UTF-8", "<s\xfb", false },
        { "longer than allowed", "<r a=\"" + std::string (5000, 'x') + "\"/>", false },
        { "empty", "", false },
    };
    // Processing instructions are accepted only before the root element; one inside an element is
    // refused. An encoding named latin1 is refused, while UTF-8 is accepted.
    for (const auto& c : cases)
        EXPECT_EQ (UntrustedText::isAcceptableXml (c.text, limits), c.acceptable) << c.what;
}

TEST (UntrustedText, ParsingEndsAtTheFirstZeroByteAndGivesNothingForRefusedText)
{
    // The length of 20 keeps the zero byte and the tail in the string. The tail holds an invalid
    // byte, so a successful parse shows that everything after the zero is ignored rather than
    // checked.
    const std::string withTail ("<r a=\"1\"/>\0\xfb garbage", 20);
    auto xml = UntrustedText::parseXml (withTail, limits);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("a"), "1");
    // Invalid UTF-8 and text that is not XML both give a null pointer, never a partial element.
    EXPECT_EQ (UntrustedText::parseXml ("<s\xfb", limits), nullptr);
    EXPECT_EQ (UntrustedText::parseXml ("not xml", limits), nullptr);
}
