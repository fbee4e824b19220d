#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "engine/FrameBuffer.h"
#include "engine/ModelBands.h"

namespace quelora::inference
{
class Model;
}

/**
    One loaded network with the state one stream of inference needs between frames: the two GRU
    states, the two previous frames in model bands and a count of silent frames.

    runModel() runs on the audio thread. Loads run on other threads: the new model is parsed first,
    then swapped in while the loading flag holds inference off; the replaced model is destroyed
    by the loading thread once no run can still be using it.
*/
class ModelSlot
{
public:
    static constexpr const char* builtInName = "BASE_MODEL";
    static constexpr int firstStateSize = 128;
    static constexpr int secondStateSize = 256;
    static constexpr int historyFrames = 2;

    ModelSlot();
    ~ModelSlot();

    /** Zeroes the recurrent states and seeds the history with two floor rows. Audio thread or prepare. */
    void reset();

    /** One frame of inference: writes 394 mask values in nepers, each at most the band's bandMaxRed and
        never NaN, or none when the slot is loading, empty, or silent for too long. Never allocates or throws. */
    void runModel (const float* binMagnitudes, float* mask, float strength) noexcept;

    /** runModel() for up to three slots on the same frame (slots[i] with masks[i] and strengths[i]).
        Slots that hold runners of the same network go through it together, reading each weight
        once for all; the results are those of runModel() on each. Never allocates or throws. */
    static void runModels (ModelSlot* const* slots, int count, const float* binMagnitudes, float* const* masks,
                           const float* strengths) noexcept;

    /** Loads "BASE_MODEL" or a model file; anything that cannot be loaded gives the built-in model. */
    void loadModel (const juce::String& name);
    void loadBuiltInModel();

    using Progress = std::function<void (double)>;

    /** Loads one model into up to three slots (null entries are skipped). A model file is read,
        decrypted and parsed once per slot before any slot swaps, so the bands change models
        together; anything that cannot be loaded gives every slot the built-in model. Reports
        progress from 0 to 1 at the loading window's steps. The caller serialises loads.
        Once stop (when given) is true, the load ends at its next check as a failed load does:
        every slot gets the built-in model. The caller keeps the flag alive until this returns. */
    static void loadIntoSlots (const juce::String& name, const std::array<ModelSlot*, 3>& slots, const Progress& progress = {},
                               const std::atomic<bool>* stop = nullptr);

    /** Whether every slot given (null entries skipped) already holds what loadIntoSlots() would load
        for this name: the built-in network for "BASE_MODEL", or the model file at that path,
        unchanged (same size and modification time) since the slots loaded it. The caller
        serialises loads. */
    static bool slotsHold (const juce::String& name, const std::array<ModelSlot*, 3>& slots);

    /** Parses a model text and checks that it fits the slot's inputs and outputs. Throws on failure,
        also once stop (when given) is true: the parse looks at it as it goes. */
    static std::unique_ptr<quelora::inference::Model> parseModel (std::string_view text, const std::atomic<bool>* stop = nullptr);

    /** Installs an already parsed model under a name (the parse happens before inference pauses). */
    void installModel (std::unique_ptr<quelora::inference::Model> newModel, const juce::String& newName);

    juce::String getName() const;
    bool hasModel() const noexcept { return model.load() != nullptr; }
    bool isLoading() const noexcept { return loading.load(); }

    /** The built-in model text compiled into the plug-in (empty when the build has none). */
    static std::string_view builtInModelText() noexcept;

    float bandMaxRed[3] = { 0.0f, 0.0f, 0.0f };
    int lowMidBin = 50;
    int midHighBin = 100;
    std::array<float, secondStateSize> gru2State {};
    std::array<float, firstStateSize> gru1State {};
    int bandCount = ModelBands::numBands;
    FrameBuffer history { historyFrames, ModelBands::numBands };
    int silentFrameLimit = 10;
    int silentFrameCount = 10;

private:
    /** A model file as it was when read: a later file at the same path with another size or
        modification time is another model. */
    struct FileIdentity
    {
        juce::String path;
        juce::int64 size = -1;
        juce::Time modified;

        static FileIdentity of (const juce::File& file);
        bool operator== (const FileIdentity& other) const noexcept;
    };

    /** The built-in model, parsed once per process; slots run it through runners of their own. */
    static const quelora::inference::Model* builtInNetwork();

    /** runModel() around the network: the network to run with the slot's inputs prepared, or null
        when the slot skips this frame; finishRun() takes its outputs into the states and the mask. */
    quelora::inference::Model* beginRun (const float* binMagnitudes, float strength) noexcept;
    void finishRun (float* mask) noexcept;

    mutable std::mutex nameMutex;   // guards name and loadedFile against the message thread; never taken by runModel
    juce::String name;
    FileIdentity loadedFile;        // the file the slot's model came from; empty path for any other model
    std::atomic<quelora::inference::Model*> model { nullptr };
    std::atomic<bool> loading { false };
    std::atomic<bool> running { false };
    std::atomic<bool> builtInStrength { false };   // the audio thread's copy of name == "BASE_MODEL"
    std::atomic<bool> statesStale { false };       // a new model came in: its first run starts from zero states

    std::array<float, ModelBands::numBands> currentBands {};
    std::array<float, 3 * ModelBands::numBands> frameInput {};
    std::array<float, firstStateSize> firstStateIn {};
    std::array<float, secondStateSize> secondStateIn {};
    std::array<float, ModelBands::numBands> maskOut {};
    std::array<float, firstStateSize> firstStateOut {};
    std::array<float, secondStateSize> secondStateOut {};
    float strengthIn = 0.0f;
    const std::array<const float*, 4> networkInputs { frameInput.data(), &strengthIn, firstStateIn.data(), secondStateIn.data() };
    const std::array<float*, 3> networkOutputs { maskOut.data(), firstStateOut.data(), secondStateOut.data() };

    JUCE_DECLARE_NON_COPYABLE (ModelSlot)
};
