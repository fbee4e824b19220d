#include "engine/UntrustedFile.h"

#if JUCE_WINDOWS
 #include <algorithm>
 #include <limits>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace UntrustedFile
{
#if JUCE_WINDOWS
std::optional<std::string> readRegularFile (const juce::File& file, size_t maxBytes)
{
    if (! file.existsAsFile() || file.getSize() < 0 || (juce::uint64) file.getSize() > (juce::uint64) maxBytes)
        return std::nullopt;
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return std::nullopt;
    std::string bytes (maxBytes + 1, '\0');
    const auto got = in.read (bytes.data(), (int) std::min (bytes.size(), (size_t) std::numeric_limits<int>::max()));
    if (got < 0 || (size_t) got > maxBytes)
        return std::nullopt;
    bytes.resize ((size_t) got);
    return bytes;
}

bool replaceFile (const juce::File& file, std::string_view bytes)
{
    if (file.isDirectory() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;
    juce::TemporaryFile temporary (file);
    return temporary.getFile().replaceWithData (bytes.data(), bytes.size()) && temporary.overwriteTargetFileWithTemporary();
}
#else
namespace
{
    /** Closes the descriptor when the read ends, however it ends. */
    struct Descriptor
    {
        explicit Descriptor (int descriptor) noexcept : fd (descriptor) {}
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;

        const int fd;
    };
} // namespace

std::optional<std::string> readRegularFile (const juce::File& file, size_t maxBytes)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; the checks on
    // what was opened follow, on the descriptor itself, so nothing can swap the file in between.
    const Descriptor in (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (in.fd < 0)
        return std::nullopt;

    struct stat status {};
    if (::fstat (in.fd, &status) != 0 || ! S_ISREG (status.st_mode) || status.st_size < 0
        || (unsigned long long) status.st_size > (unsigned long long) maxBytes)
        return std::nullopt;

    // The size may have changed since fstat: read one byte beyond the limit to see a file that grew.
    std::string bytes (maxBytes + 1, '\0');
    size_t filled = 0;
    while (filled < bytes.size())
    {
        const auto got = ::read (in.fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += (size_t) got;
    }
    if (filled > maxBytes)
        return std::nullopt;
    bytes.resize (filled);
    return bytes;
}

bool replaceFile (const juce::File& file, std::string_view bytes)
{
    const auto folder = file.getParentDirectory();
    if (file.isDirectory() || ! folder.createDirectory().wasOk())
        return false;

    // O_EXCL and O_NOFOLLOW: the new name is ours alone, whatever else appears in the folder.
    constexpr int attempts = 16;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const auto temporary = folder.getChildFile ("." + file.getFileName() + "."
                                                    + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
        const auto path = temporary.getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        bool written = true;
        for (size_t done = 0; done < bytes.size() && written;)
        {
            const auto put = ::write (fd, bytes.data() + done, bytes.size() - done);
            if (put < 0 && errno == EINTR)
                continue;
            written = put > 0;
            if (written)
                done += (size_t) put;
        }
        written = ::close (fd) == 0 && written;

        // rename() replaces whatever the path names (a link itself, not its target) in one step.
        if (written && ::rename (path.toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
            return true;
        ::unlink (path.toRawUTF8());
        return false;
    }
    return false;
}
#endif
} // namespace UntrustedFile
