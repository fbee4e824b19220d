#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "models/DownloadPool.h"
#include "models/LoopbackServer.h"
#include "models/ModelTestSupport.h"
#include "models/ModelsFolder.h"

#include <set>

using testing_support::LoopbackServer;
using testing_support::runMessagesUntil;
using testing_support::ScopedModelsHome;

namespace
{
constexpr int downloadTimeoutMs = 20000;

std::shared_ptr<ModelEntry> serverEntry (const juce::String& address, const juce::String& name)
{
    return std::make_shared<ModelEntry> (address, name, 1, false);
}

bool waitUntilIdle (const ModelEntry& entry, int timeoutMs = downloadTimeoutMs)
{
    return runMessagesUntil ([&] { return ! entry.downloading.load(); }, timeoutMs);
}

juce::MemoryBlock servedBytes (int size)
{
    juce::MemoryBlock block ((size_t) size);
    for (int i = 0; i < size; ++i)
        block[i] = (char) (i % 256);
    return block;
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

const juce::MemoryBlock oldModel ("old model", 8);
} // namespace

TEST (ModelDownload, ACompleteDownloadReportsEachChunkAndReplacesTheModel)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home;
    home.addFile ("voice.mrvz2", oldModel);
    home.addFile ("voice.temp", juce::String ("left by an earlier attempt")).setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2));
    const auto busy = home.addFile ("voice.1234.temp", juce::String ("another window is writing this"));

    auto entry = serverEntry (server.fileAddress ("paced", "voice", 100000, "pause=150"), "voice");
    std::vector<int> seen;
    {
        DownloadPool pool;
        ASSERT_TRUE (pool.start (entry));
        runMessagesUntil ([&]
        {
            const auto p = entry->progress.load();
            if (seen.empty() || seen.back() != p)
                seen.push_back (p);
            return ! entry->downloading.load();
        }, downloadTimeoutMs);
    }
    EXPECT_EQ (seen, (std::vector<int> { -1, 32, 65, 98, 100 }));
    EXPECT_TRUE (entry->available.load());
    EXPECT_EQ (contentOf (home.modelsFolder().getChildFile ("voice.mrvz2")), servedBytes (100000));
    EXPECT_FALSE (home.modelsFolder().getChildFile ("voice.temp").exists());
    EXPECT_TRUE (busy.exists());
}

TEST (ModelDownload, WithoutALengthProgressStaysIdleUntilAvailable)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home;
    ASSERT_FALSE (home.modelsFolder().exists());

    auto entry = serverEntry (server.fileAddress ("nolen", "quiet", 70000), "quiet");
    std::set<int> seen;
    {
        DownloadPool pool;
        ASSERT_TRUE (pool.start (entry));
        runMessagesUntil ([&]
        {
            seen.insert (entry->progress.load());
            return ! entry->downloading.load();
        }, downloadTimeoutMs);
    }
    EXPECT_EQ (seen, (std::set<int> { -1 }));
    EXPECT_TRUE (entry->available.load());
    EXPECT_EQ (contentOf (home.modelsFolder().getChildFile ("quiet.mrvz2")), servedBytes (70000));
}

TEST (ModelDownload, RedirectsAreFollowedWhenTheyLeadToAnAcceptableAddress)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home;
    const auto target = server.fileAddress ("len", "moved", 4096);
    auto entry = serverEntry (server.address ("/files/redirect/moved?to=" + juce::URL::addEscapeChars (target, true)), "moved");
    {
        DownloadPool pool;
        ASSERT_TRUE (pool.start (entry));
        ASSERT_TRUE (waitUntilIdle (*entry));
    }
    EXPECT_TRUE (entry->available.load());
    EXPECT_EQ (home.modelsFolder().getChildFile ("moved.mrvz2").getSize(), 4096);
}

TEST (ModelDownload, AMisbehavingServerLeavesTheRowIdleNoTemporaryFileAndTheOldModel)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());

    const struct
    {
        const char* description;
        juce::String address;
    } cases[] = {
        { "body shorter than announced", server.fileAddress ("short", "m", 100000) },
        { "announced length 0, bytes follow", server.fileAddress ("zero", "m", 4096) },
        { "error status with a body", server.fileAddress ("notfound", "m", 4096) },
        { "length not a multiple of 8", server.fileAddress ("len", "m", 1001) },
        { "no length, not a multiple of 8", server.fileAddress ("nolen", "m", 1001) },
        { "no length, empty body", server.fileAddress ("nolen", "m", 0) },
        { "above the size cap", server.fileAddress ("huge", "m", 100 * 1024 * 1024) },
        { "redirect to a file", server.address ("/files/redirect/m?to=file:///etc/passwd") },
        { "redirect to plain http elsewhere", server.address ("/files/redirect/m?to=http://10.255.255.1/m") },
        { "unknown path", server.address ("/nothing/here") },
    };
    for (const auto& c : cases)
    {
        const ScopedModelsHome home;
        const auto model = home.addFile ("m.mrvz2", oldModel);
        auto entry = serverEntry (c.address, "m");
        {
            DownloadPool pool;
            ASSERT_TRUE (pool.start (entry)) << c.description;
            ASSERT_TRUE (waitUntilIdle (*entry)) << c.description;
        }
        EXPECT_EQ (entry->progress.load(), -1) << c.description;
        EXPECT_FALSE (entry->available.load()) << c.description;
        EXPECT_EQ (home.temporaryFiles(), juce::StringArray()) << c.description;
        EXPECT_EQ (contentOf (model), oldModel) << c.description;
    }
}

