/*
 * Checks MorvaneLookandFeel and TitleComponent by painting them into images and measuring the
 * pixels with the lnf_test helpers, and also checks the shared-instance count and the
 * embedded-font loader. The look and feel is shared through a SharedResourcePointer, and each
 * processor adds one reference to it. EmbeddedFont::readNames and EmbeddedFont::load take raw font
 * bytes from the build folder, and both classes fall back to JUCE's default faces when those bytes
 * are not the expected font. The drawing tests give controls distinctive colours or known sizes,
 * then compare bounding boxes, pixel counts and peak alphas with positions derived from the
 * control's height.
 */
#include <gtest/gtest.h>

#include "Rendering.h"

#include "plugin/LunaroAudioProcessor.h"
#include "lookandfeel/EmbeddedFont.h"
#include "lookandfeel/MorvaneLookandFeel.h"
#include "lookandfeel/TitleComponent.h"
#include "support/TestSignals.h"

#include <cmath>

namespace
{
// Reads a font from the build tree's resources folder. A missing file leaves the block empty,
// which callers catch with their size check.
juce::MemoryBlock builtFont (const char* name)
{
    juce::MemoryBlock data;
    juce::File (QUELORA_BINARY_DIR).getChildFile ("resources").getChildFile (name).loadFileAsData (data);
    return data;
}

// Writes a 16-bit value big-endian, the byte order sfnt data uses. Only the low 16 bits of value
// are kept.
void putU16 (juce::MemoryOutputStream& out, int value)
{
    out.writeByte ((char) ((value >> 8) & 0xff));
    out.writeByte ((char) (value & 0xff));
}

void putU32 (juce::MemoryOutputStream& out, juce::uint32 value)
{
    // The high half goes first, so a 32-bit value also comes out big-endian.
    putU16 (out, (int) (value >> 16));
    putU16 (out, (int) (value & 0xffff));
}

/** An sfnt whose only table is a name table calling it Roboto Regular: the names pass, no glyph tables exist. */
juce::MemoryBlock namesWithoutGlyphs()
{
    const juce::String family ("Roboto"), style ("Regular");
    juce::MemoryOutputStream name;
    // Name table header: format 0, two records, and a string storage offset of 30, which is the
    // 6-byte header plus two 12-byte records.
    putU16 (name, 0);
    putU16 (name, 2);
    putU16 (name, 6 + 2 * 12);
    int offset = 0;
    // One record per string, with name ID 1 for the family and 2 for the style. Lengths and
    // offsets count bytes of two-byte units, so "Roboto" takes 12 bytes at offset 0 and "Regular"
    // takes 14 bytes at offset 12.
    for (const auto& [id, text] : { std::pair { 1, family }, std::pair { 2, style } })
    {
        putU16 (name, 3);
        putU16 (name, 1);
        putU16 (name, 0x409);
        putU16 (name, id);
        putU16 (name, text.length() * 2);
        putU16 (name, offset);
        offset += text.length() * 2;
    }
    // The strings follow in record order, one big-endian 16-bit unit per character, which matches
    // the offsets written above.
    for (const auto& text : { family, style })
        for (auto c : text)
            putU16 (name, (int) c);

    juce::MemoryOutputStream font;
    // sfnt header for a single table: version 1.0 and a table count of 1. Search range 16, entry
    // selector 0 and range shift 0 follow from that count (16 × 1, log2 of 1, 1 × 16 − 16).
    putU32 (font, 0x00010000);
    putU16 (font, 1);
    putU16 (font, 16);
    putU16 (font, 0);
    putU16 (font, 0);
    // The one table record: the name table's tag, a checksum left at 0, offset 28 (just past the
    // 12-byte header and this 16-byte record), then the table's length.
    putU32 (font, 0x6e616d65);
    putU32 (font, 0);
    putU32 (font, 12 + 16);
    putU32 (font, (juce::uint32) name.getDataSize());
    font.write (name.getData(), name.getDataSize());
    return font.getMemoryBlock();
}

// Counts the holders of the shared look and feel by briefly holding one more reference. The result
// includes the probe itself, so it is one more than the other holders. When seen is given, it
// receives the shared instance's address so callers can check identity.
int countWithProbe (MorvaneLookandFeel** seen = nullptr)
{
    juce::SharedResourcePointer<MorvaneLookandFeel> probe;
    if (seen != nullptr)
        *seen = &probe.get();
    return probe.getReferenceCount();
}
} // namespace

