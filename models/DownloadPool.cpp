#include "models/DownloadPool.h"

#include "models/ModelDownloadThread.h"

#include <thread>

DownloadPool::DownloadPool (int stopTimeout, JobFactory jobFactory)
    : control (std::make_shared<DownloadControl>()),
      stopTimeoutMs (stopTimeout),
      makeJob (std::move (jobFactory)),
      pool (std::make_unique<juce::ThreadPool> (numThreads))
{
    if (! makeJob)
        makeJob = [] (std::shared_ptr<ModelEntry> entry, std::shared_ptr<DownloadControl> sharedControl)
        { return new ModelDownloadThread (std::move (entry), std::move (sharedControl)); };
}

DownloadPool::~DownloadPool()
{
    control->cancelAll();
    // Cancelled jobs end within one network poll.
    if (pool->removeAllJobs (true, stopTimeoutMs))
        return;

    // One that does not must neither hold the message thread nor be killed (JUCE's pool would
    // kill its thread): the jobs own what they use, so another thread can wait for them.
    ++poolsStillStopping;
    std::thread ([orphan = std::move (pool)]() mutable
    {
        orphan->removeAllJobs (true, -1);
        orphan.reset();
        --poolsStillStopping;
    }).detach();
}

bool DownloadPool::start (const std::shared_ptr<ModelEntry>& entry)
{
    if (entry == nullptr || entry->available.load())
        return false;
    if (const auto progress = entry->progress.load(); progress != ModelEntry::idle && progress != ModelEntry::failed)
        return false;

    bool expected = false;
    if (! entry->downloading.compare_exchange_strong (expected, true))
        return false;

    if (! control->claim (entry->name))
    {
        entry->downloading.store (false);
        return false;
    }

    pool->addJob (makeJob (entry, control), true);
    return true;
}
