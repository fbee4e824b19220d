#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <vector>

/**
    What the download jobs of one pool share with the pool's owner: the names being downloaded
    (so two entries of the same name never write the same files) and the open network streams
    (so closing the window can cut them at once instead of waiting for a read to time out).
*/
class DownloadControl
{
public:
    /** Takes a model name for one job; false when another job of this pool holds it. */
    bool claim (const juce::String& name);
    void release (const juce::String& name);

    /** A job's stream, cancelled at once if the pool is shutting down. */
    void attach (juce::WebInputStream* stream);
    void detach (juce::WebInputStream* stream);

    /** Cancels every attached stream and makes the jobs stop at their next chunk. */
    void cancelAll();
    bool isCancelled() const noexcept { return cancelled.load(); }
    /** The flag behind isCancelled(), for work that looks at a stop flag (a model's parse). */
    const std::atomic<bool>& cancelFlag() const noexcept { return cancelled; }

private:
    static juce::String key (const juce::String& name) { return name.toLowerCase(); }

    std::mutex lock;
    juce::StringArray claimedNames;
    std::vector<juce::WebInputStream*> streams;
    std::atomic<bool> cancelled { false };
};