TEST (SharedLookAndFeel, OneInstanceLivesFromTheFirstProcessorToTheLast)
{
    MorvaneLookandFeel *a = nullptr, *b = nullptr, *c = nullptr;

    auto first = testing_support::makeProcessor();
    // The probe plus one processor gives 2, so each processor holds exactly one reference.
    EXPECT_EQ (countWithProbe (&a), 2);

    auto second = testing_support::makeProcessor();
    EXPECT_EQ (countWithProbe (&b), 3);
    // The same address means the second processor reused the existing instance instead of making
    // its own.
    EXPECT_EQ (a, b);

    first.reset();
    // Releasing the first processor leaves the instance alive, at the same address, for the
    // second.
    EXPECT_EQ (countWithProbe (&c), 2);
    EXPECT_EQ (a, c);

    // With both processors gone the probe is alone again: the last one released the instance.
    second.reset();
    EXPECT_EQ (countWithProbe(), 1);
}

TEST (EmbeddedFonts, LoadFromTheWholeDataAndKeepTheirNames)
{
    struct Case
    {
        const char* file;
        const char* family;
        const char* style;
    };
    // Each font must report its own family and style, both from the name reader and from the
    // loaded typeface.
    for (const auto& c : { Case { "roboto_regular.ttf", "Roboto", "Regular" }, Case { "montserrat_bold.ttf", "Montserrat", "Bold" } })
    {
        SCOPED_TRACE (c.file);
        const auto data = builtFont (c.file);
        // An empty block here means the font was not built into the resources folder.
        ASSERT_GT (data.getSize(), 0u);

        const auto names = EmbeddedFont::readNames (data.getData(), data.getSize());
        ASSERT_TRUE (names.has_value());
        EXPECT_EQ (names->family, c.family);
        EXPECT_EQ (names->style, c.style);

        const auto typeface = EmbeddedFont::load (data.getData(), data.getSize(), c.family, c.style);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);

        // Glyphs from the start and the end of the character map both come out of the data.
        for (juce::juce_wchar ch : { (juce::juce_wchar) 'Q', (juce::juce_wchar) 0x20ac })
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            // The character must map to exactly one glyph, and a non-empty outline shows real
            // glyph data was read for it.
            typeface->getGlyphPositions (juce::String::charToString (ch), glyphs, offsets);
            ASSERT_EQ (glyphs.size(), 1);
            juce::Path glyph;
            EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], glyph));
            // The code point is printed on failure because SCOPED_TRACE only names the file.
            EXPECT_FALSE (glyph.isEmpty()) << (int) ch;
        }
    }
}

TEST (EmbeddedFonts, LookAndFeelAndTitleUseTheirEmbeddedFaces)
{
    MorvaneLookandFeel lf;
    ASSERT_NE (lf.getEmbeddedTypeface(), nullptr);
    // For a plain 14-point font the look and feel returns the very typeface it embedded; the two
    // are compared by pointer.
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (14.0f)).get(), lf.getEmbeddedTypeface().get());
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (14.0f))->getName(), "Roboto");

    // A default-constructed TitleComponent uses its own embedded face, Montserrat Bold at height
    // 25.
    TitleComponent title;
    EXPECT_EQ (title.getFont().getTypefacePtr()->getName(), "Montserrat");
    EXPECT_EQ (title.getFont().getTypefacePtr()->getStyle(), "Bold");
    EXPECT_FLOAT_EQ (title.getFont().getHeight(), 25.0f);
}

