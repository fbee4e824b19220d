/*
 * Renders each custom look-and-feel into off-screen images and checks pixel colours, counts and
 * bounding boxes against hand-computed geometry. Small colour classifiers in the anonymous
 * namespace reduce pixels to yes/no tests, and pixelAt maps a floating-point position to a pixel.
 * Some tests call a look's draw method directly on a bare component. Others attach the look to a
 * stock JUCE component, snapshot it, and detach it with setLookAndFeel (nullptr). Table-driven
 * cases labelled with SCOPED_TRACE let one test body cover large and compact, pressed, hovered and
 * disabled variants.
 */
#include <gtest/gtest.h>

#include "Rendering.h"

#include "lookandfeel/MorvaneKnob.h"
#include "lookandfeel/MorvaneKnobCompactLookAndFeel.h"
#include "lookandfeel/MorvaneKnobLookAndFeel.h"
#include "lookandfeel/MorvaneMakeUpSliderLF.h"
#include "lookandfeel/ScaleButtonLF.h"
#include "lookandfeel/SwitchButtonLF.h"

#include <cmath>

namespace
{
// The thresholds are loose so that antialiased and blended ring or track pixels still count: red
// stays low, green and blue stay high, and alpha must be over 150.
bool isCyan (juce::Colour c) { return c.getAlpha() > 150 && c.getRed() < 90 && c.getGreen() > 180 && c.getBlue() > 180; }
bool isWhite (juce::Colour c) { return c.getAlpha() > 150 && c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200; }
// Alpha must be exactly 255, so partly covered edge pixels never count as black.
bool isBlack (juce::Colour c) { return c.getAlpha() == 255 && c.getRed() < 30 && c.getGreen() < 30 && c.getBlue() < 30; }

// Pixel i covers [i, i+1), so subtracting 0.5 before rounding picks the pixel whose centre is
// nearest. For example, x = 30.8 becomes 30.3, which rounds to 30, the pixel that contains 30.8.
juce::Colour pixelAt (const juce::Image& image, float x, float y)
{
    return image.getPixelAt (juce::roundToInt (x - 0.5f), juce::roundToInt (y - 0.5f));
}
} // namespace

