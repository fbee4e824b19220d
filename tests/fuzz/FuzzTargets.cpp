/*
 * Defines the fuzz targets: each takes arbitrary bytes and feeds them either to one parser or to
 * the processor's state restore. Any broken expectation goes through check(), which calls a single
 * replaceable handler that by default prints the message and aborts. The state-blob target reuses
 * one processor, created lazily by processor() and freed by release() either at exit or when a
 * caller asks. AssertionTrap turns logged JUCE assertions into failures once trapJuceAssertions()
 * installs it.
 */
#include "fuzz/FuzzTargets.h"

#include "editor/UserSettingsFile.h"
#include "engine/ModelFile.h"
#include "engine/ModelSlot.h"
#include "inference/Model.h"
#include "models/ModelListRequest.h"
#include "models/ModelServer.h"
#include "models/ModelsFolder.h"
#include "plugin/LunaroAudioProcessor.h"

#include <cmath>
#include <cstring>
#include <juce_gui_basics/juce_gui_basics.h>
#include <limits>
#include <iostream>
#include <vector>

// The plug-in's factory; processor() calls it and casts the result to LunaroAudioProcessor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace fuzz_targets
{
namespace
{
    std::function<void (const std::string&)>& failureHandler()
    {
        // A function-local static, so every target and setFailureHandler share one handler, made
        // on first use.
        static std::function<void (const std::string&)> handler = [] (const std::string& what)
        {
            std::cerr << "fuzz check failed: " << what << std::endl;
            std::abort();
        };
        return handler;
    }

    void check (bool condition, const std::string& what)
    {
        if (! condition)
            failureHandler() (what);
    }

    std::string_view asText (const uint8_t* data, size_t size)
    {
        return { reinterpret_cast<const char*> (data), size };
    }

    // One processor for every input, as a host keeps one instance across many restores; made
    // once because each construction parses the built-in model three times.
    struct Shared
    {
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
        std::unique_ptr<LunaroAudioProcessor> processor;
    };

    Shared& shared()
    {
        static Shared instance;
        return instance;
    }

    LunaroAudioProcessor& processor()
    {
        auto& s = shared();
        // Built on the first call only; later inputs restore into the same processor, so state
        // left by one input carries into the next.
        if (s.processor == nullptr)
        {
            s.juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
            s.processor.reset (dynamic_cast<LunaroAudioProcessor*> (createPluginFilter()));
            // Prepared at 48 kHz with blocks of 512, the block size stateBlob then renders.
            s.processor->prepareToPlay (48000.0, 512);
            // A fuzzer ends by exit(): free the processor before JUCE's leak counters (made
            // with it, so destroyed before anything older) report it.
            std::atexit ([] { release(); });
        }
        return *s.processor;
    }

    // JUCE logs an assertion and carries on; a fuzzer must stop there.
    class AssertionTrap : public juce::Logger
    {
    public:
        // Clears JUCE's current logger when the static trap is destroyed, so the logger is not
        // left pointing at a destroyed object.
        ~AssertionTrap() override { juce::Logger::setCurrentLogger (nullptr); }

    private:
        void logMessage (const juce::String& message) override
        {
            std::cerr << message << std::endl;
            // Every message is printed; only those starting with JUCE's assertion prefix go to the
            // failure handler.
            if (message.startsWith ("JUCE Assertion failure"))
                failureHandler() (message.toStdString());
        }
    };
} // namespace

void setFailureHandler (std::function<void (const std::string&)> handler)
{
    failureHandler() = std::move (handler);
}

void trapJuceAssertions()
{
    static AssertionTrap trap;
    juce::Logger::setCurrentLogger (&trap);
}

void release()
{
    auto& s = shared();
    // The processor is destroyed before the JUCE initialiser it was made under.
    s.processor.reset();
    s.juce.reset();
}

void stateBlob (const uint8_t* data, size_t size)
{
    auto& p = processor();
    // setStateInformation takes an int size, so inputs longer than INT_MAX are cut to that many
    // bytes rather than wrapping to a negative size.
    p.setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));

    for (auto* parameter : p.getParameters())
    {
        const auto value = parameter->getValue();
        // getValue is the normalised value, which must stay within 0 to 1 whatever the blob held.
        check (value >= 0.0f && value <= 1.0f, "parameter " + parameter->getName (100).toStdString() + " at " + std::to_string (value));
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // The raw value the engines read must lie within the parameter's own range.
            const auto raw = p.parameters.getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();
            check (raw >= range.start && raw <= range.end, "raw value of " + ranged->getParameterID().toStdString() + " at " + std::to_string (raw));
        }
    }

    // What is saved afterwards holds the numbers the engines use: never "nan" or "inf".
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    // When the saved state is not XML, getXmlFromBinary gives null and the saved-value checks are
    // skipped.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        {
            // A parameter a partial state left out has no value saved, and keeps its own on restore.
            // An id that is none of ours is carried along as it came; no engine reads it.
            if (! param->hasAttribute ("value") || p.parameters.getParameter (param->getStringAttribute ("id")) == nullptr)
                continue;
            const auto text = param->getStringAttribute ("value");
            // The allowed characters rule out text such as nan or inf, and isfinite still catches
            // digits that overflow, such as 1e999, which reads as infinity.
            check (text.isNotEmpty() && text.containsOnly ("0123456789.-+eE") && std::isfinite (text.getDoubleValue()),
                   "saved value of " + param->getStringAttribute ("id").toStdString() + " is " + text.toStdString());
        }

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // A fixed seed gives every input the same audio, so a failure depends only on the blob.
    juce::Random random (42);
    for (int block = 0; block < 3; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                check (std::isfinite (buffer.getSample (ch, i)), "output not finite after a restore");
    }
}

