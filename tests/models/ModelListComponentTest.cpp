/*
 * Tests the model table: the status text for each entry state, which clicks start a download
 * through the table's pool, how a double-click picks an installed row and then asks to close, the
 * colours rows are painted in, and that a running download's percentage is repainted only when it
 * changes. The download tests point entries at LoopbackServer addresses and run under a
 * ScopedModelsHome. Rows are addressed by index into the shared list the table is built on. Clicks
 * are sent straight to cellClicked or cellDoubleClicked with an event made by clickOn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "models/LoopbackServer.h"
#include "models/ModelListComponent.h"
#include "models/ModelTestSupport.h"

using testing_support::clickOn;
using testing_support::LoopbackServer;
using testing_support::runMessagesUntil;
using testing_support::ScopedModelsHome;

TEST (ModelListComponent, StatusTextFollowsTheEntry)
{
    ModelEntry installed ("/m/a.mrvz2", "a", 1, true);
    ModelEntry offered ("https://h/b", "b", 2, false);
    ModelEntry loading ("https://h/c", "c", 3, false);
    // This entry has a progress value while downloading is still false, and it shows as a
    // percentage, so statusText reads progress even when the flag is off.
    loading.progress = 42;
    ModelEntry waiting ("https://h/d", "d", 4, false);   // queued, or a body of unknown length
    waiting.downloading = true;
    ModelEntry failed ("https://h/e", "e", 5, false);
    failed.progress = ModelEntry::failed;
    // Here downloading wins over a failed progress, so a restarted row shows downloading instead
    // of the old failure.
    ModelEntry retrying ("https://h/f", "f", 6, false);
    retrying.progress = ModelEntry::failed;
    retrying.downloading = true;
    EXPECT_EQ (ModelListComponent::statusText (installed), "available");
    EXPECT_EQ (ModelListComponent::statusText (offered), "click to download!");
    EXPECT_EQ (ModelListComponent::statusText (loading), "42 %");
    EXPECT_EQ (ModelListComponent::statusText (waiting), "downloading...");
    EXPECT_EQ (ModelListComponent::statusText (failed), "download failed");
    EXPECT_EQ (ModelListComponent::statusText (retrying), "downloading...");
}

TEST (ModelListComponent, OnlyAClickOnTheStatusOfAnIdleDownloadableRowStartsOneJob)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home;
    // Row 0 is installed. Rows 1 and 2 are two separate addresses on the local server, so each can
    // get a job of its own.
    SharedModelList models {
        std::make_shared<ModelEntry> ("/m/a.mrvz2", "a", 1, true),
        std::make_shared<ModelEntry> (server.fileAddress ("held", "b", 100000), "b", 2, false),
        std::make_shared<ModelEntry> (server.fileAddress ("held", "c", 100000), "c", 3, false),
    };
    ModelListComponent table (&models);
    table.setSize (300, 200);
    const auto click = clickOn (table);

    // None of these clicks may start a job: the name column, the status of the installed row 0,
    // and rows past either end of the three-entry list.
    table.cellClicked (1, ModelListComponent::nameColumn, click);
    table.cellClicked (0, ModelListComponent::statusColumn, click);
    table.cellClicked (7, ModelListComponent::statusColumn, click);
    table.cellClicked (-1, ModelListComponent::statusColumn, click);
    EXPECT_EQ (table.downloadPool.getNumJobs(), 0);

    // The first status click on row 1 queues one job. The second click comes before any data has
    // arrived, and it must already find the row busy.
    table.cellClicked (1, ModelListComponent::statusColumn, click);
    table.cellClicked (1, ModelListComponent::statusColumn, click);   // queued or waiting for data: busy
    EXPECT_EQ (table.downloadPool.getNumJobs(), 1);
    // Once progress reads 32 the download is known to be running. A click now is refused too, so
    // the busy check covers running jobs and not only queued ones.
    ASSERT_TRUE (runMessagesUntil ([&] { return models[1]->progress == 32; }, 10000));
    table.cellClicked (1, ModelListComponent::statusColumn, click);
    EXPECT_EQ (table.downloadPool.getNumJobs(), 1);

    // Row 2 does not depend on row 1's state, so its click adds a second job.
    table.cellClicked (2, ModelListComponent::statusColumn, click);
    EXPECT_EQ (table.downloadPool.getNumJobs(), 2);
}

TEST (ModelListComponent, ADoubleClickPicksOnlyAvailableRowsThenCloses)
{
    SharedModelList models {
        std::make_shared<ModelEntry> ("/m/a.mrvz2", "a", 1, true),
        std::make_shared<ModelEntry> ("https://h/b", "b", 2, false),
    };
    ModelListComponent table (&models);
    juce::StringArray events;
    table.onModelChosen = [&] (juce::String path) { events.add ("chosen " + path); };
    table.onClose = [&] { events.add ("close"); };
    const auto click = clickOn (table, 2);

    // Row 1 is not installed and row 5 does not exist. Neither may choose, close or start a
    // download.
    table.cellDoubleClicked (1, ModelListComponent::statusColumn, click);
    table.cellDoubleClicked (5, ModelListComponent::nameColumn, click);
    EXPECT_TRUE (events.isEmpty());
    EXPECT_EQ (table.downloadPool.getNumJobs(), 0);

    // Row 0 is available: onModelChosen gets its path first, and onClose follows in that order.
    table.cellDoubleClicked (0, ModelListComponent::statusColumn, click);
    EXPECT_EQ (events, juce::StringArray ({ "chosen /m/a.mrvz2", "close" }));
}

TEST (ModelListComponent, RowsAreDrawnSelectedInCyanOnGreyOthersWhiteOnBlack)
{
    SharedModelList models {
        std::make_shared<ModelEntry> ("/m/a.mrvz2", "selected row", 1, true),
        std::make_shared<ModelEntry> ("https://h/b", "other row", 2, false),
    };
    ModelListComponent table (&models);
    table.setBounds (0, 0, 300, 120);
    // Selecting row 0 before the snapshot makes it paint in the selected colours.
    table.selectRow (0);
    const auto image = table.createComponentSnapshot (table.getLocalBounds());

    const auto header = table.getHeaderHeight();
    const auto rowHeight = table.getRowHeight();
    // Counts the pixels of one colour inside a row's band. It leaves out the top and bottom pixel
    // lines and the left and right margins, so only the row's inside is counted.
    const auto countIn = [&] (int row, juce::Colour colour)
    {
        int count = 0;
        for (int y = header + row * rowHeight + 1; y < header + (row + 1) * rowHeight - 1; ++y)
            for (int x = 2; x < 280; ++x)
                count += image.getPixelAt (x, y) == colour ? 1 : 0;
        return count;
    };
    // Each row must be mostly its background colour, carry some pixels of its text colour, and
    // hold none of the other row's text colour.
    const juce::Colour grey (0xff141414), black (0xff000000), cyan (0xff00ffff), white (0xffffffff);
    EXPECT_GT (countIn (0, grey), 1000);
    EXPECT_GT (countIn (0, cyan), 10);
    EXPECT_EQ (countIn (0, white), 0);
    EXPECT_GT (countIn (1, black), 1000);
    EXPECT_GT (countIn (1, white), 10);
    EXPECT_EQ (countIn (1, cyan), 0);
}

namespace
{
/** Records the areas a component is asked to repaint. */
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        record();
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        record();
        return true;
    }
    void releaseResources() override {}

    // Counts each invalidation. When an entry is watched, it also stores the progress that entry
    // held at that moment, so the test can match a repaint to a value without racing the download
    // thread.
    void record()
    {
        ++invalidations;
        if (watched != nullptr)
            progressAtInvalidation.push_back (watched->progress);
    }

    int invalidations = 0;
    // This stays null until the test starts watching, so repaints before that add no progress
    // values.
    const ModelEntry* watched = nullptr;
    std::vector<int> progressAtInvalidation;
};
} // namespace

