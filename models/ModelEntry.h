#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

/**
    One model of a model list: an installed file, the built-in model, or a model the server offers.

    The strings and the id are written once, on the message thread, when the entry is appended.
    A download job writes progress and available from its own thread while the table reads them,
    so those two are atomic; downloading marks the entry as taken by a job from the moment the job
    is queued until it ends.
*/
struct ModelEntry
{
    /** progress of an entry no job works on; 0 … 100 while one does and knows the length. */
    static constexpr int idle = -1;
    /** progress after a download that did not give a usable model (a click tries again). */
    static constexpr int failed = -2;

    ModelEntry() = default;
    ModelEntry (juce::String pathOrAddress, juce::String displayName, int listId, bool isAvailable)
        : path (std::move (pathOrAddress)), name (std::move (displayName)), id (listId), available (isAvailable)
    {
    }

    ModelEntry (const ModelEntry& other)
        : path (other.path), name (other.name), progress (other.progress.load()), id (other.id), available (other.available.load())
    {
    }

    ModelEntry& operator= (const ModelEntry& other)
    {
        path = other.path;
        name = other.name;
        progress = other.progress.load();
        id = other.id;
        available = other.available.load();
        return *this;
    }

    juce::String path;
    juce::String name;
    std::atomic<int> progress { idle };
    int id = 0;
    std::atomic<bool> available { false };

    /** Set while a download job for this entry is queued or running; never copied. */
    std::atomic<bool> downloading { false };
};

/** The manager's list: entries live on the heap and are shared with the download jobs, so
    rebuilding the list never moves or frees an entry a job still writes to. */
using SharedModelList = std::vector<std::shared_ptr<ModelEntry>>;
