#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The per-user settings file that every plug-in window shares: window scale and signal view. Each window opens
    its own copy (UserSettingsFile); the last one to write wins. */
namespace UserSettings
{
inline constexpr const char* scalingKey = "ui_scaling";

inline constexpr const char* scaling1x = "1x";
inline constexpr const char* scaling2x = "2x";

/** A change is written this long after the last one, so a burst of clicks costs one write. */
inline constexpr int millisecondsBeforeSaving = 3000;

/** "Quelora.settings" in the folder "Morvane" directly inside the user's application-data folder, in the
    XML form: the options juce::PropertiesFile had for it. */
juce::PropertiesFile::Options options();

/** The file those options name. */
juce::File file();
} // namespace UserSettings
