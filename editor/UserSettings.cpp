/*
 * Fixes where the per-user settings file lives and in which form; file() derives its path from
 * these same options, so the two never disagree.
 */
#include "editor/UserSettings.h"

namespace UserSettings
{
juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Quelora";
    o.filenameSuffix = ".settings";
    // An absolute folder name replaces JUCE's default location, on every platform alike.
    o.folderName = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Morvane").getFullPathName();
    o.osxLibrarySubFolder = "Application Support";
    // A file per user account, not one shared across accounts.
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = millisecondsBeforeSaving;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    return o;
}

juce::File file()
{
    return options().getDefaultFile();
}
} // namespace UserSettings
