/*
 * Checks the per-band model slot. It covers bin-to-band reduction, strength mapping for the
 * built-in model, per-region caps on the mask, and stopping inference after silence. It also
 * covers resetting recurrent states, running three bands in one call, refusing model texts that do
 * not fit, the model file's padding rules, falling back to the built-in model, and restoring a
 * model path from plug-in state. Fake models come from fakeModelJson and are written through
 * ModelFile::encrypt, so files load as real model files do.
 */
#include <gtest/gtest.h>

#include "plugin/LunaroAudioProcessor.h"

#include <juce_cryptography/juce_cryptography.h>
#include "engine/ModelBands.h"
#include "engine/ModelFile.h"
#include "engine/ModelSlot.h"
#include "inference/Model.h"
#include "support/FakeModels.h"
#include "support/TestSignals.h"

#include <array>
#include <random>

using testing_support::fakeModelJson;
using testing_support::FakeModelSpec;

namespace
{
constexpr int modelledBins = ModelBands::numModelledBins;

// Every bin at 0.01, a level the silence test treats as sound.
std::array<float, 1025> loudFrame()
{
    std::array<float, 1025> bins;
    bins.fill (0.01f);
    return bins;
}

// Fills the mask with -99 first, so a frame where runModel writes nothing reads as -99.
std::array<float, modelledBins> runOnce (ModelSlot& slot, const float* bins, float strength = 0.5f)
{
    std::array<float, modelledBins> mask;
    mask.fill (-99.0f);
    slot.runModel (bins, mask.data(), strength);
    return mask;
}

void install (ModelSlot& slot, const FakeModelSpec& spec, const juce::String& name)
{
    slot.installModel (ModelSlot::parseModel (fakeModelJson (spec)), name);
}

juce::File writeModelFile (const juce::File& file, const std::string& text)
{
    const auto packed = ModelFile::encrypt (juce::MemoryBlock (text.data(), text.size()));
    file.replaceWithData (packed.getData(), packed.getSize());
    return file;
}
} // namespace

TEST (ModelBands, ReduceBinsToBandsAndFindTheFloor)
{
    std::array<float, modelledBins> bins {};
    std::array<float, ModelBands::numBands> bands {};
    // On all-zero bins every band sits at -13. The call returns true only when the third argument
    // is true, and bins of 2 give false even with it.
    EXPECT_TRUE (toModelBands (bins.data(), bands.data(), true));
    for (float b : bands)
        EXPECT_EQ (b, -13.0f);
    EXPECT_FALSE (toModelBands (bins.data(), bands.data(), false));

    for (int j = 0; j < modelledBins; ++j)
        bins[(size_t) j] = (float) j;
    // Bin j holds j, so each band's value shows which bins it averages, as the notes beside the
    // checks spell out.
    toModelBands (bins.data(), bands.data(), false);
    EXPECT_EQ (bands[29], 29.0f);
    EXPECT_EQ (bands[30], 30.5f);         // bins 30, 31
    EXPECT_EQ (bands[60], 91.5f);         // bins 90 … 93
    EXPECT_EQ (bands[127], 389.5f);       // bins 386 … 393

    bins.fill (2.0f);
    EXPECT_FALSE (toModelBands (bins.data(), bands.data(), true));
    EXPECT_EQ (bands[0], 0.0f);           // magnitudes of 1 or more give 0
}