TEST (EmbeddedFonts, DataThatIsNotTheExpectedFontFallsBackToJuceDefaults)
{
    const auto roboto = builtFont ("roboto_regular.ttf");
    const auto montserrat = builtFont ("montserrat_bold.ttf");
    juce::MemoryBlock garbage (4096);
    // The fixed seed gives the same random bytes on every run.
    juce::Random random (7);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());
    const auto glyphless = namesWithoutGlyphs();
    // The glyphless font must pass the name check. Its case below then shows that load also needs
    // glyph tables, not just matching names.
    ASSERT_TRUE (EmbeddedFont::readNames (glyphless.getData(), glyphless.getSize()).has_value());

    struct Case
    {
        const char* what;
        const void* lookAndFeelData;
        size_t lookAndFeelSize;
        const void* titleData;
        size_t titleSize;
    };
    // Each case gives both classes the same kind of bad data: zero or truncated lengths of the
    // real fonts, random noise, the two fonts swapped so the names do not match, and a font with
    // names but no glyphs.
    const Case cases[] = {
        { "null", nullptr, 0, nullptr, 0 },
        { "empty", roboto.getData(), 0, montserrat.getData(), 0 },
        { "sfnt header only", roboto.getData(), 12, montserrat.getData(), 12 },
        { "first kilobyte", roboto.getData(), 1024, montserrat.getData(), 1024 },
        { "random bytes", garbage.getData(), garbage.getSize(), garbage.getData(), garbage.getSize() },
        { "the other font", montserrat.getData(), montserrat.getSize(), roboto.getData(), roboto.getSize() },
        { "names without glyph tables", glyphless.getData(), glyphless.getSize(), glyphless.getData(), glyphless.getSize() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MorvaneLookandFeel lf (c.lookAndFeelData, c.lookAndFeelSize);
        // Rejected data leaves no embedded typeface, yet getTypefaceForFont still returns a
        // non-null face that is not Roboto.
        EXPECT_EQ (lf.getEmbeddedTypeface(), nullptr);
        const auto fallback = lf.getTypefaceForFont (juce::Font (14.0f));
        ASSERT_NE (fallback, nullptr);
        EXPECT_NE (fallback->getName(), "Roboto");

        TitleComponent title (c.titleData, c.titleSize);
        // On the fallback face the title keeps bold at height 25, and with text set it must still
        // paint visible pixels.
        EXPECT_TRUE (title.getFont().isBold());
        EXPECT_FLOAT_EQ (title.getFont().getHeight(), 25.0f);
        title.setText ("Quelora", juce::dontSendNotification);
        title.setSize (180, 30);
        EXPECT_GT (lnf_test::count (lnf_test::snapshot (title), lnf_test::visible), 0);
    }
}

