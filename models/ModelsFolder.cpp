#include "models/ModelsFolder.h"

#include "engine/ModelFile.h"
#include "engine/UntrustedText.h"

#include <utility>
#include <vector>

namespace ModelsFolder
{
juce::File get()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Morvane")
        .getChildFile ("Quelora")
        .getChildFile ("Models");
}

juce::Array<juce::File> findModelFiles()
{
    juce::Array<juce::File> files;
    const auto folder = get();
    if (! folder.isDirectory())
        return files;

    // The scan runs on the message thread when the window opens: a link to "/" or a deep or
    // crowded tree must not hold it. Linked folders are left out altogether (they may lead
    // anywhere, also back up the tree), and the depth and the entries looked at are bounded.
    int entries = 0;
    std::vector<std::pair<juce::File, int>> pending { { folder, 0 } };
    while (! pending.empty() && entries < maxScanEntries)
    {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        for (const auto& item : juce::RangedDirectoryIterator (current, false, "*", juce::File::findFilesAndDirectories))
        {
            if (++entries > maxScanEntries)
                break;
            const auto file = item.getFile();
            if (item.isDirectory())
            {
                if (depth < maxScanDepth && ! file.isSymbolicLink())
                    pending.emplace_back (file, depth + 1);
            }
            // JUCE's wildcard matching is case-sensitive on Linux, so match everything and compare
            // the extension here; "C.MRVZ2" is a model file too.
            else if (file.getFileExtension().equalsIgnoreCase (ModelFile::extension))
            {
                files.add (file);
            }
        }
    }
    return files;
}

bool isSafeModelName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.startsWithChar ('~'))
        return false;
    if (name.containsChar ('/') || name.containsChar ('\\'))
        return false;
    // Names are shown in the models window: nothing unseen, nothing that reorders the text.
    if (! UntrustedText::hasOnlyVisibleLayout (name))
        return false;
    return juce::File::createLegalFileName (name) == name;
}

std::optional<juce::File> fileFor (const juce::String& name, const juce::String& extension)
{
    if (! isSafeModelName (name))
        return std::nullopt;
    const auto folder = get();
    const auto file = folder.getChildFile (name + extension);
    if (file.getParentDirectory() != folder)
        return std::nullopt;
    return file;
}
} // namespace ModelsFolder
