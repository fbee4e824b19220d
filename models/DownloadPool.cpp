#include "models/DownloadPool.h"

#include "models/ModelDownloadThread.h"

DownloadPool::DownloadPool()
    : control (std::make_shared<DownloadControl>()), pool (numThreads)
{
}

DownloadPool::~DownloadPool()
{
    control->cancelAll();
    // Cancelled jobs end within one network poll. One that does not is still bounded by the
    // network time-out: wait for it rather than let the pool kill its thread.
    if (! pool.removeAllJobs (true, stopTimeoutMs))
        pool.removeAllJobs (true, -1);
}

bool DownloadPool::start (const std::shared_ptr<ModelEntry>& entry)
{
    if (entry == nullptr || entry->available.load() || entry->progress.load() != ModelEntry::idle)
        return false;

    bool expected = false;
    if (! entry->downloading.compare_exchange_strong (expected, true))
        return false;

    if (! control->claim (entry->name))
    {
        entry->downloading.store (false);
        return false;
    }

    pool.addJob (new ModelDownloadThread (entry, control), true);
    return true;
}
