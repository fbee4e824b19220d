#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

#include "models/DownloadControl.h"
#include "models/ModelEntry.h"

/**
    The model table's three download threads. Further jobs wait in the order they were started.

    Destroying the pool cuts the running downloads (their streams are cancelled, and the jobs stop
    at their next chunk) and drops the queued ones, so closing the models window returns promptly.
    It waits at most stopTimeoutMs: a job that still runs then is left to a thread of its own,
    which finishes it and the pool, so the message thread never waits longer and no thread is
    killed.
*/
class DownloadPool
{
public:
    static constexpr int numThreads = 3;
    static constexpr int defaultStopTimeoutMs = 5000;

    /** Makes the job for a claimed entry; the default downloads it (ModelDownloadThread). */
    using JobFactory = std::function<juce::ThreadPoolJob* (std::shared_ptr<ModelEntry>, std::shared_ptr<DownloadControl>)>;

    explicit DownloadPool (int stopTimeoutMs = defaultStopTimeoutMs, JobFactory makeJob = {});
    ~DownloadPool();

    /** Queues a download for an entry that is not available, idle or failed, and not already taken
        by a job (of this entry or of another entry with the same name). Returns whether a job was
        queued. */
    bool start (const std::shared_ptr<ModelEntry>& entry);

    /** Pools destroyed while a job still ran, whose threads have not finished yet. */
    static int getNumPoolsStillStopping() noexcept { return poolsStillStopping.load(); }

    /** Jobs queued or running. */
    int getNumJobs() const noexcept { return pool->getNumJobs(); }

private:
    std::shared_ptr<DownloadControl> control;
    const int stopTimeoutMs;
    JobFactory makeJob;
    std::unique_ptr<juce::ThreadPool> pool;
    static inline std::atomic<int> poolsStillStopping { 0 };

    JUCE_DECLARE_NON_COPYABLE (DownloadPool)
};
