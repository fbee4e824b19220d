/*
 * Pixel-inspection helpers for the look-and-feel tests. Images come from a component snapshot or
 * from a paint callback on a transparent ARGB image. boundsOf and count then scan them row by row
 * with a colour predicate, such as visible or the exact-match predicate from opaque. writePng and
 * picture write and read files under the build and source folders.
 */
#include "Rendering.h"

namespace lnf_test
{
juce::Image snapshot (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

juce::Rectangle<int> boundsOf (const juce::Image& image, const std::function<bool (juce::Colour)>& matches)
{
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }
    // When nothing matched, the default empty rectangle is returned.
    return bounds;
}

int count (const juce::Image& image, const std::function<bool (juce::Colour)>& matches)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += matches (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

bool near (juce::Colour c, juce::uint32 argb, int tolerance)
{
    const juce::Colour e (argb);
    return std::abs ((int) c.getAlpha() - (int) e.getAlpha()) <= tolerance
        && std::abs ((int) c.getRed() - (int) e.getRed()) <= tolerance
        && std::abs ((int) c.getGreen() - (int) e.getGreen()) <= tolerance
        && std::abs ((int) c.getBlue() - (int) e.getBlue()) <= tolerance;
}

std::function<bool (juce::Colour)> opaque (juce::uint32 argb)
{
    // Uses exact ARGB equality, so a pixel with partial alpha or a blended colour never matches.
    return [argb] (juce::Colour c) { return c.getARGB() == argb; };
}

bool visible (juce::Colour c)
{
    return c.getAlpha() > 0;
}

juce::File writePng (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (QUELORA_BINARY_DIR).getChildFile ("screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    // The old file is deleted first because FileOutputStream appends to an existing file rather
    // than truncating it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

std::unique_ptr<juce::Drawable> picture (const char* fileName)
{
    const auto file = juce::File (QUELORA_SOURCE_DIR).getChildFile ("resources/pictures").getChildFile (fileName);
    return juce::Drawable::createFromImageFile (file);
}
} // namespace lnf_test