TEST (ModelSlot, StrengthIsMappedForTheBuiltInModelOnly)
{
    const auto bins = loudFrame();
    struct Case
    {
        const char* name;
        float strength, expected;
    };
    // BASE_MODEL maps strength s to 0.35 + 0.5 s, so 0 → 0.35, 0.5 → 0.6 and 1 → 0.85; any other
    // name keeps s. In this setup mask[200] equals the strength after mapping.
    const Case cases[] = {
        { "BASE_MODEL", 0.0f, 0.35f }, { "BASE_MODEL", 0.5f, 0.6f }, { "BASE_MODEL", 1.0f, 0.85f },
        { "/models/other.mrvz2", 0.5f, 0.5f }, { "/models/other.mrvz2", 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.name) + " " + std::to_string (c.strength));
        ModelSlot slot;
        // Caps of 10 everywhere keep the region caps from cutting the mask.
        std::fill (std::begin (slot.bandMaxRed), std::end (slot.bandMaxRed), 10.0f);
        install (slot, { 0.0f, true }, c.name);
        const auto mask = runOnce (slot, bins.data(), c.strength);
        EXPECT_NEAR (mask[200], c.expected, 1e-6f);
    }
}

TEST (ModelSlot, RegionCapsAndTheLowestBins)
{
    ModelSlot slot;
    install (slot, { 5.0f }, "constant");
    slot.bandMaxRed[0] = 1.0f;
    slot.bandMaxRed[1] = 2.0f;
    slot.bandMaxRed[2] = 3.0f;
    const auto bins = loudFrame();
    const auto mask = runOnce (slot, bins.data());
    for (int j = 0; j < modelledBins; ++j)
    {
        // A constant mask of 5 is cut to each region's cap: bins 0 … 45 by bandMaxRed[0], bins 46
        // … 97 by [1] and the rest by [2].
        const float expected = j <= 45 ? 1.0f : j <= 97 ? 2.0f : 3.0f;
        ASSERT_EQ (mask[(size_t) j], expected) << "bin " << j;
    }

    slot.bandMaxRed[0] = 0.0f;   // a region without reduction zeroes its non-negative values
    EXPECT_EQ (runOnce (slot, bins.data())[10], 0.0f);
    slot.lowMidBin = 2;          // bins 0 … 2 follow bin 3 whatever the region rule says of them
    const auto shifted = runOnce (slot, bins.data());
    EXPECT_EQ (shifted[0], shifted[3]);
    EXPECT_EQ (shifted[2], shifted[3]);
}

TEST (ModelSlot, SilenceStopsInferenceOnTheTenthFrameAndRestartsFromZeroStates)
{
    ModelSlot slot;
    std::fill (std::begin (slot.bandMaxRed), std::end (slot.bandMaxRed), 10.0f);
    install (slot, { 1.0f, false, true }, "counting");
    const auto loud = loudFrame();
    const std::array<float, 1025> silent {};

    // Right after construction the count sits at the limit: silence is skipped at once.
    EXPECT_EQ (runOnce (slot, silent.data())[100], -99.0f);

    // Each run adds one to gru1State[0] in this fake model, so the state counts the runs since the
    // last reset.
    EXPECT_EQ (runOnce (slot, loud.data())[100], 1.0f);
    EXPECT_EQ (slot.gru1State[0], 1.0f);
    for (int frame = 1; frame <= 9; ++frame)
        EXPECT_EQ (runOnce (slot, silent.data())[100], 1.0f) << "silent frame " << frame;
    EXPECT_EQ (slot.gru1State[0], 10.0f);
    EXPECT_EQ (runOnce (slot, silent.data())[100], -99.0f);   // the tenth: no mask, states zeroed
    EXPECT_EQ (slot.gru1State[0], 0.0f);
    EXPECT_EQ (slot.gru2State[0], 0.0f);
    runOnce (slot, loud.data());
    EXPECT_EQ (slot.gru1State[0], 1.0f);                      // restarted from zero
}

TEST (ModelSlot, ANewModelStartsFromZeroStates)
{
    ModelSlot slot;
    install (slot, { 1.0f, false, true }, "counting");
    const auto loud = loudFrame();
    runOnce (slot, loud.data());
    runOnce (slot, loud.data());
    // Two runs leave the count at 2; installing a new model resets it, so the next run gives 1.
    EXPECT_EQ (slot.gru1State[0], 2.0f);
    install (slot, { 1.0f, false, true }, "counting again");
    runOnce (slot, loud.data());
    EXPECT_EQ (slot.gru1State[0], 1.0f);
}