TEST (MainLookAndFeel, ToggleButtonPlacesTickBoxDotAndText)
{
    struct Case
    {
        int height;
        bool ticked, enabled;
        float boxY, boxSize;
        int textX;
    };
    // boxY centres the box vertically: (20 − 13.2) / 2 = 3.4, (16 − 13.2) / 2 = 1.4 and (10 −
    // 8.25) / 2 = 0.875. The box stays 13.2 down to height 16 and shrinks at 10. textX follows the
    // box's right edge: 4 + 13.2 = 17.2 gives 23, and 4 + 8.25 = 12.25 gives 18.
    const Case cases[] = {
        { 20, true, true, 3.4f, 13.2f, 23 },
        { 16, true, true, 1.4f, 13.2f, 23 },
        { 10, true, true, 0.875f, 8.25f, 18 },
        { 20, false, true, 3.4f, 13.2f, 23 },
        { 20, true, false, 3.4f, 13.2f, 23 },
    };
    MorvaneLookandFeel lf;
    // The predicates split the image by colour. The ring matches the green set as
    // tickDisabledColourId below, the dot matches strong green plus blue, and the text matches the
    // red set as textColourId. Faint pixels with alpha 40 or below are ignored.
    const auto isRing = [] (juce::Colour c) { return c.getAlpha() > 40 && c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; };
    const auto isDot = [] (juce::Colour c) { return c.getAlpha() > 40 && c.getBlue() > 200 && c.getGreen() > 200 && c.getRed() < 60; };
    const auto isText = [] (juce::Colour c) { return c.getAlpha() > 40 && c.getRed() > 200 && c.getGreen() < 60; };
    // Returns the peak alpha among the matching pixels, which tells full-strength drawing from
    // dimmed drawing.
    const auto maxAlpha = [] (const juce::Image& image, const std::function<bool (juce::Colour)>& matches)
    {
        int best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (matches (image.getPixelAt (x, y)))
                    best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
        return best;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.height) + (c.ticked ? " ticked" : " clear") + (c.enabled ? "" : " disabled"));
        juce::ToggleButton button ("Wave");
        button.setLookAndFeel (&lf);
        // Pure red and pure green keep the text and the ring apart from anything else the look and
        // feel paints.
        button.setColour (juce::ToggleButton::textColourId, juce::Colour (0xffff0000));
        button.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff00ff00));
        button.setSize (120, c.height);
        button.setToggleState (c.ticked, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        const auto image = lnf_test::snapshot (button);
        button.setLookAndFeel (nullptr);

        const auto ring = lnf_test::boundsOf (image, isRing);
        // The ring starts 4 pixels from the left. Its right and bottom edges get 1.5 pixels of
        // slack because a fractional box size leaves antialiased edges.
        EXPECT_NEAR (ring.getX(), 4.0f, 1.0f);
        EXPECT_NEAR (ring.getY(), c.boxY, 1.0f);
        EXPECT_NEAR (ring.getRight(), 4.0f + c.boxSize, 1.5f);
        EXPECT_NEAR (ring.getBottom(), c.boxY + c.boxSize, 1.5f);

        const auto dot = lnf_test::boundsOf (image, isDot);
        // The dot appears only when ticked and sits at the box centre; at height 20 that is 4 +
        // 6.6 = 10.6 across and 3.4 + 6.6 = 10 down.
        EXPECT_EQ (dot.isEmpty(), ! c.ticked);
        if (c.ticked)
        {
            EXPECT_NEAR (dot.toFloat().getCentreX(), 4.0f + c.boxSize * 0.5f, 1.0f);
            EXPECT_NEAR (dot.toFloat().getCentreY(), c.boxY + c.boxSize * 0.5f, 1.0f);
        }

        const auto text = lnf_test::boundsOf (image, isText);
        // The text's first inked pixel may lie anywhere from 1 pixel before to 3 pixels after
        // textX.
        EXPECT_GE (text.getX(), c.textX - 1);
        EXPECT_LE (text.getX(), c.textX + 3);

        // Disabled dims only the text: the box keeps its full strength.
        if (c.enabled)
            EXPECT_GT (maxAlpha (image, isText), 200);
        else
            EXPECT_NEAR (maxAlpha (image, isText), 128, 3);
        // The ring must peak above 200 in the disabled case as well, while disabled text peaks
        // near 128, about half of full alpha.
        EXPECT_GT (maxAlpha (image, isRing), 200);
    }
}

TEST (MainLookAndFeel, ToggleButtonWidthFitsTextAtItsCappedHeight)
{
    struct Case
    {
        int height;
        const char* text;
        float fontHeight;
        int extra;
    };
    // The font height is three quarters of the button height, capped at 15: 16 gives 12, 20 gives
    // 15, and 40 stays at 15. The extra width is 27 at the smaller height and 30 otherwise, and
    // empty text still gets the 30.
    const Case cases[] = {
        { 16, "Expert mode", 12.0f, 27 },
        { 20, "Expert mode", 15.0f, 30 },
        { 40, "Expert mode", 15.0f, 30 },
        { 20, "", 15.0f, 30 },
    };
    MorvaneLookandFeel lf;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.height) + " '" + c.text + "'");
        juce::ToggleButton button (c.text);
        // The position and height must survive the call; only the width may change.
        button.setBounds (7, 9, 300, c.height);
        lf.changeToggleButtonWidthToFitText (button);
        // For example, at height 20 "Expert mode" expects its width at 15 points, rounded up, plus
        // 30.
        const int expected = (int) std::ceil (juce::Font (c.fontHeight).getStringWidthFloat (c.text)) + c.extra;
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (7, 9, expected, c.height));
    }
}

