#include "engine/ModelSlot.h"

#include "engine/ModelFile.h"
#include "engine/UntrustedText.h"
#include "inference/Model.h"

#if QUELORA_HAS_RESOURCES
 #include "BinaryData.h"
#endif

#include <algorithm>
#include <cmath>
#include <thread>

namespace
{
using quelora::inference::Model;

// What every model must take and give, in this order: three frames of bands, the strength and
// the two GRU states in; the band mask and the two new states out.
const std::vector<std::vector<int>> expectedInputShapes { { 3, 128 }, { 1, 1 }, { 128 }, { 256 } };
const std::vector<std::vector<int>> expectedOutputShapes { { 128 }, { 128 }, { 256 } };

juce::String describe (const std::vector<std::vector<int>>& shapes)
{
    juce::StringArray parts;
    for (const auto& shape : shapes)
    {
        juce::StringArray dims;
        for (int d : shape)
            dims.add (juce::String (d));
        parts.add ("[" + dims.joinIntoString (", ") + "]");
    }
    return parts.joinIntoString (", ");
}

void throwIfStopped (const std::atomic<bool>* stop)
{
    if (stop != nullptr && stop->load())
        throw quelora::inference::ModelError ("the load was stopped");
}

void copyFinite (const float* in, float* out, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        out[i] = std::isfinite (in[i]) ? in[i] : 0.0f;
}
} // namespace

ModelSlot::ModelSlot()
{
    reset();
    loadBuiltInModel();
}

ModelSlot::~ModelSlot()
{
    delete model.exchange (nullptr);
}

std::string_view ModelSlot::builtInModelText() noexcept
{
#if QUELORA_HAS_RESOURCES
    return { QueloraData::builtin_model_json, (size_t) QueloraData::builtin_model_jsonSize };
#else
    return {};
#endif
}

void ModelSlot::reset()
{
    gru2State.fill (0.0f);
    gru1State.fill (0.0f);
    history.clear();
    std::array<float, ModelBands::numBands> floorRow;
    floorRow.fill (ModelBands::bandFloor);
    history.pushFrame (floorRow.data(), floorRow.data());
    history.pushFrame (floorRow.data(), floorRow.data());
}

std::unique_ptr<Model> ModelSlot::parseModel (std::string_view text, const std::atomic<bool>* stop)
{
    throwIfStopped (stop);
    // A model text may come from any file a user loads.
    if (text.size() > (size_t) ModelFile::maxFileSize || ! UntrustedText::isValidUtf8 (text))
        throw quelora::inference::ModelError ("the model text is too large or not UTF-8");

    // A text that does not fit the slot is refused from its declared shapes, before any
    // buffer is planned or the network is run.
    quelora::inference::LoadOptions options;
    options.requiredInputShapes = expectedInputShapes;
    options.requiredOutputShapes = expectedOutputShapes;
    options.stop = stop;
    auto parsed = Model::fromJson (text, options);
    // A stop raised during the last steps of the parse still counts: the caller has moved on.
    throwIfStopped (stop);
    if (parsed->inputShapes() != expectedInputShapes || parsed->outputShapes() != expectedOutputShapes)
        throw quelora::inference::ModelError (("model takes " + describe (parsed->inputShapes()) + " and gives "
                                               + describe (parsed->outputShapes()) + "; the plug-in needs "
                                               + describe (expectedInputShapes) + " and " + describe (expectedOutputShapes))
                                                  .toStdString());
    return parsed;
}

void ModelSlot::installModel (std::unique_ptr<Model> newModel, const juce::String& newName)
{
    loading.store (true);
    const juce::ScopeGuard clearLoading { [this] { loading.store (false); } };
    // A run that saw the flag clear before it was set may still be using the old model.
    while (running.load())
        std::this_thread::yield();

    std::unique_ptr<Model> previous (model.exchange (newModel.release()));
    // The old network's recurrent state means nothing to the new one.
    statesStale.store (true);
    {
        const std::lock_guard<std::mutex> lock (nameMutex);
        name = newName;
        loadedFile = {};
    }
    builtInStrength.store (newName == builtInName);
    // previous is destroyed when this returns, on the loading thread, after the flag is clear.
}

