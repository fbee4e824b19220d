/*
 * Draws a captioned power switch from four embedded PNG pictures, one for each combination of
 * on/off and mouse-over. The constructor decodes the pictures once. drawTickBox draws the caption
 * in the top strip and fits the chosen picture into a square below it.
 */
#include "lookandfeel/SwitchButtonLF.h"

#include "BinaryData.h"

namespace
{
constexpr juce::uint32 white = 0xffffffff;
constexpr float captionFontHeight = 14.0f;
constexpr float pictureOffsetX = 2.0f;

// Returns null when the data cannot be decoded, which drawTickBox treats as having no picture.
std::unique_ptr<juce::Drawable> picture (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}
} // namespace

SwitchButtonLF::SwitchButtonLF()
    : text ("Bypass")
{
    offDrawable = picture (QueloraData::power_off_png, QueloraData::power_off_pngSize);
    offHighlightedDrawable = picture (QueloraData::power_off_highlighted_png, QueloraData::power_off_highlighted_pngSize);
    onDrawable = picture (QueloraData::power_on_png, QueloraData::power_on_pngSize);
    onHighlightedDrawable = picture (QueloraData::power_on_highlighted_png, QueloraData::power_on_highlighted_pngSize);
}

SwitchButtonLF::~SwitchButtonLF()
{
    text = {};
    onHighlightedDrawable.reset();
    onDrawable.reset();
    offHighlightedDrawable.reset();
    offDrawable.reset();
}

void SwitchButtonLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    drawTickBox (g, button, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), button.getToggleState(),
                 button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void SwitchButtonLF::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float w, float h, bool ticked, bool isEnabled,
                                  bool shouldDrawButtonAsHighlighted, bool)
{
    // The picture is as tall as the space below pictureTop: a 45-pixel-high button gives 28.
    const int size = (int) (h - pictureTop);

    g.setColour (juce::Colour (white));
    g.setFont (captionFontHeight);
    // The caption is drawn before any early return, so it shows even when there is no picture.
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, w, captionHeight), juce::Justification::centred, true);

    const auto& picture = ticked ? (shouldDrawButtonAsHighlighted ? onHighlightedDrawable : onDrawable)
                                 : (shouldDrawButtonAsHighlighted ? offHighlightedDrawable : offDrawable);

    // Too low for a picture under the caption: the caption alone says what the switch is.
    if (picture == nullptr || size <= 0 || picture->getDrawableBounds().isEmpty())
        return;

    // The square is centred horizontally and then shifted 2 pixels right; size / 2 is integer
    // division, so a size of 27 offsets by 13.
    const juce::Rectangle<float> square (w * 0.5f - (float) (size / 2) + pictureOffsetX, pictureTop, (float) size, (float) size);
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (picture->getDrawableBounds(), square);
    // A disabled switch draws its picture at half opacity.
    picture->draw (g, isEnabled ? 1.0f : 0.5f, transform);
}
