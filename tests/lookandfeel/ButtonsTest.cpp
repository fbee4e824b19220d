/*
 * Renders buttons, a title label and downscaled images offscreen, and checks them pixel by pixel.
 * Each case builds a fresh component, sets its size, toggle state, enablement and button state,
 * then inspects a snapshot through the `lnf_test` helpers. The `ImageDownscaling` cases instead
 * check the pure halving plan and display-scale choice against fixed tables. Tests that set a
 * default look-and-feel restore `nullptr` straight after their snapshots, so later tests render
 * with the default again.
 */
#include <gtest/gtest.h>

#include "Rendering.h"

#include "lookandfeel/CloseButton.h"
#include "lookandfeel/ImageDownscaling.h"
#include "lookandfeel/MorvaneLookandFeel.h"
#include "lookandfeel/TitleComponent.h"
#include "lookandfeel/ToggleDrawableButton.h"
#include "lookandfeel/ToggleTextButton.h"

namespace
{
/** A picture that is one opaque rectangle of the given size and colour. */
std::unique_ptr<juce::Drawable> block (float width, float height, juce::uint32 colour)
{
    // The path covers the whole requested rectangle, so the picture's bounds equal its size and
    // scaling it is easy to predict.
    auto d = std::make_unique<juce::DrawablePath>();
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, width, height);
    d->setPath (p);
    d->setFill (juce::Colour (colour));
    return d;
}

constexpr juce::uint32 offColour = 0xff00ff00;
constexpr juce::uint32 onColour = 0xffff0000;

juce::Button::ButtonState stateFor (bool hover, bool down)
{
    // Pressing takes precedence over hovering, so hover plus down gives `buttonDown`.
    return down ? juce::Button::buttonDown : hover ? juce::Button::buttonOver : juce::Button::buttonNormal;
}
} // namespace

