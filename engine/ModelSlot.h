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

    /** One frame of inference: writes 394 mask values in nepers, or none when the slot is loading,
        empty, or silent for too long. Never allocates or throws. */
    void runModel (const float* binMagnitudes, float* mask, float strength) noexcept;

    /** Loads "BASE_MODEL" or a model file; anything that cannot be loaded gives the built-in model. */
    void loadModel (const juce::String& name);
    void loadBuiltInModel();

    using Progress = std::function<void (double)>;

    /** Loads one model into up to three slots (null entries are skipped). A model file is read,
        decrypted and parsed once per slot before any slot swaps, so the bands change models
        together; anything that cannot be loaded gives every slot the built-in model. Reports
        progress from 0 to 1 at the loading window's steps. The caller serialises loads. */
    static void loadIntoSlots (const juce::String& name, const std::array<ModelSlot*, 3>& slots, const Progress& progress = {});

    /** Parses a model text and checks that it fits the slot's inputs and outputs. Throws on failure. */
    static std::unique_ptr<quelora::inference::Model> parseModel (std::string_view text);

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
    mutable std::mutex nameMutex;   // guards name against the message thread; never taken by runModel
    juce::String name;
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

    JUCE_DECLARE_NON_COPYABLE (ModelSlot)
};