TEST (ModelListComponent, ARunningDownloadsPercentageIsRepaintedAsItChanges)
{
    LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    const ScopedModelsHome home;
    SharedModelList models { std::make_shared<ModelEntry> (server.fileAddress ("held", "b", 100000), "b", 1, false) };
    ModelListComponent table (&models);
    table.setBounds (0, 0, 300, 200);
    table.setVisible (true);
    // The table takes the recorder as its cached image, so each repaint request on it reaches
    // invalidate or invalidateAll.
    auto* recorder = new RepaintRecorder();
    table.setCachedComponentImage (recorder);

    // After the first half second, an idle table must not ask for any repaint during a further
    // half second of timer ticks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);   // the first ticks settle
    recorder->invalidations = 0;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (recorder->invalidations, 0);   // nothing changes, nothing is repainted

    // The repaint that shows 32 % may come before or after this thread sees the value change,
    // so each repaint records the progress it was made for.
    recorder->watched = models[0].get();
    table.cellClicked (0, ModelListComponent::statusColumn, clickOn (table));
    ASSERT_TRUE (runMessagesUntil ([&] { return models[0]->progress == 32; }, 10000));
    // Two refresh intervals plus slack give the table's timer at least one tick after progress
    // reached 32.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (2 * ModelListComponent::refreshIntervalMs + 50);
    const auto& seen = recorder->progressAtInvalidation;
    EXPECT_NE (std::find (seen.begin(), seen.end(), 32), seen.end());
    // The table owns its cached image, so passing nullptr deletes the recorder here, while the
    // watched entry still exists.
    table.setCachedComponentImage (nullptr);
}
