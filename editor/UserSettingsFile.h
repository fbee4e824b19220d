#pragma once

#include <juce_events/juce_events.h>

#include <optional>
#include <string>
#include <string_view>

#include "editor/UserSettings.h"

/**
    One window's copy of the user settings file, in the XML form of juce::PropertiesFile: a
    PROPERTIES element holding a VALUE element per key with the attributes "name" and "val".

    The file is read once, here, and only after the checks used for other text from outside;
    JUCE's own reader never sees it. Anything unusable (not a regular file, too large, not that
    XML form, the binary forms included) reads as no settings. A change is written
    UserSettings::millisecondsBeforeSaving after the last one, or when the copy is destroyed, by
    replacing the file. Message thread only.
*/
class UserSettingsFile : public juce::PropertySet, private juce::Timer
{
public:
    /** Files above this size are not read. */
    static constexpr size_t maxFileBytes = 64 * 1024;
    /** Files with more keys than this are not read. */
    static constexpr int maxKeys = 256;

    explicit UserSettingsFile (const juce::File& file = UserSettings::file());
    ~UserSettingsFile() override;

    /** Writes a pending change now; true when nothing is pending afterwards. */
    bool saveIfNeeded();
    bool needsToBeSaved() const noexcept { return needsWriting; }
    const juce::File& getFile() const noexcept { return file; }

    /** The keys and values of a settings file's bytes; nothing when they are not usable. */
    static std::optional<juce::StringPairArray> parse (std::string_view bytes);
    /** A settings file's bytes for these keys and values, as juce::PropertiesFile writes them. */
    static std::string toText (const juce::StringPairArray& values);

private:
    void propertyChanged() override;
    void timerCallback() override;

    const juce::File file;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserSettingsFile)
};