const Model* ModelSlot::builtInNetwork()
{
    static const std::unique_ptr<Model> network = []
    {
        try
        {
            return parseModel (builtInModelText());
        }
        catch (const std::exception&)
        {
            // A build without a usable built-in model leaves the slots empty: inference is skipped.
            return std::unique_ptr<Model>();
        }
    }();
    return network.get();
}

void ModelSlot::loadBuiltInModel()
{
    std::unique_ptr<Model> runner;
    try
    {
        if (const auto* network = builtInNetwork())
            runner = network->shareWeights();
    }
    catch (const std::exception&)
    {
        // Out of memory for the runner's buffers: the slot goes without a model, as above.
    }
    installModel (std::move (runner), builtInName);
}

ModelSlot::FileIdentity ModelSlot::FileIdentity::of (const juce::File& file)
{
    if (! file.existsAsFile())
        return { file.getFullPathName(), -1, {} };
    return { file.getFullPathName(), file.getSize(), file.getLastModificationTime() };
}

bool ModelSlot::FileIdentity::operator== (const FileIdentity& other) const noexcept
{
    return path == other.path && size == other.size && modified == other.modified;
}

bool ModelSlot::slotsHold (const juce::String& name, const std::array<ModelSlot*, 3>& slots)
{
    const bool builtIn = name == builtInName || ! juce::File::isAbsolutePath (name);
    const auto file = builtIn ? FileIdentity {} : FileIdentity::of (juce::File (name));
    if (! builtIn && file.size < 0)
        return false;

    for (auto* slot : slots)
    {
        if (slot == nullptr)
            continue;
        const auto* network = slot->model.load();
        const std::lock_guard<std::mutex> lock (slot->nameMutex);
        const bool holds = builtIn ? slot->name == builtInName && network != nullptr && builtInNetwork() != nullptr
                                         && network->sharesWeightsWith (*builtInNetwork())
                                   : slot->name == name && network != nullptr && slot->loadedFile == file;
        if (! holds)
            return false;
    }
    return true;
}

void ModelSlot::loadModel (const juce::String& newName)
{
    loadIntoSlots (newName, { this, nullptr, nullptr });
}

void ModelSlot::loadIntoSlots (const juce::String& name, const std::array<ModelSlot*, 3>& slots, const Progress& progress,
                               const std::atomic<bool>* stop)
{
    // The loading window's steps: reading and decrypting a file, then one parse per slot; or one
    // built-in load per slot.
    constexpr double afterReading = 0.1, afterDecrypting = 0.2;
    constexpr double afterFileSlot[] = { 0.5, 0.7, 1.0 };
    constexpr double afterBuiltInSlot[] = { 0.3, 0.6, 0.9 };
    const auto report = [&progress] (double value)
    {
        if (progress)
            progress (value);
    };

    const auto loadBuiltIn = [&]
    {
        report (0.0);
        for (size_t i = 0; i < slots.size(); ++i)
        {
            if (slots[i] != nullptr)
                slots[i]->loadBuiltInModel();
            report (afterBuiltInSlot[i]);
        }
    };

    if (name == builtInName || ! juce::File::isAbsolutePath (name))
    {
        loadBuiltIn();
        return;
    }

    try
    {
        report (0.0);
        // Taken before reading, so a file that changes while it is read counts as changed next time.
        const auto file = FileIdentity::of (juce::File (name));
        auto data = ModelFile::readFileData (juce::File (name));
        report (afterReading);
        throwIfStopped (stop);
        ModelFile::decrypt (data);
        report (afterDecrypting);
        throwIfStopped (stop);
        const auto text = ModelFile::textOf (data);
        if (text.empty())
            throw quelora::inference::ModelError ("model file missing, unreadable or empty");

        // One parse; every other slot runs the same weights through a runner of its own.
        std::unique_ptr<Model> parsed;
        std::array<std::unique_ptr<Model>, 3> runners;
        for (size_t i = 0; i < runners.size(); ++i)
        {
            if (slots[i] != nullptr)
            {
                if (parsed == nullptr)
                    parsed = parseModel (text, stop);
                runners[i] = parsed->shareWeights();
            }
            if (i + 1 < runners.size())
                report (afterFileSlot[i]);
        }
        // Past this point the slots swap, which takes no time worth stopping for.
        throwIfStopped (stop);
        for (size_t i = 0; i < slots.size(); ++i)
        {
            if (slots[i] == nullptr)
                continue;
            slots[i]->installModel (std::move (runners[i]), name);
            const std::lock_guard<std::mutex> lock (slots[i]->nameMutex);
            slots[i]->loadedFile = file;
        }
        report (afterFileSlot[2]);
    }
    catch (const std::exception&)
    {
        loadBuiltIn();
    }
}