TEST (ModelDownload, AStalledServerTimesOutAndLeavesNothingBehind)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home;
    const auto model = home.addFile ("m.mrvz2", oldModel);
    auto entry = serverEntry (server.fileAddress ("stall", "m", 100000), "m");

    DownloadPool pool;
    ASSERT_TRUE (pool.start (entry));
    ASSERT_TRUE (waitUntilIdle (*entry, 30000));
    EXPECT_EQ (entry->progress.load(), -1);
    EXPECT_FALSE (entry->available.load());
    EXPECT_EQ (home.temporaryFiles(), juce::StringArray());
    EXPECT_EQ (contentOf (model), oldModel);
}

TEST (ModelDownload, RefusedNamesAndAddressesNeverTouchTheDisk)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const struct
    {
        juce::String name, address;
    } cases[] = {
        { "..", server.fileAddress ("len", "x", 4096) },
        { "~x", server.fileAddress ("len", "x", 4096) },
        { "a/b", server.fileAddress ("len", "x", 4096) },
        { "a\\b", server.fileAddress ("len", "x", 4096) },
        { "a:b", server.fileAddress ("len", "x", 4096) },
        { "", server.fileAddress ("len", "x", 4096) },
        { "fine", "file:///etc/hostname" },
        { "fine", "ftp://127.0.0.1/m" },
        { "fine", "http://10.255.255.1/m" },
    };
    for (const auto& c : cases)
    {
        const ScopedModelsHome home;
        auto entry = serverEntry (c.address, c.name);
        {
            DownloadPool pool;
            ASSERT_TRUE (pool.start (entry));
            ASSERT_TRUE (waitUntilIdle (*entry));
        }
        EXPECT_EQ (entry->progress.load(), -1) << c.name << " " << c.address;
        EXPECT_FALSE (entry->available.load());
        EXPECT_FALSE (home.modelsFolder().exists()) << c.name << " " << c.address;
    }
}

TEST (ModelDownload, AnEntryNeverHasTwoJobs)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home;
    auto entry = serverEntry (server.fileAddress ("held", "one", 100000), "one");
    auto sameName = serverEntry (server.fileAddress ("len", "one", 4096), "one");
    auto installed = std::make_shared<ModelEntry> ("/somewhere/two.mrvz2", "two", 3, true);

    DownloadPool pool;
    EXPECT_TRUE (pool.start (entry));
    EXPECT_FALSE (pool.start (entry));      // queued or running: busy
    EXPECT_FALSE (pool.start (sameName));   // another entry would write the same files
    EXPECT_FALSE (pool.start (installed));  // nothing to download
    EXPECT_EQ (pool.getNumJobs(), 1);
}

TEST (ModelDownload, AFourthDownloadQueuesBehindThreeAndClosingReturnsPromptly)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home;
    home.addFile ("d.mrvz2", oldModel);

    std::vector<std::shared_ptr<ModelEntry>> entries;
    for (const auto* name : { "a", "b", "c", "d" })
        entries.push_back (serverEntry (server.fileAddress ("held", name, 100000), name));

    auto pool = std::make_unique<DownloadPool>();
    for (auto& e : entries)
        ASSERT_TRUE (pool->start (e));

    // The first three receive their first chunk and hold; the fourth waits in the queue.
    ASSERT_TRUE (runMessagesUntil ([&] { return entries[0]->progress == 32 && entries[1]->progress == 32 && entries[2]->progress == 32; }, downloadTimeoutMs));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (entries[3]->progress.load(), -1);
    EXPECT_TRUE (entries[3]->downloading.load());
    EXPECT_EQ (pool->getNumJobs(), 4);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    pool.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);

    for (auto& e : entries)
    {
        EXPECT_EQ (e->progress.load(), -1) << e->name;
        EXPECT_FALSE (e->available.load()) << e->name;
        EXPECT_FALSE (e->downloading.load()) << e->name;
    }
    EXPECT_EQ (home.temporaryFiles(), juce::StringArray());
    EXPECT_EQ (contentOf (home.modelsFolder().getChildFile ("d.mrvz2")), oldModel);
}

TEST (ModelDownload, ClosingNeverWaitsLongerThanItsBoundForAJobThatIgnoresCancelling)
{
    // A job stuck where no cancellation reaches it (a network call that does not return).
    struct StuckJob : juce::ThreadPoolJob
    {
        StuckJob (juce::WaitableEvent& r, juce::WaitableEvent& f) : juce::ThreadPoolJob ("stuck"), release (r), finished (f) {}
        ~StuckJob() override { finished.signal(); }
        JobStatus runJob() override
        {
            release.wait (-1);
            return jobHasFinished;
        }
        juce::WaitableEvent& release;
        juce::WaitableEvent& finished;
    };

    juce::WaitableEvent release, finished;
    auto pool = std::make_unique<DownloadPool> (200, [&] (std::shared_ptr<ModelEntry>, std::shared_ptr<DownloadControl>)
    {
        return new StuckJob (release, finished);
    });
    ASSERT_TRUE (pool->start (serverEntry ("https://127.0.0.1/never-fetched", "stuck")));
    juce::Thread::sleep (50);

    pool.reset();   // returns while the job still runs
    EXPECT_FALSE (finished.wait (0));
    EXPECT_EQ (DownloadPool::getNumPoolsStillStopping(), 1);
    release.signal();
    EXPECT_TRUE (finished.wait (5000));
    EXPECT_TRUE (runMessagesUntil ([] { return DownloadPool::getNumPoolsStillStopping() == 0; }, 5000));
}