TEST (KnobLooks, DiscRingAndPointerFollowAreaAndValue)
{
    struct Case
    {
        bool compact;
        juce::Rectangle<int> area;
        float sliderPos;
        // These are the expected ring radius and centre for the case, in image coordinates,
        // computed by hand for each area and look.
        float radius, cx, cy;
    };
    // The same 60x70 area gives the compact look a bigger, lower ring (radius 27, cy 35) than the
    // large look (25, 33). An odd width centres on a half pixel: 61 / 2 = 30.5. An offset area
    // shifts the centre: 10 + 50 / 2 = 35 and 5 + 50 / 2 = 30.
    const Case cases[] = {
        { false, { 0, 0, 60, 70 }, 0.5f, 25.0f, 30.0f, 33.0f },
        { true, { 0, 0, 60, 70 }, 0.0f, 27.0f, 30.0f, 35.0f },
        { false, { 0, 0, 61, 80 }, 1.0f, 25.0f, 30.5f, 38.0f },
        { true, { 10, 5, 50, 50 }, 0.25f, 22.0f, 35.0f, 30.0f },
    };
    MorvaneKnobLookAndFeel large;
    MorvaneKnobCompactLookAndFeel compact;
    // The slider is passed to drawRotarySlider, and its default rotary parameters supply the start
    // and end angles used below.
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    const auto range = slider.getRotaryParameters();
    // If these defaults change, the angle arithmetic later in the test no longer matches what the
    // look was given, so the test stops here.
    ASSERT_FLOAT_EQ (range.startAngleRadians, juce::MathConstants<float>::pi * 1.2f);
    ASSERT_FLOAT_EQ (range.endAngleRadians, juce::MathConstants<float>::pi * 2.8f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.compact ? "compact " : "large ") + c.area.toString() + " at " + juce::String (c.sliderPos));
        juce::LookAndFeel_V4& look = c.compact ? static_cast<juce::LookAndFeel_V4&> (compact) : large;
        // A 90x90 image keeps every probe inside it; the farthest is 38 + 25 + 3 = 66 below the
        // top, in the third case.
        const auto image = lnf_test::paintImage (90, 90, [&] (juce::Graphics& g)
                                                 { look.drawRotarySlider (g, c.area.getX(), c.area.getY(), c.area.getWidth(), c.area.getHeight(),
                                                                          c.sliderPos, range.startAngleRadians, range.endAngleRadians, slider); });

        // The ring, 2 pixels wide, on the radius; nothing outside it.
        for (const auto& [dx, dy] : { std::pair { 1.0f, 0.0f }, std::pair { -1.0f, 0.0f }, std::pair { 0.0f, 1.0f } })
        {
            // Only the right, left and bottom points of the ring are probed.
            EXPECT_TRUE (isCyan (pixelAt (image, c.cx + dx * c.radius, c.cy + dy * c.radius))) << dx << "," << dy;
            // A point 3 pixels beyond the radius must be fully transparent, which bounds the
            // ring's outer edge.
            EXPECT_EQ (pixelAt (image, c.cx + dx * (c.radius + 3.0f), c.cy + dy * (c.radius + 3.0f)).getAlpha(), 0);
        }

        // Pointer along the value's angle (0 = up, clockwise), black disc on the other side.
        const float angle = range.startAngleRadians + c.sliderPos * (range.endAngleRadians - range.startAngleRadians);
        // Angle 0 points up and increases clockwise, while screen y grows downward, so the unit
        // vector is (sin, -cos). For sliderPos 0.5 the angle is 1.2π + 0.5 × 1.6π = 2π, which
        // gives (0, -1): straight up.
        const float ux = std::sin (angle), uy = -std::cos (angle);
        // At 60% of the radius along the pointer the pixel must be white; the opposite point must
        // be black, showing a filled disc rather than background.
        EXPECT_TRUE (isWhite (pixelAt (image, c.cx + 0.6f * c.radius * ux, c.cy + 0.6f * c.radius * uy)));
        EXPECT_TRUE (isBlack (pixelAt (image, c.cx - 0.6f * c.radius * ux, c.cy - 0.6f * c.radius * uy)));
        // Close to the centre along the pointer the disc is still black, so the white pointer does
        // not start at the centre.
        EXPECT_TRUE (isBlack (pixelAt (image, c.cx + 0.1f * c.radius * ux, c.cy + 0.1f * c.radius * uy)));
    }
}

// The area is 10 pixels wide for the large look and 6 for the compact one, both 20 high. The test
// expects neither look to draw any pixel for these sizes. The angles 1.0 to 5.0 are arbitrary
// here.
TEST (KnobLooks, AreaTooSmallForARadiusDrawsNothing)
{
    MorvaneKnobLookAndFeel large;
    MorvaneKnobCompactLookAndFeel compact;
    juce::Slider slider;
    for (auto* look : { static_cast<juce::LookAndFeel_V4*> (&large), static_cast<juce::LookAndFeel_V4*> (&compact) })
    {
        const auto image = lnf_test::paintImage (20, 20, [&] (juce::Graphics& g)
                                                 { look->drawRotarySlider (g, 0, 0, look == &large ? 10 : 6, 20, 0.5f, 1.0f, 5.0f, slider); });
        EXPECT_EQ (lnf_test::count (image, lnf_test::visible), 0);
    }
}