TEST (PopupMenuDrawing, SeparatorLineSitsHalfwayDown)
{
    struct Case
    {
        int height;
        int row; // -1: nothing drawn
    };
    MorvaneLookandFeel lf;
    // row is the line's offset inside the item area, which starts at y = 2. Heights 10, 12 and 20
    // put the line at rows 4, 6 and 10, heights 2 and 1 put it at row 0, and height 0 draws
    // nothing.
    for (const auto& c : { Case { 10, 4 }, Case { 12, 6 }, Case { 20, 10 }, Case { 2, 0 }, Case { 1, 0 }, Case { 0, -1 } })
    {
        SCOPED_TRACE (c.height);
        // The third argument marks the item as a separator, and its text and shortcut are empty.
        const auto image = lnf_test::paintImage (100, 24, [&] (juce::Graphics& g)
                                                 { lf.drawPopupMenuItem (g, { 0, 2, 100, c.height }, true, true, false, false, false, {}, {}, nullptr, nullptr); });
        const auto line = lnf_test::boundsOf (image, lnf_test::visible);
        if (c.row < 0)
        {
            EXPECT_TRUE (line.isEmpty());
            continue;
        }
        // The line is one pixel tall and 90 wide, inset 5 pixels from each side of the 100-pixel
        // item.
        EXPECT_EQ (line, juce::Rectangle<int> (5, 2 + c.row, 90, 1));
        // The middle pixel is white at alpha 0x4c, about 30 % opacity.
        EXPECT_TRUE (lnf_test::near (image.getPixelAt (50, 2 + c.row), 0x4cffffff));
    }
}

TEST (PopupMenuDrawing, HighlightFillsOnlyActiveItemsInsideAOnePixelInset)
{
    struct Case
    {
        bool highlighted, active;
        bool filled;
        int textAlpha;
    };
    MorvaneLookandFeel lf;
    // Only fully opaque nearBlack pixels count as highlight, so the blended edges of the text over
    // the fill are left out.
    const auto isHighlight = lnf_test::opaque (MorvaneLookandFeel::nearBlack);
    // The fill appears only when an item is both highlighted and active. Inactive items draw text
    // at half alpha either way.
    for (const auto& c : { Case { true, true, true, 255 }, Case { true, false, false, 128 }, Case { false, true, false, 255 }, Case { false, false, false, 128 } })
    {
        SCOPED_TRACE (juce::String (c.highlighted ? "highlighted" : "plain") + (c.active ? " active" : " inactive"));
        const auto image = lnf_test::paintImage (100, 20, [&] (juce::Graphics& g)
                                                 { lf.drawPopupMenuItem (g, { 0, 0, 100, 20 }, false, c.active, c.highlighted, false, false, "Item", {}, nullptr, nullptr); });
        // Opaque white text pixels lie inside the fill, so the union of the two colours is the
        // filled area: the 100 × 20 item inset by one pixel on every side.
        if (c.filled)
            EXPECT_EQ (lnf_test::boundsOf (image, isHighlight).getUnion (lnf_test::boundsOf (image, lnf_test::opaque (0xffffffff))),
                       juce::Rectangle<int> (1, 1, 98, 18));
        else
            EXPECT_EQ (lnf_test::count (image, isHighlight), 0);

        // The corner stays transparent in every case, which shows the inset is left unpainted.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        int textAlpha = 0;
        // The peak alpha of reddish pixels separates active text (255) from inactive text (128).
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x)
                if (image.getPixelAt (x, y).getRed() > 100)
                    textAlpha = juce::jmax (textAlpha, (int) image.getPixelAt (x, y).getAlpha());
        EXPECT_NEAR (textAlpha, c.textAlpha, 2);
    }
}