void modelText (const uint8_t* data, size_t size)
{
    std::unique_ptr<quelora::inference::Model> model;
    try
    {
        model = ModelSlot::parseModel (asText (data, size));
    }
    catch (const quelora::inference::ModelError&)
    {
        // Only ModelError counts as a refusal; any other exception leaves the target and stops the
        // fuzzer.
        return;
    }

    std::vector<std::vector<float>> inputs, first, second;
    std::vector<const float*> in;
    std::vector<float*> out;
    for (size_t i = 0; i < model->inputCount(); ++i)
    {
        inputs.emplace_back (model->inputSize (i));
        for (size_t k = 0; k < inputs.back().size(); ++k)
            inputs.back()[k] = (float) ((k * 7 + i) % 13) * 0.1f - 0.6f;
        in.push_back (inputs.back().data());
    }
    for (auto* run : { &first, &second })
    {
        // Each run gets newly sized output vectors, so the second run cannot see what the first
        // wrote.
        out.clear();
        for (size_t i = 0; i < model->outputCount(); ++i)
        {
            run->emplace_back (model->outputSize (i));
            out.push_back (run->back().data());
        }
        model->predict (in.data(), out.data());
    }
    // memcmp compares bits, so the outputs must match exactly; a NaN in the same place in both
    // runs also counts as equal.
    for (size_t i = 0; i < first.size(); ++i)
        check (std::memcmp (first[i].data(), second[i].data(), first[i].size() * sizeof (float)) == 0,
               "two runs on the same inputs differ in output " + std::to_string (i));
}

void modelFile (const uint8_t* data, size_t size)
{
    // decrypt is handed a block whose contents are read afterwards, so it works on a copy of the
    // input.
    juce::MemoryBlock bytes (data, size);
    ModelFile::decrypt (bytes);
    check (bytes.getSize() <= size, "decrypting made the data longer");
    const auto text = ModelFile::textOf (bytes);
    try
    {
        // The parsed model is discarded; only a crash or an exception other than ModelError fails
        // this step.
        ModelSlot::parseModel (text);
    }
    catch (const quelora::inference::ModelError&)
    {
    }

    const juce::MemoryBlock plain (data, size);
    auto packed = ModelFile::encrypt (plain);
    // Encrypting must pad to whole 8-byte blocks and always add bytes: 16 input bytes give at
    // least 24, and 5 give at least 8.
    check (packed.getSize() % 8 == 0 && packed.getSize() > size, "encrypted data is not whole padded blocks");
    ModelFile::decrypt (packed);
    // Decrypting must remove the padding exactly; with no input there is nothing to compare, so
    // only the size is checked.
    check (packed.getSize() == size && (size == 0 || std::memcmp (packed.getData(), data, size) == 0),
           "encrypting and decrypting changed the data");
}

void modelList (const uint8_t* data, size_t size)
{
    for (const auto& model : ModelListRequest::parseAnswer (asText (data, size)))
    {
        // fileFor gives no file for a name it refuses, and those names get no further checks.
        if (const auto file = ModelsFolder::fileFor (model.name, ModelFile::extension))
        {
            check (file->getParentDirectory() == ModelsFolder::get(), "a listed name leads out of the Models folder");
            // The worst of the unseen characters, spelt out here apart from the name check.
            for (auto c : model.name)
                check (c >= 0x20 && ! (c >= 0x7f && c <= 0x9f) && ! (c >= 0x200b && c <= 0x200f) && ! (c >= 0x202a && c <= 0x202e)
                           && ! (c >= 0x2066 && c <= 0x2069) && c != 0xfeff && ! (c >= 0xe0000 && c <= 0xe007f),
                       "an offered name holds an unseen or reordering character");
        }
        // Called only so the fuzzer exercises it; its answer is not checked.
        ModelServer::isAcceptableAddress (model.address.trim());
    }
}

void settingsFile (const uint8_t* data, size_t size)
{
    // An input the parser refuses gives nullopt and needs no further checks.
    const auto values = UserSettingsFile::parse (asText (data, size));
    if (! values.has_value())
        return;
    check (values->size() <= UserSettingsFile::maxKeys, "more keys read than the limit: " + std::to_string (values->size()));
    for (const auto& key : values->getAllKeys())
        check (key.isNotEmpty(), "a key without a name was read");

    // Writing what was read and reading it again must give the same number of keys, with each
    // key's value unchanged.
    const auto again = UserSettingsFile::parse (UserSettingsFile::toText (*values));
    check (again.has_value(), "the settings read cannot be read back once written");
    if (again.has_value())
    {
        check (again->size() == values->size(), "a different number of keys read back once written");
        for (int i = 0; i < values->size(); ++i)
            check (again->getValue (values->getAllKeys()[i], "<missing>") == values->getAllValues()[i],
                   "a value reads back differently once written: " + values->getAllKeys()[i].toStdString());
    }
}
} // namespace fuzz_targets