TEST (KnobLooks, TextButtonFaceShadowAndCaption)
{
    struct Case
    {
        bool compact, down, enabled;
        // face is the expected union of face-coloured and caption pixels; textArea is a box that
        // must contain every caption pixel.
        juce::Rectangle<int> face, textArea;
    };
    // Pressing moves the face 2 pixels right and down. The compact look gives the caption a wider
    // box (6 to 94 against 9 to 91). The face of 96x26 in a 100x30 button leaves 4 pixels for the
    // shadow.
    const Case cases[] = {
        { false, false, true, { 0, 0, 96, 26 }, { 9, 4, 82, 18 } },
        { false, true, true, { 2, 2, 96, 26 }, { 11, 6, 82, 18 } },
        { true, false, true, { 0, 0, 96, 26 }, { 6, 4, 88, 18 } },
        { false, false, false, { 0, 0, 96, 26 }, { 9, 4, 82, 18 } },
    };
    constexpr juce::uint32 faceColour = 0xff2040a0;
    MorvaneKnobLookAndFeel large;
    MorvaneKnobCompactLookAndFeel compact;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.compact ? "compact" : "large") + (c.down ? " down" : "") + (c.enabled ? "" : " disabled"));
        juce::TextButton button ("Reset");
        button.setLookAndFeel (c.compact ? static_cast<juce::LookAndFeel*> (&compact) : &large);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (faceColour));
        // Pure green text against the blue face lets isText separate caption pixels from face and
        // shadow pixels.
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff00ff00));
        button.setSize (100, 30);
        button.setEnabled (c.enabled);
        if (c.down)
            button.setState (juce::Button::buttonDown);
        const auto image = lnf_test::snapshot (button);
        button.setLookAndFeel (nullptr);

        const auto isText = [] (juce::Colour p) { return p.getGreen() > 150 && p.getRed() < 100 && p.getBlue() < 100 && p.getAlpha() > 60; };
        // A tolerance of 0 means only exact face-coloured pixels count, so antialiased edges
        // blended with the shadow are left out.
        const auto isFace = [] (juce::Colour p) { return lnf_test::near (p, faceColour, 0); };
        // The union is taken because caption pixels cover part of the face and would otherwise
        // leave it out of the face's bounds.
        EXPECT_EQ (lnf_test::boundsOf (image, isFace).getUnion (lnf_test::boundsOf (image, isText)), c.face);

        // The shadow shows 4 pixels down and right of the resting face.
        EXPECT_TRUE (lnf_test::near (image.getPixelAt (99, 29), 0x80555555, 2));
        // The shadow's offset leaves the bottom-left and top-right corners transparent.
        EXPECT_EQ (image.getPixelAt (2, 29).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (99, 1).getAlpha(), 0);

        const auto text = lnf_test::boundsOf (image, isText);
        EXPECT_FALSE (text.isEmpty());
        EXPECT_TRUE (c.textArea.contains (text)) << text.toString();

        // This recovers the caption's alpha from the green channel. Green text blended over the
        // face gives g = faceG + a × (1 - faceG). With faceG = 0x40 / 255 ≈ 0.251, a pixel with
        // green 0.6255 gives a = 0.3745 / 0.749 = 0.5, which is 128.
        int textAlpha = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 100; ++x)
                if (isText (image.getPixelAt (x, y)))
                    textAlpha = juce::jmax (textAlpha, juce::roundToInt (255.0f * (image.getPixelAt (x, y).getFloatGreen() - juce::Colour (faceColour).getFloatGreen())
                                                                          / (1.0f - juce::Colour (faceColour).getFloatGreen())));
        // An enabled caption must be drawn at almost full alpha, while a disabled one is expected
        // at about half.
        if (c.enabled)
            EXPECT_GT (textAlpha, 240);
        else
            EXPECT_NEAR (textAlpha, 128, 6);
    }
}