juce::String ModelSlot::getName() const
{
    const std::lock_guard<std::mutex> lock (nameMutex);
    return name;
}

void ModelSlot::runModel (const float* binMagnitudes, float* mask, float strength) noexcept
{
    ModelSlot* const self = this;
    runModels (&self, 1, binMagnitudes, &mask, &strength);
}

void ModelSlot::runModels (ModelSlot* const* slots, int count, const float* binMagnitudes, float* const* masks,
                           const float* strengths) noexcept
{
    constexpr int maxSlots = 3;
    jassert (count <= maxSlots);
    count = std::min (count, maxSlots);

    Model* networks[maxSlots] {};
    ModelSlot* running[maxSlots] {};
    float* runningMasks[maxSlots] {};
    const float* const* inputs[maxSlots] {};
    float* const* outputs[maxSlots] {};
    int runs = 0;
    for (int i = 0; i < count; ++i)
    {
        if (auto* network = slots[i]->beginRun (binMagnitudes, strengths[i]))
        {
            networks[runs] = network;
            running[runs] = slots[i];
            runningMasks[runs] = masks[i];
            inputs[runs] = slots[i]->networkInputs.data();
            outputs[runs] = slots[i]->networkOutputs.data();
            ++runs;
        }
    }

    Model::predictBatch (networks, (size_t) runs, inputs, outputs);

    for (int i = 0; i < runs; ++i)
        running[i]->finishRun (runningMasks[i]);
}

Model* ModelSlot::beginRun (const float* binMagnitudes, float strength) noexcept
{
    running.store (true);
    auto* network = loading.load() ? nullptr : model.load();
    if (network == nullptr)
    {
        running.store (false);
        return nullptr;
    }

    if (statesStale.exchange (false))
    {
        gru1State.fill (0.0f);
        gru2State.fill (0.0f);
    }

    strengthIn = builtInStrength.load() ? (float) (0.5 * (double) strength + 0.35) : strength;

    const bool silent = toModelBands (binMagnitudes, currentBands.data(), true);

    // Only this thread pushes the history, so its rows can be read without the mutex.
    const int olderRow = std::max (0, history.rowForLag (1));
    const int newerRow = std::max (0, history.rowForLag (0));
    constexpr auto bands = (size_t) ModelBands::numBands;
    std::copy_n (history.magnitudeRow (olderRow), bands, frameInput.begin());
    std::copy_n (history.magnitudeRow (newerRow), bands, frameInput.begin() + bands);
    std::copy_n (currentBands.begin(), bands, frameInput.begin() + 2 * bands);
    history.pushFrame (currentBands.data(), currentBands.data());

    copyFinite (gru1State.data(), firstStateIn.data(), firstStateIn.size());
    copyFinite (gru2State.data(), secondStateIn.data(), secondStateIn.size());

    silentFrameCount = silent ? std::min (silentFrameCount + 1, silentFrameLimit) : 0;
    if (silentFrameCount >= silentFrameLimit)
    {
        gru1State.fill (0.0f);
        gru2State.fill (0.0f);
        running.store (false);
        return nullptr;
    }
    return network;
}

void ModelSlot::finishRun (float* mask) noexcept
{
    running.store (false);

    gru1State = firstStateOut;
    gru2State = secondStateOut;

    const int lastBand = std::clamp (bandCount, 1, ModelBands::numBands) - 1;
    for (int j = 3; j < ModelBands::numModelledBins; ++j)
    {
        const float cap = bandMaxRed[ModelBands::regionOfBin (j, lowMidBin, midHighBin)];
        const float v = maskOut[(size_t) std::min (ModelBands::bandOfBin (j), lastBand)];
        // Whatever a network answers, the user's maximum holds; an answer that is not a number says nothing
        // about the noise, so it reduces nothing.
        mask[j] = std::isnan (v) ? 0.0f : std::min (v, cap);
    }
    mask[0] = mask[1] = mask[2] = mask[3];
}
