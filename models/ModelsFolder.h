#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    The per-user folder of installed model files: "Morvane"/"Quelora"/"Models" under the user's
    application-data directory.
*/
namespace ModelsFolder
{
inline constexpr const char* temporaryExtension = ".temp";

/** The folder itself (it may not exist). */
juce::File get();

/** How far the scan of the folder goes: folders below it, and entries of any kind looked at. */
inline constexpr int maxScanDepth = 8;
inline constexpr int maxScanEntries = 20000;

/** Every "*.mrvz2" file below the folder, at most maxScanDepth folders deep, the extension compared
    without regard to case, in the order of the scan. Linked folders are not
    entered, and the scan ends after maxScanEntries entries. Empty when the folder is missing. */
juce::Array<juce::File> findModelFiles();

/** Whether a name from the server can be used as a file name in the folder as it stands, and
    shown as it is: no control or format characters. */
bool isSafeModelName (const juce::String& name);

/** The file a model name maps to in the folder with an extension (".mrvz2" or ".temp"), or nothing
    when the name is not safe or the file would not lie directly in the folder. */
std::optional<juce::File> fileFor (const juce::String& name, const juce::String& extension);
} // namespace ModelsFolder