TEST (ModelSlot, BandsRunTogetherGiveWhatEachGivesAlone)
{
    // The three bands of the built-in network step through it together; with another model in
    // the middle band (a load half done) that band runs on its own. Either way each band must
    // get what it gets when the slots run one at a time, frame after frame with fed-back states.
    for (bool mixed : { false, true })
    {
        SCOPED_TRACE (mixed ? "another model in the middle band" : "one network");
        // Two identical sets of three slots: one is driven by runModels, the other slot by slot
        // with runModel.
        std::array<ModelSlot, 3> together, alone;
        for (auto* slots : { &together, &alone })
        {
            for (auto& slot : *slots)
                std::fill (std::begin (slot.bandMaxRed), std::end (slot.bandMaxRed), 10.0f);
            if (mixed)
                install ((*slots)[1], { 0.5f, true, true }, "other");
        }

        // A fixed seed gives the same frame levels on every run of the test.
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> level (0.0005f, 0.3f);
        const float strengths[] = { 0.2f, 0.5f, 0.9f };
        for (int frame = 0; frame < 12; ++frame)
        {
            std::array<float, 1025> bins;
            for (auto& b : bins)
                b = level (rng);

            std::array<std::array<float, modelledBins>, 3> togetherMasks {}, aloneMasks {};
            ModelSlot* slots[] = { &together[0], &together[1], &together[2] };
            float* masks[] = { togetherMasks[0].data(), togetherMasks[1].data(), togetherMasks[2].data() };
            // One call runs all three slots on the same bins, each with its own band's strength.
            ModelSlot::runModels (slots, 3, bins.data(), masks, strengths);
            for (size_t band = 0; band < 3; ++band)
            {
                alone[band].runModel (bins.data(), aloneMasks[band].data(), strengths[band]);
                for (int j = 0; j < modelledBins; ++j)
                    ASSERT_NEAR (togetherMasks[band][(size_t) j], aloneMasks[band][(size_t) j], 1e-5f) << "frame " << frame << " band " << band << " bin " << j;
                // States are compared as well, since a difference there would only show in later
                // frames' masks.
                for (size_t i = 0; i < together[band].gru2State.size(); ++i)
                    ASSERT_NEAR (together[band].gru2State[i], alone[band].gru2State[i], 1e-5f) << "frame " << frame << " band " << band;
            }
        }
    }
}

TEST (ModelSlot, ModelsThatDoNotFitAreRefusedAtLoad)
{
    FakeModelSpec wrong;
    wrong.historyFrames = 2;
    // A historyFrames of 2 does not fit the slot, and "{}" is no model at all; both throw
    // ModelError.
    EXPECT_THROW (ModelSlot::parseModel (fakeModelJson (wrong)), quelora::inference::ModelError);
    EXPECT_THROW (ModelSlot::parseModel ("{}"), quelora::inference::ModelError);
    EXPECT_NO_THROW (ModelSlot::parseModel (fakeModelJson ({})));

    // Refused from the declared shapes alone, before any layer (here none would build) is planned.
    try
    {
        // The architecture is empty, so only the shape check can throw here; its wording is looked
        // for in the message.
        ModelSlot::parseModel (R"({"architecture": {}, "image_data_format": "channels_last", "trainable_params": {},)"
                               R"("input_shapes": [[67108864, 1]], "output_shapes": [[128], [128], [256]]})");
        FAIL() << "a misfit was accepted";
    }
    catch (const quelora::inference::ModelError& e)
    {
        EXPECT_NE (std::string (e.what()).find ("are needed"), std::string::npos) << e.what();
    }

    // Model texts come from files: bytes that are not UTF-8 never reach a parser.
    EXPECT_THROW (ModelSlot::parseModel ("{\"a\": \"\xfb\"}"), quelora::inference::ModelError);
}

