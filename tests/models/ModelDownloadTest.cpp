/*
 * Exercises DownloadPool and ModelDownloadThread against the loopback server, whose modes send
 * whole, paced, trickling, stalled, held, redirected or malformed bodies. Each test sets up a
 * ScopedModelsHome and starts entries through the pool. It then pumps the message loop until an
 * entry's downloading flag drops and checks the entry's progress and available flag, the temporary
 * files left in the Models folder, and whether an existing model kept its old bytes. Progress is
 * -1 until a percentage is known, counts up to 100 while bytes of a known length arrive, and
 * becomes ModelEntry::failed after any refusal or error.
 */
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "models/DownloadPool.h"
#include "models/ModelDownloadThread.h"
#include "models/ModelListComponent.h"
#include "models/LoopbackServer.h"
#include "models/ModelTestSupport.h"
#include "models/ModelsFolder.h"
#include "engine/ModelFile.h"
#include "support/FakeModels.h"

#include <algorithm>
#include <set>

using testing_support::LoopbackServer;
using testing_support::runMessagesUntil;
using testing_support::ScopedModelsHome;

namespace
{
constexpr int downloadTimeoutMs = 20000;

std::shared_ptr<ModelEntry> serverEntry (const juce::String& address, const juce::String& name)
{
    // The last argument false, unlike the true given to the installed entry further down, leaves
    // this an entry the pool will download.
    return std::make_shared<ModelEntry> (address, name, 1, false);
}

bool waitUntilIdle (const ModelEntry& entry, int timeoutMs = downloadTimeoutMs)
{
    // Returns true once the downloading flag clears, or false if timeoutMs passes first.
    return runMessagesUntil ([&] { return ! entry.downloading.load(); }, timeoutMs);
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// Failure tests seed the model file with these bytes; finding them afterwards shows the download
// did not overwrite the model.
const juce::MemoryBlock oldModel ("old model", 8);

/** A model file outside the Models folder for a server to send (its "source"). */
struct ServedModel
{
    explicit ServedModel (const juce::MemoryBlock& bytes) { file.getFile().replaceWithData (bytes.getData(), bytes.getSize()); }
    juce::String path() const { return file.getFile().getFullPathName(); }
    juce::TemporaryFile file { ".mrvz2" };
};

juce::MemoryBlock modelFileOf (const std::string& text)
{
    // Encrypts the text so the server can send a model file that is well formed but of another
    // shape.
    return ModelFile::encrypt (juce::MemoryBlock (text.data(), text.size()));
}
} // namespace

TEST (ModelDownload, ACompleteDownloadReportsEachChunkAndReplacesTheModel)
{
    const auto model = testing_support::smallModelFile();
    const ServedModel served (model);
    LoopbackServer server ({ { "voice", served.path() } });
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home;
    home.addFile ("voice.mrvz2", oldModel);
    // A temporary file two hours old counts as an abandoned leftover and must be removed. The
    // fresh one with a number in its name belongs to a live writer and must survive.
    home.addFile ("voice.temp", juce::String ("left by an earlier attempt")).setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2));
    const auto busy = home.addFile ("voice.1234.temp", juce::String ("another window is writing this"));

    // Paced mode pauses 150 ms between chunks so the message loop can see each percentage; source
    // picks the listed model to send.
    auto entry = serverEntry (server.fileAddress ("paced", "voice", 0, "pause=150&source=voice"), "voice");
    std::vector<int> seen;
    {
        DownloadPool pool;
        ASSERT_TRUE (pool.start (entry));
        // Only changes of progress are recorded, giving the sequence of distinct values.
        runMessagesUntil ([&]
        {
            const auto p = entry->progress.load();
            if (seen.empty() || seen.back() != p)
                seen.push_back (p);
            return ! entry->downloading.load();
        }, downloadTimeoutMs);
    }
    // The server pauses after each 32 KiB: the percentage shows each of those steps, and only climbs.
    EXPECT_EQ (seen.front(), -1);
    EXPECT_EQ (seen.back(), 100);
    // Every value after the initial -1 must be non-decreasing.
    EXPECT_TRUE (std::is_sorted (seen.begin() + 1, seen.end()));
    // Each chunk boundary's truncated percentage must have been seen. For a 100000-byte model
    // those would be 32, 65 and 98.
    for (size_t sent = 32768; sent < model.getSize(); sent += 32768)
    {
        const auto step = (int) ((float) sent / (float) model.getSize() * 100.0f);
        EXPECT_NE (std::find (seen.begin(), seen.end(), step), seen.end()) << step;
    }
    EXPECT_TRUE (entry->available.load());
    EXPECT_EQ (contentOf (home.modelsFolder().getChildFile ("voice.mrvz2")), model);
    EXPECT_FALSE (home.modelsFolder().getChildFile ("voice.temp").exists());
    EXPECT_TRUE (busy.exists());
}

