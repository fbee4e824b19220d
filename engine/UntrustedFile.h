#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>

/**
    Reading a file that anyone with access to the user's folders may have put in place. JUCE's
    readers open whatever the path names and read it to the end: a FIFO blocks the caller for ever
    and a device or a huge file exhausts memory.
*/
namespace UntrustedFile
{
/** The whole content of a regular file of at most maxBytes; nothing for a missing file, anything
    but a regular file (a FIFO, a device, a folder), a larger file, or a read error. Never blocks
    on what the path names. A link is followed to what it names, which must be a regular file. */
std::optional<std::string> readRegularFile (const juce::File& file, size_t maxBytes);

/** Puts a regular file with these bytes at the path: written under a new name in the same folder,
    then renamed over the path, so a link, FIFO or device found there is replaced, never written
    through, and a reader never sees half a file. Creates the folder when needed. False when the
    path is a folder or the file cannot be written; whatever was at the path then stays. */
bool replaceFile (const juce::File& file, std::string_view bytes);
} // namespace UntrustedFile
