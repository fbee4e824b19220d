/*
 * Saves an image as a PNG in a screenshots folder under the build directory, creating the folder
 * first.
 */
#include "support/Screenshots.h"

namespace testing_support
{
juce::File writeScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (QUELORA_BINARY_DIR).getChildFile ("screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    // The old file is removed before the stream opens it, so no earlier bytes remain.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}
} // namespace testing_support