TEST (PopupMenuDrawing, IdealItemSizesUseTheFullFontHeight)
{
    struct Case
    {
        const char* text;
        bool separator;
        int standardHeight;
        float fontHeight;
        int width, height; // width -1: text width at fontHeight plus twice the height
    };
    // Separators come out 50 wide: 10 tall with no standard height and 2 tall with one. For text,
    // the font is 17 high unless a smaller standard height caps it (14 gives 14). The item is as
    // tall as the larger of the font and the standard height, giving 17, 20 and 14.
    const Case cases[] = {
        { "", true, 0, 0.0f, 50, 10 },
        { "", true, 20, 0.0f, 50, 2 },
        { "Studio voice", false, 0, 17.0f, -1, 17 },
        { "Studio voice", false, 20, 17.0f, -1, 20 },
        { "Studio voice", false, 14, 14.0f, -1, 14 },
    };
    MorvaneLookandFeel lf;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " " + juce::String (c.standardHeight));
        int width = 0, height = 0;
        lf.getIdealPopupMenuItemSize (c.text, c.separator, c.standardHeight, width, height);
        const auto font = lf.getPopupMenuFont().withHeight (c.fontHeight);
        // A text item's width is its string width, rounded up, plus twice the item height. At
        // standard height 20 that is the width at 17 points plus 40.
        EXPECT_EQ (width, c.width >= 0 ? c.width : (int) std::ceil (font.getStringWidthFloat (c.text)) + 2 * c.height);
        EXPECT_EQ (height, c.height);
    }
}

TEST (ComboBoxDrawing, ArrowFollowsSelectedTextAndLabelSitsAtTheBottom)
{
    struct Case
    {
        int height;
        bool selected;
        int arrowTop;
    };
    MorvaneLookandFeel lf;
    // The arrow is found as near-white pixels with alpha above 60.
    const auto isArrow = [] (juce::Colour c) { return c.getAlpha() > 60 && c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; };
    // The arrow's top is at 9 in a 20-pixel box and at 6 in a 15-pixel box.
    for (const auto& c : { Case { 20, true, 9 }, Case { 20, false, 9 }, Case { 15, true, 6 } })
    {
        SCOPED_TRACE (juce::String (c.height) + (c.selected ? " selected" : " empty"));
        juce::ComboBox box;
        box.setLookAndFeel (&lf);
        box.addItem ("Studio voice", 1);
        if (c.selected)
            box.setSelectedId (1, juce::dontSendNotification);
        box.setSize (200, c.height);
        const auto image = lnf_test::snapshot (box);

        // With no selection there is no text, so the arrow starts 10 pixels from the left edge.
        const int textWidth = c.selected ? (int) std::ceil (juce::Font (14.0f).getStringWidthFloat ("Studio voice")) : 0;
        const auto arrow = lnf_test::boundsOf (image, isArrow);
        // The arrow spans 8 pixels across, starting 10 pixels past the end of the 14-point text,
        // and is 4 pixels tall.
        EXPECT_NEAR (arrow.getX(), textWidth + 10, 1);
        EXPECT_NEAR (arrow.getRight(), textWidth + 18, 1);
        EXPECT_NEAR (arrow.getY(), c.arrowTop, 1);
        EXPECT_NEAR (arrow.getBottom(), c.arrowTop + 4, 1);

        // The box's first child must be its Label. The label sits at the bottom edge, 14 pixels
        // tall, 1 pixel in from the left and 188 wide inside the 200-pixel box.
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, c.height - 14, 188, 14));
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (MorvaneLookandFeel::cyan));
        box.setLookAndFeel (nullptr);
    }
}