TEST (MakeUpSliderLook, VerticalTrackValueAndThumb)
{
    MorvaneMakeUpSliderLF look;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    // Distinct background and track colours let the plain track and the value track be found
    // separately.
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff303030));
    slider.setColour (juce::Slider::trackColourId, juce::Colour (0xff00ffff));
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setSize (20, 120);
    const auto image = lnf_test::snapshot (slider);
    slider.setLookAndFeel (nullptr);

    // The thumb ring is any fairly opaque grey brighter than 0xc0 whose three channels are equal.
    const auto isLightGrey = [] (juce::Colour c) { return c.getAlpha() > 0x60 && c.getRed() > 0xc0 && c.getRed() == c.getGreen() && c.getGreen() == c.getBlue(); };
    const auto thumb = lnf_test::boundsOf (image, isLightGrey);
    const auto centre = lnf_test::boundsOf (image, lnf_test::opaque (MorvaneMakeUpSliderLF::thumbInnerColour));
    EXPECT_NEAR (thumb.getWidth(), 10, 1);
    EXPECT_NEAR (centre.getWidth(), 7.5f, 1.5f);
    // With width 20 and value 0.5 on a 120-pixel slider, the thumb should be centred near (10,
    // 60).
    EXPECT_NEAR (thumb.toFloat().getCentreX(), 10.0f, 0.6f);
    EXPECT_NEAR (thumb.toFloat().getCentreY(), 60.0f, 2.0f);

    // Value track from the bottom up to the thumb, the plain track above it; both 2.4 pixels wide.
    const auto value = lnf_test::boundsOf (image, [] (juce::Colour c) { return isCyan (c); });
    // The plain track has to be fully opaque in the background colour to be matched.
    const auto track = lnf_test::boundsOf (image, lnf_test::opaque (0xff303030));
    // The value track starts no higher than the thumb's top, and reaches down to at least 108,
    // within 12 pixels of the bottom.
    EXPECT_GE (value.getY(), thumb.getY());
    EXPECT_GE (value.getBottom(), 108);
    // The plain track starts within 12 pixels of the top and ends no lower than the thumb's
    // bottom.
    EXPECT_LE (track.getY(), 12);
    EXPECT_LE (track.getBottom(), thumb.getBottom());
    EXPECT_LE (value.getWidth(), 4);
}

TEST (MakeUpSliderLook, ValueBoxTextIsWhiteInsideATwoPixelInsetOutline)
{
    struct Case
    {
        bool enabled;
        // outlineAlpha is the expected alpha of the outline, full when enabled and about half when
        // disabled.
        int outlineAlpha;
    };
    MorvaneMakeUpSliderLF look;
    for (const auto& c : { Case { true, 255 }, Case { false, 128 } })
    {
        SCOPED_TRACE (juce::String (c.enabled ? "enabled" : "disabled"));
        juce::Label label ({}, "3.0dB");
        // The label's text colour is black, yet white pixels are expected below, so the look does
        // not use this colour for the text.
        label.setColour (juce::Label::textColourId, juce::Colours::black);
        label.setColour (juce::Label::outlineColourId, juce::Colour (0xffff0000));
        label.setJustificationType (juce::Justification::centred);
        label.setSize (35, 12);
        label.setEnabled (c.enabled);
        const auto image = lnf_test::paintImage (35, 12, [&] (juce::Graphics& g) { look.drawLabel (g, label); });

        const auto isOutline = [] (juce::Colour p) { return p.getRed() > 200 && p.getGreen() < 40 && p.getAlpha() > 60; };
        // The outline spans x 2 to 33 over the full 12-pixel height: inset 2 pixels at the left
        // and right but not at the top or bottom.
        EXPECT_EQ (lnf_test::boundsOf (image, isOutline), juce::Rectangle<int> (2, 0, 31, 12));
        // (2, 6) lies on the left outline edge at mid height, where the enabled and disabled
        // alphas are compared.
        EXPECT_NEAR (image.getPixelAt (2, 6).getAlpha(), c.outlineAlpha, 2);
        EXPECT_GT (lnf_test::count (image, lnf_test::opaque (0xffffffff)), 0);
    }
}