TEST (ToggleTextButton, CaptionColourFollowsStateAndHover)
{
    struct Case
    {
        bool on, hover, down, enabled;
        const char* text;
        juce::uint32 colour; // 0: nothing drawn
    };
    // The colour depends on the toggle state and, for an off button, on hover; pressing an off
    // button gives the same colour as hovering. Disabled rows keep their enabled colours, and
    // empty text draws nothing at all.
    const Case cases[] = {
        { true, false, false, true, "Waveform", 0xffffffff },
        { true, true, false, true, "Waveform", 0xffffffff },
        { false, true, false, true, "Waveform", 0xff00ffff },
        { false, true, true, true, "Waveform", 0xff00ffff },
        { false, false, false, true, "Waveform", 0xffb4b4b4 },
        { true, false, false, false, "Waveform", 0xffffffff },
        { false, false, false, false, "Waveform", 0xffb4b4b4 },
        { false, true, false, true, "", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on" : "off") + (c.hover ? " hover" : "") + (c.down ? " down" : "") + (c.enabled ? "" : " disabled") + " '" + c.text + "'");
        ToggleTextButton button;
        button.lookAndFeel.text = c.text;
        button.setSize (100, 20);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        // A disabled button is given the normal state, so its rows differ from the enabled ones
        // only in enablement.
        button.setState (c.enabled ? stateFor (c.hover, c.down) : juce::Button::buttonNormal);
        const auto image = lnf_test::snapshot (button);

        const auto drawn = lnf_test::boundsOf (image, lnf_test::visible);
        if (c.colour == 0)
        {
            EXPECT_TRUE (drawn.isEmpty());
            continue;
        }
        // Opaque glyph pixels all carry the state's colour, also on a disabled button; the text starts at the left.
        const auto opaquePixels = lnf_test::count (image, [] (juce::Colour p) { return p.getAlpha() == 255; });
        EXPECT_GT (opaquePixels, 10);
        // Equal counts mean that every opaque pixel has exactly the expected colour.
        EXPECT_EQ (lnf_test::count (image, lnf_test::opaque (c.colour)), opaquePixels);
        EXPECT_LE (drawn.getX(), 2);
    }
}

TEST (ToggleTextButton, CaptionHeightAndEllipsis)
{
    ToggleTextButton wide, narrow;
    wide.lookAndFeel.text = narrow.lookAndFeel.text = "Spectrogram";
    wide.setSize (200, 20);
    narrow.setSize (60, 20);

    // The font is 0.9 of the height: capitals of an 18-pixel Roboto stand about 13 pixels tall.
    juce::SharedResourcePointer<MorvaneLookandFeel> shared;
    // The shared look-and-feel is made the default only for these two snapshots. It is reset
    // before the assertions, so a failing expectation cannot leave it installed for other tests.
    juce::LookAndFeel::setDefaultLookAndFeel (&shared.get());
    const auto wideImage = lnf_test::snapshot (wide);
    const auto narrowImage = lnf_test::snapshot (narrow);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    const auto text = lnf_test::boundsOf (wideImage, lnf_test::visible);
    // 0.9 × 20 × 0.93 = 16.74 pixels, give or take 2.5.
    EXPECT_NEAR (text.getHeight(), 0.9f * 20.0f * 0.93f, 2.5f); // cap height plus the descender of "p" and "g"
    // In the 200-pixel button the caption ends before x = 150, so it is drawn at its natural width
    // rather than stretched.
    EXPECT_LT (text.getRight(), 150);
    EXPECT_LE (lnf_test::boundsOf (narrowImage, lnf_test::visible).getRight(), 60);
    // If the narrow caption were just the wide one cut at 60 pixels, the counts would match. A
    // different count shows the text was laid out again to fit the narrow width.
    EXPECT_NE (lnf_test::count (narrowImage, lnf_test::visible), lnf_test::count (wideImage.getClippedImage ({ 0, 0, 60, 20 }), lnf_test::visible));
}

TEST (ToggleDrawableButton, PictureOpacityFollowsHoverPressAndEnablement)
{
    struct Case
    {
        bool on, hover, down, enabled;
        int alpha;
    };
    // Opacity follows pressing, hovering and enablement but not the toggle state: 255 at rest, 230
    // on hover (about 0.9), 204 when pressed (0.8) and 128 when disabled (about 0.5).
    const Case cases[] = {
        { false, false, false, true, 255 },
        { true, false, false, true, 255 },
        { true, true, false, true, 230 },
        { true, true, true, true, 204 },
        { false, true, true, true, 204 },
        { true, false, false, false, 128 },
        { false, false, false, false, 128 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on" : "off") + (c.hover ? " hover" : "") + (c.down ? " down" : "") + (c.enabled ? "" : " disabled"));
        ToggleDrawableButton button;
        button.lookAndFeel.offDrawable = block (40.0f, 40.0f, offColour);
        button.lookAndFeel.onDrawable = block (40.0f, 40.0f, onColour);
        button.setSize (20, 20);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        button.setState (c.enabled ? stateFor (c.hover, c.down) : juce::Button::buttonNormal);
        const auto image = lnf_test::snapshot (button);

        const auto centre = image.getPixelAt (10, 10);
        EXPECT_NEAR (centre.getAlpha(), c.alpha, 2);
        // Setting alpha back to 255 compares colour apart from opacity, and shows that the toggle
        // state picks the on or off picture.
        EXPECT_TRUE (lnf_test::near (centre.withAlpha ((juce::uint8) 255), c.on ? onColour : offColour, 2));
        // The 40×40 picture is scaled down to cover the whole 20×20 box.
        EXPECT_EQ (lnf_test::boundsOf (image, lnf_test::visible), juce::Rectangle<int> (0, 0, 20, 20));
    }
}

TEST (ToggleDrawableButton, PictureKeepsItsProportionsCentredInTheBox)
{
    struct Case
    {
        float pictureWidth, pictureHeight;
        int boxWidth, boxHeight;
        juce::Rectangle<int> drawn;
    };
    // A 200×100 picture in a 30×30 box scales by 0.15 to 30×15 and is centred at y = (30 − 15) / 2
    // = 7.5, which is drawn from 7. A 10×10 picture is scaled up to fill its 30×30 box.
    const Case cases[] = {
        { 200.0f, 100.0f, 30, 30, { 0, 7, 30, 15 } },
        { 100.0f, 200.0f, 30, 30, { 7, 0, 15, 30 } },
        { 192.0f, 192.0f, 24, 23, { 0, 0, 23, 23 } },
        { 10.0f, 10.0f, 30, 30, { 0, 0, 30, 30 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pictureWidth) + "x" + juce::String (c.pictureHeight) + " in " + juce::String (c.boxWidth) + "x" + juce::String (c.boxHeight));
        ToggleDrawableButton button;
        // Unlike the other tests, these pictures go through `setDrawables` rather than the
        // look-and-feel fields.
        button.setDrawables (*block (c.pictureWidth, c.pictureHeight, offColour), *block (c.pictureWidth, c.pictureHeight, onColour));
        button.setSize (c.boxWidth, c.boxHeight);
        const auto image = lnf_test::snapshot (button);
        // Only pixels more than half covered are counted, so anti-aliased edges do not widen the
        // measured bounds.
        EXPECT_EQ (lnf_test::boundsOf (image, [] (juce::Colour p) { return p.getAlpha() > 128; }), c.drawn);
    }
}

TEST (ToggleDrawableButton, MissingOrEmptyPicturesDrawNothing)
{
    struct Case
    {
        const char* what;
        std::function<void (ToggleDrawableButton&)> setUp;
    };
    // Each case leaves no drawable picture: none at all, only the picture for the other toggle
    // state, empty content, zero or sub-pixel size, or a zero-size button.
    const Case cases[] = {
        { "no pictures", [] (ToggleDrawableButton&) {} },
        { "only the on picture, shown off", [] (ToggleDrawableButton& b) { b.lookAndFeel.onDrawable = block (10.0f, 10.0f, onColour); } },
        { "empty composite", [] (ToggleDrawableButton& b) { b.lookAndFeel.offDrawable = std::make_unique<juce::DrawableComposite>(); } },
        { "zero-width path", [] (ToggleDrawableButton& b) { b.lookAndFeel.offDrawable = block (0.0f, 10.0f, offColour); } },
        { "picture under one pixel", [] (ToggleDrawableButton& b) { b.lookAndFeel.offDrawable = block (0.5f, 0.5f, offColour); } },
        { "zero-size box", [] (ToggleDrawableButton& b) { b.lookAndFeel.offDrawable = block (10.0f, 10.0f, offColour); b.setSize (0, 0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ToggleDrawableButton button;
        button.setSize (20, 20);
        c.setUp (button);
        // The component is painted into a fixed 20×20 image, so the check still works when the
        // button itself is 0×0.
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        {
            juce::Graphics g (image);
            button.paintEntireComponent (g, true);
        }
        EXPECT_EQ (lnf_test::count (image, lnf_test::visible), 0);
    }
}

TEST (ImageDownscaling, HalvesNeverBelowTheTargetThenRescalesOnce)
{
    using P = juce::Point<int>;
    struct Case
    {
        P source, target;
        std::vector<P> steps;
    };
    // Each halving step halves every dimension that stays at or above the target, and the last
    // step rescales to the target. 101 halves to 50 through integer division, which is why that
    // row ends with the target twice. Sources smaller than the target, or a zero target, give no
    // steps.
    const Case cases[] = {
        { { 400, 100 }, { 50, 50 }, { { 200, 50 }, { 100, 50 }, { 50, 50 } } },
        { { 200, 200 }, { 50, 50 }, { { 100, 100 }, { 50, 50 } } },
        { { 120, 120 }, { 50, 50 }, { { 60, 60 }, { 50, 50 } } },
        { { 100, 100 }, { 50, 50 }, { { 50, 50 } } },
        { { 101, 100 }, { 50, 50 }, { { 50, 50 }, { 50, 50 } } },
        { { 1000, 30 }, { 25, 25 }, { { 500, 25 }, { 250, 25 }, { 125, 25 }, { 62, 25 }, { 31, 25 }, { 25, 25 } } },
        { { 50, 50 }, { 50, 50 }, { { 50, 50 } } },
        { { 40, 60 }, { 50, 50 }, {} },
        { { 192, 192 }, { 400, 400 }, {} },
        { { 100, 100 }, { 0, 50 }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source.toString() + " to " + c.target.toString());
        // The plan is a pure function of the two sizes, so it needs no display or image.
        EXPECT_EQ (ImageDownscaling::plan (c.source, c.target), c.steps);
    }
}

TEST (ImageDownscaling, ChoosesTheDisplayUnderThePointElseTheNearest)
{
    const auto display = [] (juce::Rectangle<int> area, double scale)
    {
        juce::Displays::Display d;
        d.totalArea = d.userArea = area;
        d.scale = scale;
        return d;
    };
    const juce::Array<juce::Displays::Display> pair { display ({ 0, 0, 1920, 1080 }, 1.0), display ({ 1920, 0, 1280, 800 }, 2.0) };
    const juce::Array<juce::Displays::Display> apart { display ({ 0, 0, 100, 100 }, 1.5), display ({ 200, 0, 100, 100 }, 3.0) };

    struct Case
    {
        const juce::Array<juce::Displays::Display>* displays;
        juce::Point<int> point;
        float scale;
    };
    const juce::Array<juce::Displays::Display> none;
    // A point inside a display takes that display's scale, and its left edge counts as inside.
    // Otherwise the display whose centre is nearest wins, with ties going to the later display.
    // With no displays at all the scale is 1.
    const Case cases[] = {
        { &none, { 0, 0 }, 1.0f },
        { &pair, { 0, 0 }, 1.0f },
        { &pair, { 1920, 10 }, 2.0f },     // left edge belongs to the display
        { &pair, { 1919, 1079 }, 1.0f },
        { &pair, { 100, 5000 }, 1.0f },    // below both: the first is nearer
        { &pair, { 3000, 900 }, 2.0f },
        { &apart, { 150, 50 }, 3.0f },     // halfway between centres: the later wins
        { &apart, { 140, 50 }, 1.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.point.toString());
        EXPECT_FLOAT_EQ (ImageDownscaling::displayScaleAt (*c.displays, c.point), c.scale);
    }
}

TEST (ImageDownscaling, ReducesRealImagesAndReturnsNullForNothing)
{
    auto& desktop = juce::Desktop::getInstance();
    // The scale of the display at the origin sets the expected result size, so the test holds on
    // any machine.
    const float scale = ImageDownscaling::displayScaleAt (desktop.getDisplays().displays, {});

    juce::Image wide (juce::Image::ARGB, 400, 100, true);
    wide.clear (wide.getBounds(), juce::Colours::red);
    const auto reduced = downscaleImageForDisplay (wide, 50, 50);
    // The target is in logical pixels, so with a scale of 2 the reduced image is 100×100.
    EXPECT_EQ (reduced.getBounds(), juce::Rectangle<int> ((int) (50 * scale), (int) (50 * scale)));
    EXPECT_TRUE (lnf_test::near (reduced.getPixelAt (reduced.getWidth() / 2, reduced.getHeight() / 2), 0xffff0000, 2));

    // A smaller source comes back as its own copy, not shared with the original.
    juce::Image small (juce::Image::ARGB, 40, 60, true);
    const auto copy = downscaleImageForDisplay (small, 50, 50);
    EXPECT_EQ (copy.getBounds(), small.getBounds());
    // Different pixel-data pointers show that a separate image was returned.
    EXPECT_NE (copy.getPixelData(), small.getPixelData());

    // A null source, or a target width or height of zero or less, gives back a null image.
    EXPECT_FALSE (downscaleImageForDisplay ({}, 50, 50).isValid());
    EXPECT_FALSE (downscaleImageForDisplay (wide, 0, 50).isValid());
    EXPECT_FALSE (downscaleImageForDisplay (wide, 50, -1).isValid());
}

TEST (CloseButton, WhiteCrossGreysUnderTheMouseAndWhenPressed)
{
    struct Case
    {
        juce::Button::ButtonState state;
        juce::uint32 colour;
    };
    // The states are set directly on the button, so no mouse events are needed.
    for (const auto& c : { Case { juce::Button::buttonNormal, 0xffffffff }, Case { juce::Button::buttonOver, 0xff959595 }, Case { juce::Button::buttonDown, 0xffaaaaaa } })
    {
        SCOPED_TRACE ((int) c.state);
        CloseButton button ("CloseSettingsWindow");
        button.setSize (24, 24);
        button.setState (c.state);
        const auto image = lnf_test::snapshot (button);

        // Pixels on the bars' centre lines, one per diagonal arm, are fully covered.
        for (const auto& [x, y] : { std::pair { 5, 5 }, std::pair { 18, 5 }, std::pair { 5, 18 }, std::pair { 18, 18 } })
            EXPECT_TRUE (lnf_test::near (image.getPixelAt (x, y), c.colour, 3)) << x << "," << y << " " << image.getPixelAt (x, y).toString();
    }
}

TEST (CloseButton, CrossRunsCornerToCornerOfEachNewSize)
{
    CloseButton button ("CloseModelsWindow");
    // This predicate counts strongly opaque, bright-red pixels as bar pixels and ignores faint
    // shadow pixels.
    const auto isBar = [] (juce::Colour p) { return p.getAlpha() > 100 && p.getRed() > 150; };
    for (const auto& [w, h] : { std::pair { 12, 12 }, std::pair { 40, 12 }, std::pair { 30, 60 } })
    {
        SCOPED_TRACE (juce::String (w) + "x" + juce::String (h));
        button.setSize (w, h);
        const auto image = lnf_test::snapshot (button);
        const auto cross = lnf_test::boundsOf (image, isBar);
        // Kept in proportion inside the shadow's margin, so it fills the width or the height.
        EXPECT_NEAR ((float) cross.getWidth() / (float) cross.getHeight(), (float) w / (float) h, 0.15f * (float) w / (float) h);
        EXPECT_TRUE (cross.getWidth() >= w - 6 || cross.getHeight() >= h - 6) << cross.toString();

        // Both diagonals reach all four corners of their box.
        for (const auto& corner : { cross.getTopLeft(), cross.getTopRight() - juce::Point<int> (3, 0),
                                    cross.getBottomLeft() - juce::Point<int> (0, 3), cross.getBottomRight() - juce::Point<int> (3, 3) })
            EXPECT_GT (lnf_test::count (image.getClippedImage ({ corner.x, corner.y, 3, 3 }), isBar), 0) << corner.toString();
    }
}

TEST (TitleComponent, WhiteBoldTextInItsOwnTypeface)
{
    TitleComponent title;
    title.setSize (180, 30);
    // Without text the label draws nothing visible.
    EXPECT_EQ (lnf_test::count (lnf_test::snapshot (title), lnf_test::visible), 0);

    title.setText ("Quelora", juce::dontSendNotification);
    const auto plain = lnf_test::snapshot (title);
    const auto text = lnf_test::boundsOf (plain, lnf_test::visible);
    EXPECT_LE (text.getX(), 7); // the label's 5-pixel border, then the glyph
    EXPECT_NEAR (text.toFloat().getCentreY(), 15.0f, 3.0f);
    EXPECT_GT (lnf_test::count (plain, lnf_test::opaque (0xffffffff)), 50);

    // Another default look-and-feel with another sans-serif face leaves the title as it was.
    juce::SharedResourcePointer<MorvaneLookandFeel> shared;
    juce::LookAndFeel::setDefaultLookAndFeel (&shared.get());
    const auto withRobotoDefault = lnf_test::snapshot (title);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // Equal pixel counts and equal bounds show that the title kept its own typeface instead of
    // taking the new default's face.
    EXPECT_EQ (lnf_test::count (withRobotoDefault, lnf_test::visible), lnf_test::count (plain, lnf_test::visible));
    EXPECT_EQ (lnf_test::boundsOf (withRobotoDefault, lnf_test::visible), text);
}
