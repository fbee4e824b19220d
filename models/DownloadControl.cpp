/*
 * Coordinates the download jobs of one pool through a single mutex. claim and release stop two
 * jobs from using names that differ only in case. attach, detach and cancelAll track the live
 * streams so that one call cuts them all.
 */
#include "models/DownloadControl.h"

#include <algorithm>

bool DownloadControl::claim (const juce::String& name)
{
    // Compared without case: on the file systems of macOS and Windows "A" and "a" are one file.
    const std::lock_guard<std::mutex> guard (lock);
    if (claimedNames.contains (key (name)))
        return false;
    claimedNames.add (key (name));
    return true;
}

void DownloadControl::release (const juce::String& name)
{
    const std::lock_guard<std::mutex> guard (lock);
    claimedNames.removeString (key (name));
}

void DownloadControl::attach (juce::WebInputStream* stream)
{
    const std::lock_guard<std::mutex> guard (lock);
    streams.push_back (stream);
    // Checked under the same lock as cancelAll, so a stream attached after shutdown is cancelled
    // right here.
    if (cancelled.load())
        stream->cancel();
}

void DownloadControl::detach (juce::WebInputStream* stream)
{
    const std::lock_guard<std::mutex> guard (lock);
    streams.erase (std::remove (streams.begin(), streams.end(), stream), streams.end());
}

void DownloadControl::cancelAll()
{
    const std::lock_guard<std::mutex> guard (lock);
    cancelled.store (true);
    for (auto* stream : streams)
        stream->cancel();
}
