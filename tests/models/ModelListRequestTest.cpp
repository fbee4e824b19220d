/*
 * Tests how the model list is read from a server and merged with the locally installed models. It
 * first checks parseAnswer on its own, then ModelManager end to end against a LoopbackServer whose
 * path picks a behaviour. Each ModelManager starts a fetch when it is constructed. waitForList
 * runs messages until isFetching turns false, then a little longer so the posted answer is
 * applied. The merged list puts installed models first and numbers ids from 1 in list order. It
 * drops server entries with unsafe or already listed names, and those with refused addresses.
 */
#include <gtest/gtest.h>

#include "models/DownloadPool.h"
#include "models/LoopbackServer.h"
#include "models/ModelListRequest.h"
#include "models/ModelManager.h"
#include "models/ModelTestSupport.h"

using testing_support::ListedModels;
using testing_support::LoopbackServer;
using testing_support::runMessagesUntil;
using testing_support::ScopedModelsHome;

namespace
{
// This bound is used both for waiting on a list and for waiting on a download to reach 32 %.
constexpr int answerTimeoutMs = 15000;

juce::StringArray namesOf (const std::vector<ModelListRequest::ServerModel>& models)
{
    juce::StringArray names;
    for (const auto& m : models)
        names.add (m.name);
    return names;
}

juce::StringArray namesOf (const SharedModelList& models)
{
    juce::StringArray names;
    for (const auto& m : models)
        names.add (m->name);
    return names;
}

void waitForList (ModelManager& manager)
{
    // An ASSERT inside a void helper only returns from the helper, so the calling test carries on
    // after a failure here.
    ASSERT_TRUE (runMessagesUntil ([&] { return ! manager.isFetching(); }, answerTimeoutMs));
    // The answer is delivered by a message posted just before the request ends.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
} // namespace

TEST (ModelListRequest, AnswersAreParsedByTagWithoutCaseAndByTheExactNameAttribute)
{
    const struct
    {
        const char* description;
        const char* text;
        juce::StringArray names;
    } cases[] = {
        { "plain list", R"(<Response><url name="a">https://h/a</url><url name="b">https://h/b</url></Response>)", { "a", "b" } },
        { "tags in other case", R"(<response><URL name="a">https://h/a</URL><Url name="b">https://h/b</Url></response>)", { "a", "b" } },
        { "Name with a capital is no name", R"(<Response><url Name="a">https://h/a</url><url name="b">x</url></Response>)", { "b" } },
        { "other tags are ignored", R"(<Response><model name="a">https://h/a</model><url name="b">x</url></Response>)", { "b" } },
        { "wrong root", R"(<Answer><url name="a">https://h/a</url></Answer>)", {} },
        { "not XML", "this is no list", {} },
        { "empty", "", {} },
        { "doctype", R"(<!DOCTYPE Response><Response><url name="a">https://h/a</url></Response>)", {} },
        { "entity", R"(<Response><!ENTITY a "b"><url name="a">https://h/a</url></Response>)", {} },
        { "doctype in lower case", R"(<!doctype Response><Response><url name="a">https://h/a</url></Response>)", {} },
    };
    // Each case lists the names parseAnswer keeps. Any document with a DOCTYPE or an entity
    // declaration, in either case, yields no entries at all.
    for (const auto& c : cases)
        EXPECT_EQ (namesOf (ModelListRequest::parseAnswer (c.text)), c.names) << c.description;

    // The address is kept exactly as written, with its newlines and spaces; parseAnswer does no
    // trimming.
    const auto spaced = ModelListRequest::parseAnswer ("<Response><url name=\"a\">\n  https://h/a  \n</url></Response>");
    ASSERT_EQ (spaced.size(), 1u);
    EXPECT_EQ (spaced[0].address, "\n  https://h/a  \n");
}

TEST (ModelListRequest, ServerModelsFollowTheInstalledOnesSkippingNamesAlreadyListedAndUnsafeEntries)
{
    const juce::String https = "https://127.0.0.1/never-fetched";
    // The server offers names differing only in case, a repeated name with a second address,
    // path-like and empty names, a file address and two plain http addresses.
    LoopbackServer server (ListedModels { { "installed", https },
                             { "Installed", https },
                             { "fresh", https },
                             { "fresh", https + "2" },
                             { "../escape", https },
                             { "~home", https },
                             { "", https },
                             { "local", "file:///etc/passwd" },
                             { "plain", "http://10.1.2.3/m.mrvz2" },
                             { "loopback", "http://127.0.0.1:9/m.mrvz2" } });
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home (server.address());
    // Only installed.mrvz2 is on disk, so just the first entry should be available.
    home.addFile ("installed.mrvz2", "x");

    ModelManager manager;
    waitForList (manager);

    // "Installed" stays beside "installed", because duplicates are matched with case. The second
    // "fresh" is dropped and the first one kept, as its path below shows. Of the plain http
    // entries, only the loopback one is accepted.
    EXPECT_EQ (namesOf (manager.models), juce::StringArray ({ "installed", "Installed", "fresh", "loopback" }));
    ASSERT_EQ (manager.models.size(), 4u);
    for (size_t i = 0; i < manager.models.size(); ++i)
    {
        const auto& entry = *manager.models[i];
        EXPECT_EQ (entry.id, (int) i + 1);
        // Entries that exist only on the server are not available, and they start with progress
        // -1.
        EXPECT_EQ (entry.available.load(), i == 0);
        EXPECT_EQ (entry.progress.load(), -1);
    }
    EXPECT_EQ (manager.models[2]->path, https);
    // Nothing was written for the refused names.
    EXPECT_EQ (home.modelsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (ModelListRequest, TheRequestSendsProductAndAnAnonymousMachineIdentifier)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home (server.address ("/echo"));
    ModelManager manager;
    waitForList (manager);
    ASSERT_EQ (manager.models.size(), 1u);
    // The identifier is a SHA-256 in hex, or empty on a machine that yields none.
    const auto name = manager.models[0]->name;
    // Only these two names pass. 64 is the number of hex digits in a SHA-256, and 0 is the case
    // where the machine yields no identifier.
    EXPECT_TRUE (name == "Quelora2_64_hex" || name == "Quelora2_0_hex") << name;
}

TEST (ModelListRequest, AMisbehavingServerLeavesTheInstalledModelsOnly)
{
    LoopbackServer server (ListedModels { { "offered", "https://127.0.0.1/m" } });
    ASSERT_TRUE (server.isRunning());

    const struct
    {
        const char* mode;
        bool listed;
    } cases[] = {
        { "/ok", true },         // the reference: this list does offer a model
        { "/exact", true },      // 32,767 bytes fit
        { "/big", false },       // cut at 32,767 bytes, no longer XML
        { "/biglen", false },    // announced beyond the limit
        { "/doctype", false },   // entity declarations are refused unparsed
        { "/status404", false }, // a list under an error status is not used
        { "/zero", false },      // announced length 0
        { "/short", false },     // fewer bytes than announced
        { "/nosuchmode", false },
    };
    // Each mode gets a new home and manager with mine.mrvz2 installed, so only the server's answer
    // differs between cases.
    for (const auto& c : cases)
    {
        const ScopedModelsHome home (server.address (c.mode));
        home.addFile ("mine.mrvz2", "x");
        ModelManager manager;
        waitForList (manager);
        // The installed model stays in every case. "offered" follows it only when the answer was
        // accepted.
        EXPECT_EQ (namesOf (manager.models), c.listed ? juce::StringArray ({ "mine", "offered" }) : juce::StringArray ({ "mine" })) << c.mode;
    }
}

TEST (ModelListRequest, ClosingWhileTheServerStallsReturnsPromptly)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home (server.address ("/stall"));

    auto manager = std::make_unique<ModelManager>();
    // The fetch begins in the constructor, and against /stall it is still running 300 ms later.
    EXPECT_TRUE (manager->isFetching());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_TRUE (manager->isFetching());

    // Destroying the manager in the middle of a request must return within 1.5 s instead of
    // waiting for the stalled server.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    manager.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1500.0);
}

TEST (ModelListRequest, RefreshRescansAndAsksAgain)
{
    LoopbackServer server (ListedModels { { "offered", "https://127.0.0.1/m" }, { "later", "https://127.0.0.1/l" } });
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home (server.address());
    ModelManager manager;
    waitForList (manager);
    EXPECT_EQ (namesOf (manager.models), juce::StringArray ({ "offered", "later" }));

    // Once "later" is installed, a rescan and a new fetch move it to the front as an available
    // entry, and "offered" is renumbered to id 2.
    home.addFile ("later.mrvz2", "x");
    manager.scanLocalModels();
    manager.fetchModelList();
    waitForList (manager);
    EXPECT_EQ (namesOf (manager.models), juce::StringArray ({ "later", "offered" }));
    EXPECT_TRUE (manager.models[0]->available.load());
    EXPECT_EQ (manager.models[1]->id, 2);
}

TEST (ModelListRequest, AnUnreachableServerLeavesTheInstalledModelsOnly)
{
    // A loopback port nobody listens on: the connection is refused at once.
    juce::StreamingSocket probe;
    // Port 0 lets the system pick a free port. Closing the listener right away leaves that port
    // with nobody listening.
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const auto port = probe.getBoundPort();
    probe.close();

    const ScopedModelsHome home ("http://127.0.0.1:" + juce::String (port));
    home.addFile ("mine.mrvz2", "x");
    ModelManager manager;
    waitForList (manager);
    // A refused connection still ends the fetch, leaving only the installed model in the list.
    EXPECT_EQ (namesOf (manager.models), juce::StringArray ({ "mine" }));
}

TEST (ModelListRequest, RefreshKeepsTheEntryOfARunningDownload)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    // There are two servers: one serves the file, and the other lists that file's address under
    // the name "held".
    LoopbackServer listServer (ListedModels { { "held", server.fileAddress ("held", "held", 100000) } });
    ASSERT_TRUE (listServer.isRunning());
    const ScopedModelsHome home (listServer.address());

    ModelManager manager;
    waitForList (manager);
    ASSERT_EQ (manager.models.size(), 1u);
    // The test keeps a shared_ptr copy, so it can compare the entry's identity after the refresh.
    const auto running = manager.models[0];

    DownloadPool pool;
    ASSERT_TRUE (pool.start (running));
    ASSERT_TRUE (runMessagesUntil ([&] { return running->progress == 32; }, answerTimeoutMs));

    // The refresh runs while the download is still running at 32 %.
    manager.scanLocalModels();
    manager.fetchModelList();
    waitForList (manager);
    ASSERT_EQ (manager.models.size(), 1u);
    // The same entry, still showing its progress, so it cannot be started a second time.
    EXPECT_EQ (manager.models[0], running);
    EXPECT_EQ (manager.models[0]->progress.load(), 32);
    EXPECT_FALSE (pool.start (manager.models[0]));
}
