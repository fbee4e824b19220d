#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

#include "models/DownloadControl.h"
#include "models/ModelEntry.h"

/** The slowest a download may be, averaged over each window; the network library itself only
    gives up on a server slower than 100 bytes a second. */
struct MinimumDownloadRate
{
    int bytesPerSecond = 1024;
    int windowMs = 12000;
};

/**
    Downloads one model file into the Models folder on a pool thread.

    The body goes into "<name>.<random>.temp"; only a complete download (the announced length, or a clean
    end of a stream without one; a non-empty multiple of 8 bytes; under the size cap; written and
    flushed without error) that reads as a model the slots can run replaces "<name>.mrvz2", by
    moving the temporary file over it. A server slower than the minimum rate is given up on.
    Anything else deletes the temporary file, marks the entry failed (or idle when the pool was
    shutting down) and leaves an existing model alone.
*/
class ModelDownloadThread : public juce::ThreadPoolJob
{
public:
    static constexpr int outputBufferSize = 32768;
    static constexpr float progressScale = 100.0f;

    using MinimumRate = MinimumDownloadRate;

    /** The entry must be claimed already (its downloading flag and its name in control); the
        job gives both back when it is destroyed, whether it ran or not. */
    ModelDownloadThread (std::shared_ptr<ModelEntry> entry, std::shared_ptr<DownloadControl> control, MinimumRate minimumRate = {});
    ~ModelDownloadThread() override;

    JobStatus runJob() override;

private:
    void removeStaleTemporaryFiles (const juce::File& folder) const;
    bool download();
    bool holdsModel (const juce::File& file, juce::int64 size) const;
    bool stopRequested();
    void setProgress (int percent);

    std::shared_ptr<ModelEntry> entry;
    std::mutex entryMutex;
    std::shared_ptr<DownloadControl> control;
    juce::String name;
    const MinimumRate minimumRate;
    juce::WebInputStream* attachedStream = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelDownloadThread)
};