TEST (ModelDownload, WithoutALengthProgressStaysIdleUntilAvailable)
{
    const ServedModel served (testing_support::smallModelFile());
    LoopbackServer server ({ { "quiet", served.path() } });
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home;
    // The Models folder does not exist yet, so the download itself has to create it.
    ASSERT_FALSE (home.modelsFolder().exists());

    auto entry = serverEntry (server.fileAddress ("nolen", "quiet", 0, "source=quiet"), "quiet");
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
    // Without a length no percentage can be computed, so -1 is the only value ever shown.
    EXPECT_EQ (seen, (std::set<int> { -1 }));
    EXPECT_TRUE (entry->available.load());
    EXPECT_EQ (contentOf (home.modelsFolder().getChildFile ("quiet.mrvz2")), testing_support::smallModelFile());
}

TEST (ModelDownload, RedirectsAreFollowedWhenTheyLeadToAnAcceptableAddress)
{
    const ServedModel served (testing_support::smallModelFile());
    LoopbackServer server ({ { "moved", served.path() } });
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home;
    const auto target = server.fileAddress ("len", "moved", 0, "source=moved");
    // The whole target address is escaped into the to parameter of the redirect endpoint.
    auto entry = serverEntry (server.address ("/files/redirect/moved?to=" + juce::URL::addEscapeChars (target, true)), "moved");
    {
        DownloadPool pool;
        ASSERT_TRUE (pool.start (entry));
        ASSERT_TRUE (waitUntilIdle (*entry));
    }
    EXPECT_TRUE (entry->available.load());
    EXPECT_EQ (home.modelsFolder().getChildFile ("moved.mrvz2").getSize(), (juce::int64) testing_support::smallModelFile().getSize());
}

TEST (ModelDownload, WhatIsNoUsableModelLeavesTheRowFailedNoTemporaryFileAndTheOldModel)
{
    testing_support::FakeModelSpec otherShape;
    otherShape.historyFrames = 2;
    // misfit is a valid encrypted model with a different historyFrames value. plain is the small
    // model's text left unencrypted.
    const ServedModel good (testing_support::smallModelFile()), misfit (modelFileOf (testing_support::fakeModelJson (otherShape))),
        plain (juce::MemoryBlock (testing_support::smallModelText().data(), testing_support::smallModelText().size()));
    LoopbackServer server ({ { "good", good.path() }, { "misfit", misfit.path() }, { "plain", plain.path() } });
    ASSERT_TRUE (server.isRunning());

    // The cases cover wrong lengths, bodies that are not a multiple of 8 bytes, error statuses,
    // the size cap, redirects to other schemes or hosts, and content that decrypts to no model or
    // to a model that does not fit.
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
        { "a 48-byte page with status 200", server.fileAddress ("len", "m", 48) },
        { "whole blocks that decrypt to no model", server.fileAddress ("len", "m", 100000) },
        { "no length, no model", server.fileAddress ("nolen", "m", 4096) },
        { "a model body longer than its length", server.fileAddress ("long", "m", 0, "source=good") },
        { "a model body shorter than its length", server.fileAddress ("short", "m", 0, "source=good") },
        { "a model of another shape", server.fileAddress ("len", "m", 0, "source=misfit") },
        { "a model text not encrypted", server.fileAddress ("len", "m", 0, "source=plain") },
    };
    for (const auto& c : cases)
    {
        // Each case gets a fresh home seeded with the old model, which must survive the failure.
        const ScopedModelsHome home;
        const auto model = home.addFile ("m.mrvz2", oldModel);
        auto entry = serverEntry (c.address, "m");
        {
            DownloadPool pool;
            ASSERT_TRUE (pool.start (entry)) << c.description;
            ASSERT_TRUE (waitUntilIdle (*entry)) << c.description;
        }
        EXPECT_EQ (entry->progress.load(), ModelEntry::failed) << c.description;
        EXPECT_FALSE (entry->available.load()) << c.description;
        EXPECT_EQ (home.temporaryFiles(), juce::StringArray()) << c.description;
        EXPECT_EQ (contentOf (model), oldModel) << c.description;
    }

    // A failed row may be tried again, and then succeeds with a good server.
    const ScopedModelsHome home;
    // The 48-byte page fails first. Changing the path and starting the same entry again shows that
    // a failed entry is not stuck.
    auto entry = serverEntry (server.fileAddress ("len", "m", 48), "m");
    DownloadPool pool;
    ASSERT_TRUE (pool.start (entry));
    ASSERT_TRUE (waitUntilIdle (*entry));
    ASSERT_EQ (entry->progress.load(), ModelEntry::failed);
    entry->path = server.fileAddress ("len", "m", 0, "source=good");
    ASSERT_TRUE (pool.start (entry));
    ASSERT_TRUE (waitUntilIdle (*entry));
    EXPECT_TRUE (entry->available.load());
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
    // The wait allows 30 seconds, longer than the usual 20, for the download's own timeout to end
    // it.
    ASSERT_TRUE (waitUntilIdle (*entry, 30000));
    EXPECT_EQ (entry->progress.load(), ModelEntry::failed);
    EXPECT_FALSE (entry->available.load());
    EXPECT_EQ (home.temporaryFiles(), juce::StringArray());
    EXPECT_EQ (contentOf (model), oldModel);
}

