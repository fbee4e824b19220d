/*
 * Helpers for editor tests. ScopedEditorHome's constructor runs after its `home` member is built
 * and throws unless the user settings file lies under HOME. Its destructor puts the desktop scale
 * back to 1. `childrenOf` copies a component's child list into a vector.
 */
#include "EditorTestSupport.h"

#include "editor/UserSettings.h"

namespace testing_support
{
ScopedEditorHome::ScopedEditorHome()
{
    // Never let a test read or write the real user's settings file.
    if (! UserSettings::file().isAChildOf (juce::File ("~")))
        throw std::runtime_error ("the user settings file does not follow HOME");
}

ScopedEditorHome::~ScopedEditorHome()
{
    // Tests may change the global scale, so it is reset here and later tests draw at scale 1.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

void ScopedEditorHome::writeSettings (const std::vector<std::pair<juce::String, juce::String>>& values) const
{
    juce::PropertiesFile file (UserSettings::options());
    for (const auto& [key, value] : values)
        file.setValue (key, value);
    // The pairs only reach disk when `save` succeeds, so a failed write stops the test instead of
    // leaving stale settings.
    if (! file.save())
        throw std::runtime_error ("cannot write the user settings file");
}

std::vector<juce::Component*> childrenOf (juce::Component& parent)
{
    std::vector<juce::Component*> children;
    for (auto* child : parent.getChildren())
        children.push_back (child);
    return children;
}
} // namespace testing_support