TEST (ScaleButtonLook, PlusOrMinusAndHoverSentenceInTheTopStrip)
{
    struct Case
    {
        bool on, hover;
        int height;
        const char* hoverText; // null: the sign is shown
    };
    const Case cases[] = {
        { false, false, 13, nullptr },
        { false, true, 13, ScaleButtonLF::growText },
        { true, false, 13, nullptr },
        { true, true, 13, ScaleButtonLF::shrinkText },
        { false, true, 30, ScaleButtonLF::growText },
    };
    ScaleButtonLF look;
    // These are the two non-hovered renderings, at index 0 for off and 1 for on, compared after
    // the loop.
    juce::Image signImages[2];

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on" : "off") + (c.hover ? " hover " : " ") + juce::String (c.height));
        juce::ToggleButton button;
        button.setLookAndFeel (&look);
        button.setSize (105, c.height);
        button.setToggleState (c.on, juce::dontSendNotification);
        if (c.hover)
            button.setState (juce::Button::buttonOver);
        const auto image = lnf_test::snapshot (button);
        button.setLookAndFeel (nullptr);

        // Without hover, no cyan may appear, the sign must lie within the left 20 pixels, and the
        // top-right corner must stay empty.
        if (c.hoverText == nullptr)
        {
            EXPECT_EQ (lnf_test::count (image, isCyan), 0);
            const auto sign = lnf_test::boundsOf (image, lnf_test::visible);
            EXPECT_LE (sign.getX(), 3);
            EXPECT_LE (sign.getRight(), 20);
            EXPECT_EQ (image.getPixelAt (100, 0).getAlpha(), 0);
            signImages[c.on ? 1 : 0] = image;
            continue;
        }

        // A black strip 13 pixels high across the width, whatever the height, with the sentence in cyan.
        EXPECT_EQ (lnf_test::boundsOf (image, lnf_test::visible), juce::Rectangle<int> (0, 0, 105, 13));
        // The strip's bottom-right pixel is opaque black, so the strip fills the whole 105x13 box.
        EXPECT_EQ (image.getPixelAt (104, 12).getARGB(), 0xff000000);
        // A reference strip is drawn with the same colours, 13-point font and left justification.
        // Cyan pixel counts and bounds are compared instead of exact pixels, which tolerates small
        // rendering differences.
        const auto expected = lnf_test::paintImage (105, c.height, [&] (juce::Graphics& g)
                                                    {
                                                        g.setColour (juce::Colours::black);
                                                        g.fillRect (0, 0, 105, 13);
                                                        g.setColour (juce::Colour (0xff00ffff));
                                                        g.setFont (13.0f);
                                                        g.drawText (c.hoverText, juce::Rectangle<float> (0.0f, 0.0f, 105.0f, 13.0f), juce::Justification::left, true);
                                                    });
        EXPECT_EQ (lnf_test::count (image, isCyan), lnf_test::count (expected, isCyan));
        EXPECT_EQ (lnf_test::boundsOf (image, isCyan), lnf_test::boundsOf (expected, isCyan));
    }

    // "+" and "-" differ.
    EXPECT_NE (lnf_test::count (signImages[0], lnf_test::visible), lnf_test::count (signImages[1], lnf_test::visible));
}

