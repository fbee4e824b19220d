// Packs a JSON model text into an encrypted .mrvz2 model file:
//   quelora_pack_model model.json out.mrvz2
#include <juce_core/juce_core.h>

#include "engine/ModelFile.h"

#include <iostream>

// Reads the file named by the first argument, encrypts it with ModelFile::encrypt and writes it to
// the second. It exits with 2 on wrong usage and 1 on a failed read or write.
int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: quelora_pack_model <model.json> <output" << ModelFile::extension << ">\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Paths are decoded as UTF-8 and resolved against the working directory.
    const auto input = cwd.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto output = cwd.getChildFile (juce::String::fromUTF8 (argv[2]));

    juce::MemoryBlock text;
    // An empty input is refused, just like an unreadable one.
    if (! input.loadFileAsData (text) || text.getSize() == 0)
    {
        std::cerr << "cannot read " << input.getFullPathName() << "\n";
        return 1;
    }

    const auto packed = ModelFile::encrypt (text);
    // Writes a sibling ".temp" file first and then moves it over the output, deleting it if either
    // step fails.
    const auto temporary = output.getSiblingFile (output.getFileName() + ".temp");
    if (! temporary.replaceWithData (packed.getData(), packed.getSize()) || ! temporary.moveFileTo (output))
    {
        temporary.deleteFile();
        std::cerr << "cannot write " << output.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << output.getFullPathName() << " (" << packed.getSize() << " bytes)\n";
    return 0;
}
