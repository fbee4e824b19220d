/*
 * Implements an image toggle button that owns its look-and-feel as a member and installs it on
 * itself for its whole lifetime. setDrawables stores copies of the off and on pictures in that
 * look-and-feel. On each paint, drawTickBox renders the current picture at its natural size,
 * reduces it to the on-screen pixel size and draws it centred.
 */
#include "lookandfeel/ToggleDrawableButton.h"

#include "lookandfeel/ImageDownscaling.h"

#include <cmath>

ToggleDrawableButton::ToggleDrawableButtonLF::ToggleDrawableButtonLF() = default;

ToggleDrawableButton::ToggleDrawableButtonLF::~ToggleDrawableButtonLF()
{
    onDrawable.reset();
    offDrawable.reset();
}

void ToggleDrawableButton::ToggleDrawableButtonLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (! button.isEnabled())
        g.setOpacity (disabledOpacity);

    drawTickBox (g, button, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), button.getToggleState(),
                 button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void ToggleDrawableButton::ToggleDrawableButtonLF::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float w, float h,
                                                                bool ticked, bool, bool shouldDrawButtonAsHighlighted,
                                                                bool shouldDrawButtonAsDown)
{
    // setOpacity replaces the earlier value, so when both flags are set the down opacity is the
    // one applied.
    if (shouldDrawButtonAsHighlighted)
        g.setOpacity (highlightedOpacity);
    if (shouldDrawButtonAsDown)
        g.setOpacity (downOpacity);

    const auto* picture = (ticked ? onDrawable : offDrawable).get();
    if (picture == nullptr)
        return;

    const auto bounds = picture->getDrawableBounds();
    const int imageWidth = (int) bounds.getWidth();
    const int imageHeight = (int) bounds.getHeight();
    // Empty pictures or a zero-sized box draw nothing, which also keeps the fit ratio below free
    // of division by zero.
    if (imageWidth <= 0 || imageHeight <= 0 || w <= 0.0f || h <= 0.0f)
        return;

    // Rendered at its own size each time, then reduced to the pixels the box really covers, so the
    // picture stays sharp at any window or display scale without a cache.
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
    {
        // The scope ends this Graphics before the image is read.
        juce::Graphics imageGraphics (image);
        picture->drawWithin (imageGraphics, { 0.0f, 0.0f, bounds.getWidth(), bounds.getHeight() },
                             juce::RectanglePlacement::centred, 1.0f);
    }

    // The picture keeps its aspect ratio. Bounds of 100x50 in a 40x40 box give fit 0.4 and a
    // target of 40x20. With a global scale of 2, an 80x40 reduced image is drawn at (0,10) over
    // 40x20.
    const float fit = juce::jmin (w / bounds.getWidth(), h / bounds.getHeight());
    const int targetWidth = (int) std::round (bounds.getWidth() * fit);
    const int targetHeight = (int) std::round (bounds.getHeight() * fit);
    const float globalScale = juce::Desktop::getInstance().getGlobalScaleFactor();

    const auto reduced = downscaleImageForDisplay (image, (int) (globalScale * (float) targetWidth), (int) (globalScale * (float) targetHeight));
    if (! reduced.isValid())
        return;

    g.drawImage (reduced, (int) ((w - (float) targetWidth) * 0.5f), (int) ((h - (float) targetHeight) * 0.5f), targetWidth, targetHeight,
                 0, 0, reduced.getWidth(), reduced.getHeight());
}

ToggleDrawableButton::ToggleDrawableButton()
{
    setLookAndFeel (&lookAndFeel);
}

ToggleDrawableButton::~ToggleDrawableButton()
{
    // Cleared before the lookAndFeel member is destroyed, so the button never refers to a
    // destroyed look-and-feel.
    setLookAndFeel (nullptr);
}

void ToggleDrawableButton::setDrawables (const juce::Drawable& off, const juce::Drawable& on)
{
    lookAndFeel.offDrawable = off.createCopy();
    lookAndFeel.onDrawable = on.createCopy();
}