TEST (ModelFile, PaddingRules)
{
    // A cipher built with ModelFile's key lets encryptRaw make ciphertext with any chosen last
    // byte, bypassing the padding that encrypt adds.
    const auto k = ModelFile::key();
    const juce::BlowFish cipher (k.getData(), (int) k.getSize());
    auto encryptRaw = [&cipher] (juce::MemoryBlock plain)
    {
        auto* bytes = static_cast<uint8_t*> (plain.getData());
        for (size_t offset = 0; offset < plain.getSize(); offset += 8)
        {
            // Each 8-byte block is two little-endian 32-bit halves, encrypted and written back in
            // the same byte order.
            auto l = juce::ByteOrder::littleEndianInt (bytes + offset);
            auto r = juce::ByteOrder::littleEndianInt (bytes + offset + 4);
            cipher.encrypt (l, r);
            for (int i = 0; i < 4; ++i)
            {
                bytes[offset + (size_t) i] = (uint8_t) (l >> (8 * i));
                bytes[offset + 4 + (size_t) i] = (uint8_t) (r >> (8 * i));
            }
        }
        return plain;
    };

    struct Case
    {
        uint8_t lastByte;
        size_t expectedSize;
    };
    // Decrypt reads the last byte as a padding count. 3 removes 3 bytes (16 → 13) and 8 a whole
    // block, while 9 and 0, outside 1 … 8, leave all 16. Only the last byte is checked, since the
    // other padding bytes are zero here.
    for (const auto& c : { Case { 3, 13 }, Case { 8, 8 }, Case { 9, 16 }, Case { 0, 16 } })
    {
        juce::MemoryBlock plain (16, true);
        static_cast<uint8_t*> (plain.getData())[15] = c.lastByte;
        auto data = encryptRaw (plain);
        ModelFile::decrypt (data);
        EXPECT_EQ (data.getSize(), c.expectedSize) << "last byte " << (int) c.lastByte;
    }

    juce::MemoryBlock notAMultiple ("abcdefghij", 10);
    // Ten bytes are not a whole number of blocks, so decrypt leaves them unchanged.
    ModelFile::decrypt (notAMultiple);
    EXPECT_EQ (notAMultiple, juce::MemoryBlock ("abcdefghij", 10));

    const std::string text = "{\"some\": \"model text\"}";
    auto packed = ModelFile::encrypt (juce::MemoryBlock (text.data(), text.size()));
    // encrypt pads to a multiple of 8, and decrypt strips that padding again.
    EXPECT_EQ (packed.getSize() % 8, 0u);
    ModelFile::decrypt (packed);
    EXPECT_EQ (packed.toString().toStdString(), text);
}

