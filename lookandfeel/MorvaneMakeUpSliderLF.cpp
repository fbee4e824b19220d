/*
 * Draws the make-up gain slider and its value box on top of JUCE's V4 look-and-feel.
 * drawLinearSlider strokes a full-length background track, then a value track over it, then a
 * two-tone round thumb, pointer markers at the range ends for two- and three-value styles, or
 * both. Bar styles get a plain filled rectangle instead. drawLabel paints the background, white
 * value text and a one-pixel outline inset from the sides.
 */
#include "lookandfeel/MorvaneMakeUpSliderLF.h"

namespace
{
constexpr float labelTextHeight = 12.0f;
constexpr int outlineSideGap = 2;
constexpr float maxTrackWidth = 6.0f;
constexpr float horizontalTrackRatio = 0.25f;
constexpr float verticalTrackRatio = 0.12f;
constexpr float thumbInnerRatio = 0.75f;
constexpr float pointerRadiusRatio = 0.4f;
} // namespace

MorvaneMakeUpSliderLF::MorvaneMakeUpSliderLF() = default;
MorvaneMakeUpSliderLF::~MorvaneMakeUpSliderLF() = default;

void MorvaneMakeUpSliderLF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While editing, the text is not drawn here; only the outline colour is chosen, and only when
    // the label is enabled.
    if (label.isBeingEdited())
    {
        if (label.isEnabled())
            g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    else
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);

        // White whatever the label's own text colour, so the value reads on the dark panel.
        g.setColour (juce::Colours::white);
        g.setFont (labelTextHeight);

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // Max lines is how many label-font lines fit the text area, at least one: a 24-pixel area
        // with a 15-pixel font gives 1.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }

    // The outline is narrowed by two pixels at each side, so a 60-pixel-wide label gets a 56-pixel
    // rectangle starting at x=2.
    auto outline = label.getLocalBounds();
    outline.removeFromRight (outlineSideGap);
    outline.removeFromLeft (outlineSideGap);
    g.drawRect (outline.toFloat(), 1.0f);
}

void MorvaneMakeUpSliderLF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                              float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                              juce::Slider& slider)
{
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    const bool horizontal = slider.isHorizontal();

    // Bar styles skip the track and thumb. A horizontal bar is filled from the left edge to the
    // position. A vertical bar is filled from the position down to the bottom. Both sit half a
    // pixel in from the long sides.
    if (slider.isBar())
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.fillRect (horizontal ? juce::Rectangle<float> (fx, fy + 0.5f, sliderPos - fx, fh - 1.0f)
                               : juce::Rectangle<float> (fx + 0.5f, sliderPos, fw - 1.0f, fy + fh - sliderPos));
        return;
    }

    const bool twoValue = style == juce::Slider::TwoValueVertical || style == juce::Slider::TwoValueHorizontal;
    const bool threeValue = style == juce::Slider::ThreeValueVertical || style == juce::Slider::ThreeValueHorizontal;

    // Track thickness is a share of the cross size, capped at 6. A horizontal slider 20 high gives
    // 5. A vertical one 100 wide gives 12, capped to 6.
    const float trackWidth = juce::jmin (maxTrackWidth, horizontal ? fh * horizontalTrackRatio : fw * verticalTrackRatio);
    const juce::Point<float> start = horizontal ? juce::Point<float> (fx, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, fy + fh);
    const juce::Point<float> end = horizontal ? juce::Point<float> (fx + fw, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, fy);
    const juce::PathStrokeType trackStroke (trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.startNewSubPath (start);
    track.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (track, trackStroke);

    const auto along = [&] (float pos) { return horizontal ? juce::Point<float> (pos, fh * 0.5f) : juce::Point<float> (fw * 0.5f, pos); };
    juce::Point<float> minPoint, maxPoint, thumbPoint;
    // Multi-value styles take every point from the given positions; a single-value slider's value
    // track runs from the track start to sliderPos.
    if (twoValue || threeValue)
    {
        minPoint = along (minSliderPos);
        maxPoint = along (maxSliderPos);
        thumbPoint = along (sliderPos);
    }
    else
    {
        minPoint = start;
        maxPoint = horizontal ? juce::Point<float> (sliderPos, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, sliderPos);
    }

    juce::Path valueTrack;
    valueTrack.startNewSubPath (minPoint);
    // A three-value slider fills from the minimum to the middle thumb; the other styles fill from
    // the min point to the max point.
    valueTrack.lineTo (threeValue ? thumbPoint : maxPoint);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.strokePath (valueTrack, trackStroke);

    // The thumb radius value is used as the full diameter: a value of 12 gives a 12-pixel circle
    // with a 9-pixel black centre.
    if (! twoValue)
    {
        const auto thumbDiameter = (float) getSliderThumbRadius (slider);
        const auto centre = threeValue ? thumbPoint : maxPoint;
        g.setColour (juce::Colour (thumbOuterColour));
        g.fillEllipse (juce::Rectangle<float> (thumbDiameter, thumbDiameter).withCentre (centre));
        g.setColour (juce::Colour (thumbInnerColour));
        g.fillEllipse (juce::Rectangle<float> (thumbInnerRatio * thumbDiameter, thumbInnerRatio * thumbDiameter).withCentre (centre));
    }

    if (twoValue || threeValue)
    {
        const auto colour = slider.findColour (juce::Slider::thumbColourId);
        // The pointer offset sr is the smaller of the track width and 0.4 of the cross size.
        // Pointers are twice the track width and clamped to stay inside the bounds across the
        // track.
        const float sr = juce::jmin (trackWidth, pointerRadiusRatio * (horizontal ? fh : fw));
        const float size = 2.0f * trackWidth;

        if (horizontal)
        {
            drawPointer (g, minSliderPos - sr, juce::jmax (0.0f, fy + fh * 0.5f - size), size, colour, 2);
            drawPointer (g, maxSliderPos - trackWidth, juce::jmin (fy + fh - size, fy + fh * 0.5f), size, colour, 4);
        }
        else
        {
            drawPointer (g, juce::jmax (0.0f, fx + fw * 0.5f - size), minSliderPos - trackWidth, size, colour, 1);
            drawPointer (g, juce::jmin (fx + fw - size, fx + fw * 0.5f), maxSliderPos - sr, size, colour, 3);
        }
    }
}
