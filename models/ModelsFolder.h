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

/** Every "*.mrvz2" file below the folder, at any depth, the extension compared without regard to
    case, in the order of the directory iteration. Empty when the folder is missing. */
juce::Array<juce::File> findModelFiles();

/** Whether a name from the server can be used as a file name in the folder as it stands. */
bool isSafeModelName (const juce::String& name);

/** The file a model name maps to in the folder with an extension (".mrvz2" or ".temp"), or nothing
    when the name is not safe or the file would not lie directly in the folder. */
std::optional<juce::File> fileFor (const juce::String& name, const juce::String& extension);
} // namespace ModelsFolder
