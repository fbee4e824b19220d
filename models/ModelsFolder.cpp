#include "models/ModelsFolder.h"

#include "engine/ModelFile.h"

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

    // JUCE's wildcard matching is case-sensitive on Linux, so match everything and compare the
    // extension here; "C.MRVZ2" is a model file too.
    // A symbolic link back up the tree must not make the scan endless.
    for (const auto& item : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
        if (item.getFile().getFileExtension().equalsIgnoreCase (ModelFile::extension))
            files.add (item.getFile());
    return files;
}

bool isSafeModelName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.startsWithChar ('~'))
        return false;
    if (name.containsChar ('/') || name.containsChar ('\\'))
        return false;
    for (auto c : name)
        if (c < 0x20 || c == 0x7f)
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