TEST (ModelFile, UnusableFilesFallBackToTheBuiltInModel)
{
    juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());

    const auto valid = writeModelFile (dir.getChildFile ("valid.mrvz2"), fakeModelJson ({ 2.0f }));
    FakeModelSpec wrongShape;
    wrongShape.historyFrames = 2;
    const auto misfit = writeModelFile (dir.getChildFile ("misfit.mrvz2"), fakeModelJson (wrongShape));
    const auto corrupt = dir.getChildFile ("corrupt.mrvz2");
    corrupt.replaceWithText ("definitely not a model!");
    const auto empty = dir.getChildFile ("empty.mrvz2");
    empty.create();
    const auto wrongExtension = writeModelFile (dir.getChildFile ("valid.json"), fakeModelJson ({ 2.0f }));
    // A short text whose layers would plan gigabytes (it does not fit the slot either).
    std::string layers = R"({"class_name": "InputLayer", "name": "in", "config": {"batch_input_shape": [null, 1, 1]}, "inbound_nodes": []},)"
                         R"({"class_name": "UpSampling1D", "name": "a0", "config": {"size": 67108864}, "inbound_nodes": [[["in", 0, 0, {}]]]})";
    // Eight relu activations chain a1 … a8 after the upsampling, so the output sits several layers
    // past it.
    for (int i = 1; i < 9; ++i)
        layers += R"(,{"class_name": "Activation", "name": "a)" + std::to_string (i) + R"(", "config": {"activation": "relu"}, "inbound_nodes": [[["a)"
                  + std::to_string (i - 1) + R"(", 0, 0, {}]]]})";
    const auto gigabytes = writeModelFile (dir.getChildFile ("gigabytes.mrvz2"),
                                           R"({"architecture": {"class_name": "Functional", "config": {"layers": [)" + layers
                                               + R"(], "input_layers": [["in", 0, 0]], "output_layers": [["a8", 0, 0]]}}, "image_data_format": "channels_last",)"
                                                 R"("trainable_params": {}, "input_shapes": [[1, 1]], "output_shapes": [[67108864, 1]]})");

    struct Case
    {
        juce::String path;
        juce::String expectedName;
    };
    // Only the valid .mrvz2 loads under its own path. A wrong shape, bad bytes, an empty file, a
    // missing file, a .json extension, a huge plan, a folder, a relative path and the name
    // BASE_MODEL all leave the built-in model.
    const Case cases[] = {
        { valid.getFullPathName(), valid.getFullPathName() },
        { misfit.getFullPathName(), "BASE_MODEL" },
        { corrupt.getFullPathName(), "BASE_MODEL" },
        { empty.getFullPathName(), "BASE_MODEL" },
        { dir.getChildFile ("missing.mrvz2").getFullPathName(), "BASE_MODEL" },
        { wrongExtension.getFullPathName(), "BASE_MODEL" },
        { gigabytes.getFullPathName(), "BASE_MODEL" },
        { dir.getFullPathName(), "BASE_MODEL" },
        { "relative/path.mrvz2", "BASE_MODEL" },
        { "BASE_MODEL", "BASE_MODEL" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        ModelSlot slot;
        slot.loadModel (c.path);
        EXPECT_EQ (slot.getName(), c.expectedName);
        // Every case, fallback included, ends with a model installed and no load in progress.
        EXPECT_TRUE (slot.hasModel());
        EXPECT_FALSE (slot.isLoading());
    }
    dir.deleteRecursively();
}

TEST (PluginState, RestoringAModelFileLoadsItIntoAllSlotsAndSavesItsPath)
{
    juce::TemporaryFile file ("model.mrvz2");
    writeModelFile (file.getFile(), fakeModelJson ({ 2.0f }));
    const auto path = file.getFile().getFullPathName();

    auto source = testing_support::makeProcessor();
    juce::MemoryBlock blob;
    source->getStateInformation (blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    // Restoring must load the path in current_model into every slot of engine 0, and saving must
    // write the same path back.
    xml->setAttribute ("current_model", path);
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    auto target = testing_support::makeProcessor();
    target->setStateInformation (blob.getData(), (int) blob.getSize());
    for (auto& slot : target->getEngine (0).modelSlots)
        EXPECT_EQ (slot->getName(), path);
    EXPECT_EQ (target->getCurrentModelName(), path);

    juce::MemoryBlock saved;
    target->getStateInformation (saved);
    EXPECT_EQ (juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize())->getStringAttribute ("current_model"), path);

    // A path whose file is gone leaves the built-in model, and the name says so.
    xml->setAttribute ("current_model", path + ".gone.mrvz2");
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    // The same target is restored again, so the earlier model must be replaced, not kept.
    target->setStateInformation (blob.getData(), (int) blob.getSize());
    for (auto& slot : target->getEngine (0).modelSlots)
        EXPECT_EQ (slot->getName(), "BASE_MODEL");
    EXPECT_EQ (target->getCurrentModelName(), "BASE_MODEL");
}
