#include "engine/ModelSlot.h"

#include "engine/ModelFile.h"
#include "engine/UntrustedText.h"
#include "inference/Model.h"

#if QUELORA_HAS_RESOURCES
 #include "BinaryData.h"
#endif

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

std::unique_ptr<Model> ModelSlot::parseModel (std::string_view text)
{
    // A model text may come from any file a user loads.
    if (text.size() > (size_t) ModelFile::maxFileSize || ! UntrustedText::isValidUtf8 (text))
        throw quelora::inference::ModelError ("the model text is too large or not UTF-8");

    // A text that does not fit the slot is refused from its declared shapes, before any
    // buffer is planned or the network is run.
    quelora::inference::LoadOptions options;
    options.requiredInputShapes = expectedInputShapes;
    options.requiredOutputShapes = expectedOutputShapes;
    auto parsed = Model::fromJson (text, options);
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
    }
    builtInStrength.store (newName == builtInName);
    // previous is destroyed when this returns, on the loading thread, after the flag is clear.
}

void ModelSlot::loadBuiltInModel()
{
    std::unique_ptr<Model> parsed;
    try
    {
        parsed = parseModel (builtInModelText());
    }
    catch (const std::exception&)
    {
        // A build without a usable built-in model leaves the slot empty: inference is skipped.
    }
    installModel (std::move (parsed), builtInName);
}

void ModelSlot::loadModel (const juce::String& newName)
{
    loadIntoSlots (newName, { this, nullptr, nullptr });
}

void ModelSlot::loadIntoSlots (const juce::String& name, const std::array<ModelSlot*, 3>& slots, const Progress& progress)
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
        auto data = ModelFile::readFileData (juce::File (name));
        report (afterReading);
        ModelFile::decrypt (data);
        report (afterDecrypting);
        const auto text = ModelFile::textOf (data);
        if (text.empty())
            throw quelora::inference::ModelError ("model file missing, unreadable or empty");

        std::array<std::unique_ptr<Model>, 3> parsed;
        for (size_t i = 0; i < parsed.size(); ++i)
        {
            if (slots[i] != nullptr)
                parsed[i] = parseModel (text);
            if (i + 1 < parsed.size())
                report (afterFileSlot[i]);
        }
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i] != nullptr)
                slots[i]->installModel (std::move (parsed[i]), name);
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
    running.store (true);
    auto* network = loading.load() ? nullptr : model.load();
    if (network == nullptr)
    {
        running.store (false);
        return;
    }

    if (statesStale.exchange (false))
    {
        gru1State.fill (0.0f);
        gru2State.fill (0.0f);
    }

    if (builtInStrength.load())
        strength = (float) (0.5 * (double) strength + 0.35);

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
        return;
    }

    const float* inputs[] = { frameInput.data(), &strength, firstStateIn.data(), secondStateIn.data() };
    float* outputs[] = { maskOut.data(), firstStateOut.data(), secondStateOut.data() };
    network->predict (inputs, outputs);
    running.store (false);

    gru1State = firstStateOut;
    gru2State = secondStateOut;

    const int lastBand = std::clamp (bandCount, 1, ModelBands::numBands) - 1;
    for (int j = 3; j < ModelBands::numModelledBins; ++j)
    {
        const float cap = bandMaxRed[ModelBands::regionOfBin (j, lowMidBin, midHighBin)];
        const float v = maskOut[(size_t) std::min (ModelBands::bandOfBin (j), lastBand)];
        mask[j] = cap < v ? cap : v;
    }
    mask[0] = mask[1] = mask[2] = mask[3];
}