TEST (SwitchButtonLook, CaptionOverAPowerSymbolInItsSquare)
{
    struct Case
    {
        int width, height;
        bool on, hover, enabled;
        juce::Rectangle<float> square; // empty: no picture
        // colour is compared with alpha forced to 255; alpha is the expected peak alpha of the
        // picture.
        juce::uint32 colour;
        int alpha;
    };
    // Hover darkens each colour: cyan goes to 0xff008888 and red to 0xff910000. A disabled switch
    // keeps its colour at about half alpha. The last case is 17 high, leaving one row below the
    // caption, where nothing may be drawn.
    const Case cases[] = {
        { 60, 77, false, false, true, { 2.0f, 17.0f, 60.0f, 60.0f }, 0xff00ffff, 255 },
        { 60, 77, false, true, true, { 2.0f, 17.0f, 60.0f, 60.0f }, 0xff008888, 255 },
        { 60, 77, true, false, true, { 2.0f, 17.0f, 60.0f, 60.0f }, 0xffff0000, 255 },
        { 60, 77, true, true, true, { 2.0f, 17.0f, 60.0f, 60.0f }, 0xff910000, 255 },
        { 61, 66, false, false, true, { 8.5f, 17.0f, 49.0f, 49.0f }, 0xff00ffff, 255 },
        { 60, 77, true, false, false, { 2.0f, 17.0f, 60.0f, 60.0f }, 0xffff0000, 128 },
        { 60, 17, false, false, true, {}, 0, 0 },
    };
    SwitchButtonLF look;
    ASSERT_EQ (look.text, "Bypass");
    // Each of the four pictures must exist and be laid out in a 100x100 box.
    for (auto* d : { look.offDrawable.get(), look.offHighlightedDrawable.get(), look.onDrawable.get(), look.onHighlightedDrawable.get() })
    {
        ASSERT_NE (d, nullptr);
        EXPECT_EQ (d->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f));
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + (c.on ? " on" : " off") + (c.hover ? " hover" : "") + (c.enabled ? "" : " disabled"));
        juce::ToggleButton button;
        button.setLookAndFeel (&look);
        button.setSize (c.width, c.height);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        if (c.hover)
            button.setState (juce::Button::buttonOver);
        // Rows 16 and below hold the picture. jmax (1, ...) keeps the clip at least one row high,
        // so a 17-high button gives a single row.
        const auto image = lnf_test::snapshot (button).getClippedImage ({ 0, 16, c.width, juce::jmax (1, c.height - 16) });
        // The top 16 rows hold the caption.
        const auto caption = lnf_test::snapshot (button).getClippedImage ({ 0, 0, c.width, 16 });
        button.setLookAndFeel (nullptr);

        // The caption stays opaque white even on a disabled switch.
        EXPECT_GT (lnf_test::count (caption, lnf_test::opaque (0xffffffff)), 0);

        if (c.square.isEmpty())
        {
            EXPECT_EQ (lnf_test::count (image, lnf_test::visible), 0);
            continue;
        }

        // Shifting back down by 16 puts the picture's bounds in button coordinates, matching
        // c.square.
        const auto symbol = lnf_test::boundsOf (image, lnf_test::visible).toFloat().translated (0.0f, 16.0f);
        // One pixel of slack on each side allows for antialiased edges.
        EXPECT_TRUE (c.square.expanded (1.0f).contains (symbol)) << symbol.toString();
        EXPECT_GT (symbol.getWidth(), 0.85f * c.square.getWidth());
        EXPECT_GT (symbol.getHeight(), 0.85f * c.square.getHeight());

        const juce::Colour expected (c.colour);
        // The highest alpha anywhere in the picture stands for its drawn opacity: about 255
        // normally and about 128 when disabled.
        int strongest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                strongest = juce::jmax (strongest, (int) image.getPixelAt (x, y).getAlpha());
        EXPECT_NEAR (strongest, c.alpha, 2);
        // Only pixels at that peak alpha are checked; restoring full alpha lets them be compared
        // with the expected colour within 3.
        const auto isExpected = [&] (juce::Colour p) { return p.getAlpha() == strongest && lnf_test::near (p.withAlpha ((juce::uint8) 255), expected.getARGB(), 3); };
        EXPECT_GT (lnf_test::count (image, isExpected), 50);
    }
}

TEST (MorvaneKnobWidget, SwitchesLooksAndDiesSafelyWithEither)
{
    for (int switches : { 0, 1, 2, 5 })
    {
        SCOPED_TRACE (switches);
        auto knob = std::make_unique<MorvaneKnob>();
        // A new knob starts out using its own knobLookAndFeel member.
        EXPECT_EQ (&knob->getLookAndFeel(), &knob->knobLookAndFeel);
        knob->setSize (60, 84);
        const auto large = lnf_test::snapshot (*knob);

        // Even steps select the compact look and odd steps the large one, so after 1 or 5 switches
        // the compact look is active, and after 0 or 2 the large one.
        for (int i = 0; i < switches; ++i)
            knob->setLookAndFeel (i % 2 == 0 ? static_cast<juce::LookAndFeel*> (&knob->compactLookAndFeel) : &knob->knobLookAndFeel);

        // The compact ring is wider: it reaches closer to the edges.
        if (switches % 2 == 1)
        {
            // The snapshot taken before switching serves as the large-look reference.
            const auto compact = lnf_test::snapshot (*knob);
            EXPECT_LT (lnf_test::boundsOf (compact, isCyan).getX(), lnf_test::boundsOf (large, isCyan).getX());
        }
        // The knob is destroyed with whichever of its own looks is then attached, covering both
        // looks across the loop.
        knob.reset();
    }
}
