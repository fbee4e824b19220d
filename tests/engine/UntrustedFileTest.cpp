/*
 * Checks UntrustedFile's two operations against whatever can sit at a path. readRegularFile must
 * return a regular file's bytes up to a limit, or nothing, and must never hang on a FIFO or a
 * device. replaceFile must put a new regular file at the path without writing through a link or a
 * FIFO. Each case builds its object in a fresh temporary folder, runs the call and inspects the
 * result. Reads go through readWithin, so a blocking read fails the test instead of stalling the
 * run.
 */
#include <gtest/gtest.h>

#include "engine/UntrustedFile.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A fresh folder for the test's files, removed afterwards. */
struct ScopedFolder
{
    // createTempFile only names an unused path; the constructor turns it into a folder and the
    // destructor removes it with everything the case left inside.
    ScopedFolder() { folder.createDirectory(); }
    ~ScopedFolder() { folder.deleteRecursively(); }
    const juce::File folder = juce::File::createTempFile ("quelora-untrusted-file");
};

/** Reads in another thread so a read that blocks fails the test instead of hanging it; a FIFO
    being waited on is then opened for writing, which lets the read go on. */
std::optional<std::optional<std::string>> readWithin (const juce::File& file, size_t maxBytes)
{
    // The file is captured by value, so the thread holds its own copy of the path.
    auto read = std::async (std::launch::async, [file, maxBytes] { return UntrustedFile::readRegularFile (file, maxBytes); });
    // Far beyond any read of a small file, far below for ever.
    if (read.wait_for (std::chrono::seconds (10)) == std::future_status::ready)
        return read.get();
    // A reader blocked opening a FIFO is released once a writer opens it; O_NONBLOCK keeps this
    // open from blocking in turn, and the descriptor is closed at once with nothing written.
    const int writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close (writer);
    // Waits for the released read to finish, so the thread is done with the file before the
    // caller's folder is deleted; the outer nullopt then reports that it blocked.
    read.wait();
    return std::nullopt;
}
} // namespace

TEST (UntrustedFile, ReadsOnlyRegularFilesWithinTheSizeAndNeverBlocks)
{
    // The cases at 64 and 65 bytes pin the boundary: a file of exactly the limit is read whole,
    // and one byte more gives nothing.
    constexpr size_t limit = 64;
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& path)> make;
        std::optional<std::string> expected;
    };
    const std::string full (limit, 'x');
    const Case cases[] = {
        { "regular file", [] (const juce::File& f) { f.replaceWithText ("a=1"); }, std::string ("a=1") },
        { "empty file", [] (const juce::File& f) { f.create(); }, std::string() },
        { "exactly the limit", [&] (const juce::File& f) { f.replaceWithText (full); }, full },
        { "one byte over the limit", [&] (const juce::File& f) { f.replaceWithText (full + "x"); }, std::nullopt },
        { "missing", [] (const juce::File&) {}, std::nullopt },
        { "folder", [] (const juce::File& f) { f.createDirectory(); }, std::nullopt },
        { "FIFO without a writer", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, std::nullopt },
        { "link to an endless device", [] (const juce::File& f) { juce::File ("/dev/zero").createSymbolicLink (f, true); }, std::nullopt },
        { "link to a regular file", [] (const juce::File& f)
          {
              // A link is followed when it ends at a regular file, so the target's bytes come
              // back; the /dev/zero case shows that a link ending anywhere else gives nothing.
              const auto target = f.getSiblingFile ("target");
              target.replaceWithText ("linked");
              target.createSymbolicLink (f, true);
          },
          std::string ("linked") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own folder, so no file from an earlier case is left at the path.
        const ScopedFolder scoped;
        const auto path = scoped.folder.getChildFile ("settings");
        c.make (path);
        const auto result = readWithin (path, limit);
        // An empty outer optional means the read was still waiting after the timeout; the inner
        // optional is the read's own answer.
        ASSERT_TRUE (result.has_value()) << "the read blocked";
        EXPECT_EQ (*result, c.expected);
    }
}

TEST (UntrustedFile, ReplacingNeverWritesThroughWhatIsAtThePath)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& path)> make;
        bool replaced;
    };
    const Case cases[] = {
        { "nothing, in a folder not made yet", [] (const juce::File&) {}, true },
        { "regular file", [] (const juce::File& f) { f.replaceWithText ("old"); }, true },
        { "link to another file", [] (const juce::File& f) { f.getSiblingFile ("victim").createSymbolicLink (f, true); }, true },
        { "link to nothing", [] (const juce::File& f) { f.getSiblingFile ("no-such-file").createSymbolicLink (f, true); }, true },
        { "FIFO", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, true },
        { "folder", [] (const juce::File& f) { f.createDirectory(); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScopedFolder scoped;
        const auto folder = scoped.folder.getChildFile ("sub");
        folder.createDirectory();
        const auto path = folder.getChildFile ("settings");
        const auto victim = folder.getSiblingFile ("victim");
        victim.replaceWithText ("someone else's");
        // Only this case removes sub, so replaceFile must create the folder itself; the child
        // count at the end shows that it exists again.
        if (std::string (c.what).find ("not made yet") != std::string::npos)
            folder.deleteRecursively();
        c.make (path);

        EXPECT_EQ (UntrustedFile::replaceFile (path, "new bytes"), c.replaced);
        EXPECT_EQ (victim.loadFileAsString(), "someone else's");
        // In every case the file the dangling link names must still not exist, so replacing a link
        // never creates its target.
        EXPECT_FALSE (path.getSiblingFile ("no-such-file").exists());
        if (c.replaced)
        {
            struct stat status {};
            // lstat does not follow links, so this sees what is at the path itself: a regular
            // file, not a link left in place.
            ASSERT_EQ (::lstat (path.getFullPathName().toRawUTF8(), &status), 0);
            EXPECT_TRUE (S_ISREG (status.st_mode));
            EXPECT_EQ (UntrustedFile::readRegularFile (path, 100), std::optional<std::string> ("new bytes"));
        }
        else
        {
            EXPECT_TRUE (path.isDirectory());
        }
        // No temporary file stays behind.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}