TEST (ModelDownload, AServerBelowTheMinimumRateIsGivenUpOnWhileTheRowShowsItsProgress)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home;
    const auto model = home.addFile ("m.mrvz2", oldModel);
    // 128 bytes a second keeps the network library's own time-out quiet; the whole body would take
    // thirteen minutes. The rate asked for here is lower than the plug-in's, the window shorter.
    auto entry = serverEntry (server.fileAddress ("trickle", "m", 100000, "rate=128"), "m");
    const MinimumDownloadRate rate { 512, 2000 };

    // The factory swaps in a thread that uses this rate, while the pool keeps its default stop
    // timeout.
    DownloadPool pool (DownloadPool::defaultStopTimeoutMs, [rate] (std::shared_ptr<ModelEntry> e, std::shared_ptr<DownloadControl> control)
    { return new ModelDownloadThread (std::move (e), std::move (control), rate); });
    ASSERT_TRUE (pool.start (entry));
    // The status reads "downloading..." before any percentage is known, then ends in " %" once
    // progress is known.
    EXPECT_EQ (ModelListComponent::statusText (*entry), "downloading...");
    ASSERT_TRUE (runMessagesUntil ([&] { return entry->progress.load() >= 0; }, downloadTimeoutMs));
    EXPECT_EQ (ModelListComponent::statusText (*entry).getLastCharacters (2), " %");

    // The rate check, not completion, has to end the download within 30 seconds.
    ASSERT_TRUE (waitUntilIdle (*entry, 30000));
    EXPECT_EQ (entry->progress.load(), ModelEntry::failed);
    EXPECT_EQ (ModelListComponent::statusText (*entry), "download failed");
    EXPECT_EQ (home.temporaryFiles(), juce::StringArray());
    EXPECT_EQ (contentOf (model), oldModel);
}

TEST (ModelDownload, RefusedNamesAndAddressesNeverTouchTheDisk)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const struct
    {
        // The names hold a parent reference, a tilde, path separators, a colon or nothing at all.
        // The addresses use file, ftp, or plain http to a host other than 127.0.0.1.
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
        EXPECT_EQ (entry->progress.load(), ModelEntry::failed) << c.name << " " << c.address;
        EXPECT_FALSE (entry->available.load());
        // Every case fails before anything is written, so the Models folder is never even created.
        EXPECT_FALSE (home.modelsFolder().exists()) << c.name << " " << c.address;
    }
}

TEST (ModelDownload, AnEntryNeverHasTwoJobs)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home;
    // Held mode keeps the first job busy, so the later starts meet a running job.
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
    // After the first three reach 32, the truncated percentage for a first 32 KiB chunk of 100000
    // bytes, a further 300 ms shows the fourth is not merely late.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (entries[3]->progress.load(), -1);
    // A queued entry already counts as downloading, and getNumJobs includes it.
    EXPECT_TRUE (entries[3]->downloading.load());
    EXPECT_EQ (pool->getNumJobs(), 4);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destroying the pool must cancel all four jobs, the held ones included, within 2 seconds.
    pool.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);

    // Cancelled entries return to their starting state: progress -1, not available, not
    // downloading, with no temporary files and the old model unchanged.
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
        // The destructor signals finished, so finished shows when the pool actually deletes the
        // job.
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
    // The 200 ms stop timeout bounds how long destroying the pool waits. The factory ignores the
    // entry, so its address is never fetched.
    auto pool = std::make_unique<DownloadPool> (200, [&] (std::shared_ptr<ModelEntry>, std::shared_ptr<DownloadControl>)
    {
        return new StuckJob (release, finished);
    });
    ASSERT_TRUE (pool->start (serverEntry ("https://127.0.0.1/never-fetched", "stuck")));
    // The short sleep lets the pool start running the job before the pool is destroyed.
    juce::Thread::sleep (50);

    pool.reset();   // returns while the job still runs
    EXPECT_FALSE (finished.wait (0));
    // A pool still waiting on its job is counted globally until that job ends.
    EXPECT_EQ (DownloadPool::getNumPoolsStillStopping(), 1);
    release.signal();
    EXPECT_TRUE (finished.wait (5000));
    // Once the job is released, the count returns to 0, polled while messages run.
    EXPECT_TRUE (runMessagesUntil ([] { return DownloadPool::getNumPoolsStillStopping() == 0; }, 5000));
}
