#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>

class ModelSlot;
class SpectralGateEngine;

/**
    Loads a chosen model ("BASE_MODEL" or a model file's path) into engine 0's three slots on a
    worker thread, behind a modal progress window titled "loading algorithm...".

    The model is parsed once per slot before any slot changes, then swapped into the three slots
    one after the other, each named with the model's name, so all three select the same strength
    mapping. Anything that cannot be loaded gives the built-in model in all three, named
    "BASE_MODEL". The loader holds the processor's model-load lock throughout, so it never loads
    at the same time as a state restore.

    Dismissing the window (its cancel button, or a host cancelling every modal window) or
    destroying the loader raises the load's stop flag: the load ends at its next check as a failed
    load does, with the built-in model in every slot. The worker is always waited for, never
    killed, so it never outlives what it uses and always gives the lock back.
*/
class ModelLoader : public juce::ThreadWithProgressWindow,
                    private juce::Thread::Listener
{
public:
    static constexpr const char* title = "loading algorithm...";
    /** How long the window waits for a stopped worker: without limit (JUCE's way of saying so),
        as a worker ended by force would keep the lock and the memory it was using. */
    static constexpr int stopTimeoutMs = -1;

    ModelLoader (const juce::String& modelName, std::array<ModelSlot*, 3> slots, std::mutex& loadLock, juce::Component* centreAround);
    ~ModelLoader() override;

    /**
        Runs a loader for the analysing engine's slots and waits for it in the progress window's
        modal loop. Returns the name the slots really hold afterwards (the built-in model's after
        a fall-back), which the caller records as the current model. Message thread.
    */
    static juce::String loadWithProgress (SpectralGateEngine& engine, std::mutex& loadLock, const juce::String& modelName,
                                          juce::Component* centreAround);

    using ProgressCallback = std::function<void (double)>;

    /**
        What the worker does, without the window: under the load lock, loads the model into the
        slots, reporting progress after each step (for a file 0, 0.1, 0.2, 0.5, 0.7, 1.0; for the
        built-in model, also after a failed file, 0, 0.3, 0.6, 0.9).
    */
    static void loadIntoSlots (const juce::String& modelName, const std::array<ModelSlot*, 3>& slots, std::mutex& loadLock,
                               const ProgressCallback& progress, const std::atomic<bool>* stop = nullptr);

protected:
    /** Each step of the worker's load, on the worker thread; moves the progress bar. An override
        runs on the worker, so a subclass must see the worker end (runThread() returns only then)
        before it goes. */
    virtual void reportProgress (double value);

    /** Whether the load has been asked to stop. */
    bool isStopRequested() const noexcept { return stopRequested.load(); }

private:
    void run() override;
    void exitSignalSent() override;

    const juce::String modelName;
    std::array<ModelSlot*, 3> slots;
    std::mutex& loadLock;
    std::atomic<bool> stopRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelLoader)
};
