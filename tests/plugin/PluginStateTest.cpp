/*
 * Tests how the processor saves and restores its state. A saved blob is a 4-byte magic, a 4-byte
 * little-endian text length, single-line XML and a closing zero byte. The tests cover a round trip
 * and a set of damaged or unusual blobs that must leave parameters and model name untouched. They
 * also cover a root tag in other letter case, a restore that names the model already running,
 * clamping of values outside their range, and NaN values from the host. Blobs are built either
 * through JUCE's writer (blobFromXml) or byte by byte (rawBlob), so that text JUCE would never
 * write can still reach setStateInformation.
 */
#include <gtest/gtest.h>

#include "plugin/LunaroAudioProcessor.h"
#include "engine/ModelFile.h"
#include "engine/ModelSlot.h"
#include "support/TestSignals.h"

#include <cmath>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <unistd.h>

using testing_support::makeProcessor;
using testing_support::setParameter;

namespace
{
// Collects the normalised value of each parameter in host order, so comparing two results compares
// every parameter exactly.
std::vector<float> parameterValues (LunaroAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Goes through JUCE's own writer, so the blob is exactly what JUCE would save for that XML.
juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    auto xml = juce::parseXML (xmlText);
    jassert (xml != nullptr);
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

// A blob around any bytes, as a damaged or hostile project file may hold.
juce::MemoryBlock rawBlob (const std::string& text)
{
    // Builds the framing by hand: magic, length, text, then a zero byte, which is 9 bytes around
    // the text. The length counts the text only, so 100 bytes of text give a 109-byte blob.
    juce::MemoryBlock blob ("VC2!", 4);
    const auto length = (uint32_t) text.size();
    // The least significant byte comes first. A length of 300 (0x12C) is written as 0x2C, 0x01,
    // 0x00, 0x00.
    const uint8_t lengthBytes[] = { (uint8_t) length, (uint8_t) (length >> 8), (uint8_t) (length >> 16), (uint8_t) (length >> 24) };
    blob.append (lengthBytes, 4);
    blob.append (text.data(), text.size());
    blob.append ("", 1);
    return blob;
}

// Reads four bytes at offset, least significant first. The caller must make sure offset + 4 does
// not pass the end of the blob.
uint32_t readLittleEndian (const juce::MemoryBlock& blob, size_t offset)
{
    const auto* b = static_cast<const uint8_t*> (blob.getData()) + offset;
    return (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24);
}
} // namespace

// Several parameters are moved off their defaults, so a restore that left the defaults in place
// would show up as a mismatch.
TEST (PluginState, BlobLayoutAndRoundTrip)
{
    auto source = makeProcessor();
    setParameter (*source, "instat_max_red", 30.0f);
    setParameter (*source, "makeup_gain", 2.5f);
    setParameter (*source, "spectral_mode", 1.0f);
    setParameter (*source, "link_channels", 0.0f);

    juce::MemoryBlock blob;
    source->getStateInformation (blob);
    // The size must be checked before reading the length at offset 4 and the last byte.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (blob.getData(), "VC2!", 4), 0);
    const auto textLength = readLittleEndian (blob, 4);
    // The 9 bytes are the 4-byte magic, the 4-byte length and the closing zero.
    EXPECT_EQ (textLength, blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], '\0');

    // The text starts after the magic and the length field, and the stored length excludes the
    // closing zero.
    const juce::String text (static_cast<const char*> (blob.getData()) + 8, (size_t) textLength);
    EXPECT_FALSE (text.containsChar ('\n'));
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Quelora");
    EXPECT_EQ (xml->getStringAttribute ("current_model"), "BASE_MODEL");
    // The root holds one child element per parameter.
    EXPECT_EQ (xml->getNumChildElements(), 24);

    auto target = makeProcessor();
    target->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (parameterValues (*target), parameterValues (*source));
    EXPECT_EQ (target->getCurrentModelName(), "BASE_MODEL");
}

TEST (PluginState, HundredBytesOfTextGiveAHundredAndNineByteBlob)
{
    juce::XmlElement xml ("Quelora");
    xml.setAttribute ("current_model", "BASE_MODEL");
    // Measures the text as it would be framed, on a single line and in UTF-8 bytes.
    const auto singleLineLength = [&xml] { return (int) xml.toString (juce::XmlElement::TextFormat().singleLine()).getNumBytesAsUTF8(); };
    // The padding attribute is added empty before measuring, so the count below already includes
    // its own name, equals sign and quotes.
    xml.setAttribute ("pad", "");
    xml.setAttribute ("pad", juce::String::repeatedString ("x", 100 - singleLineLength()));
    ASSERT_EQ (singleLineLength(), 100);

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    // 100 bytes of text plus the 9 framing bytes.
    EXPECT_EQ (blob.getSize(), 109u);
    EXPECT_EQ (readLittleEndian (blob, 4), 100u);
}

TEST (PluginState, BadBlobsChangeNothing)
{
    auto valid = makeProcessor();
    juce::MemoryBlock good;
    valid->getStateInformation (good);

    // The blob is a copy of a valid state with only the first magic byte changed, so the magic
    // check alone must reject it.
    juce::MemoryBlock wrongMagic (good);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // The root tag and model name are valid here, so the model name is taken from this blob, while
    // the non-finite values must not reach either parameter.
    const juce::String nanState = "<Quelora current_model=\"BASE_MODEL\"><PARAM id=\"instat_max_red\" value=\"nan\"/>"
                                  "<PARAM id=\"makeup_gain\" value=\"inf\"/></Quelora>";

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        // The default is the name each processor is given before the restore, so a case that does
        // not override it expects no change.
        const char* modelNameAfter = "unchanged";   // what the restore leaves as the model's name
    };
    // Each case stands for a distinct way the restore must refuse input. The last one pads a
    // single attribute with 2 << 20 = 2,097,152 bytes.
    const Case cases[] = {
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "foreign root", blobFromXml ("<SomethingElse current_model=\"/tmp/x.mrvz2\"><PARAM id=\"instat_max_red\" value=\"3\"/></SomethingElse>") },
        { "not finite values", blobFromXml (nanState), "BASE_MODEL" },
        { "empty", juce::MemoryBlock() },
        { "invalid UTF-8 that JUCE read past the end", juce::MemoryBlock ("VC2!\x0a\0\0\0<Quelora\xfb", 18) },
        { "100,000 nested elements", rawBlob ("<Quelora>" + juce::String::repeatedString ("<a>", 100000).toStdString()) },
        { "nesting hidden in attribute values", rawBlob ("<Quelora>" + juce::String::repeatedString ("<a x=\"</a>\">", 5000).toStdString()) },
        { "a text element", rawBlob (R"(<Quelora current_model="BASE_MODEL">text<PARAM id="instat_max_red" value="3"/></Quelora>)") },
        { "a binary attribute", rawBlob (R"(<Quelora><PARAM id="instat_max_red" value="3" base64:="QUJD"/></Quelora>)") },
        { "an attribute given twice", rawBlob (R"(<Quelora><PARAM id="instat_max_red" value="3" value="^aN"/></Quelora>)") },
        { "a tag JUCE would not write", rawBlob (R"(<Quelora><PARAM id="instat_max_red" value="3"/><1/></Quelora>)") },
        { "another encoding declared", rawBlob (R"(<?xml version="1.0" encoding="ISO-8859-1"?><Quelora><PARAM id="instat_max_red" value="3"/></Quelora>)") },
        { "entity declarations", rawBlob (R"(<!DOCTYPE Quelora [<!ENTITY v "3">]><Quelora><PARAM id="instat_max_red" value="&v;"/></Quelora>)") },
        { "a reference to no character", rawBlob (R"(<Quelora current_model="&#x110000;"><PARAM id="instat_max_red" value="3"/></Quelora>)") },
        { "larger than any state", rawBlob (R"(<Quelora pad=")" + std::string (2 << 20, 'x') + R"("><PARAM id="instat_max_red" value="3"/></Quelora>)") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh processor per case keeps one case's restore from changing what the next starts
        // with.
        auto p = makeProcessor();
        // Values away from their defaults, so a restore that reset the parameters would show.
        setParameter (*p, "instat_max_red", 20.0f);
        setParameter (*p, "makeup_gain", 1.0f);
        p->setCurrentModelName ("unchanged");
        const auto before = parameterValues (*p);
        p->setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (parameterValues (*p), before);
        EXPECT_EQ (p->getCurrentModelName(), c.modelNameAfter);
        // Normalised values can look unchanged while the raw atomic holds NaN or infinity, so the
        // raw values are checked as well.
        for (auto* raw : { p->parameters.getRawParameterValue ("instat_max_red"), p->parameters.getRawParameterValue ("makeup_gain") })
            EXPECT_TRUE (std::isfinite (raw->load()));
    }
}

TEST (PluginState, RootTagInOtherLetterCaseRestoresParameters)
{
    auto p = makeProcessor();
    // The root is written in lower case and carries no current_model attribute.
    const auto blob = blobFromXml ("<quelora><PARAM id=\"instat_max_red\" value=\"33\"/></quelora>");
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (p->parameters.getRawParameterValue ("instat_max_red")->load(), 33.0f);
    EXPECT_EQ (p->getCurrentModelName(), "BASE_MODEL");
}

TEST (PluginState, RestoringTheInstalledModelChangesNothingUntilTheFileChanges)
{
    // Two instances hear the same audio; one restores its own state half way. Naming the model
    // it already runs, the restore must leave the slots (and their recurrent states) alone, so
    // the two outputs stay equal sample for sample. A model file that changed on disk since it
    // was loaded is another model: that restore loads it again and starts from fresh states.
    juce::TemporaryFile modelFile ("model.mrvz2");
    // The built-in model's text is packed by ModelFile::encrypt into a temporary file, so the
    // built-in and file cases load the same text.
    const auto text = ModelSlot::builtInModelText();
    const auto packed = ModelFile::encrypt (juce::MemoryBlock (text.data(), text.size()));
    ASSERT_TRUE (modelFile.getFile().replaceWithData (packed.getData(), packed.getSize()));
    const auto path = modelFile.getFile().getFullPathName();

    struct Case
    {
        const char* description;
        juce::String model;
        bool touchFile, expectEqual;
    };
    const Case cases[] = {
        { "built-in", ModelSlot::builtInName, false, true },
        { "same file", path, false, true },
        { "file changed on disk", path, true, false },
    };
    const auto input = testing_support::noise (48000, 0.2f, 21);
    // 48,000 samples are split into two halves of 24,000. Both processors hear the first half
    // identically before one of them restores.
    const std::vector<float> firstHalf (input.begin(), input.begin() + 24000), secondHalf (input.begin() + 24000, input.end());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        std::unique_ptr<LunaroAudioProcessor> processors[] = { makeProcessor(), makeProcessor() };
        for (auto& p : processors)
        {
            // The built-in case loads nothing and runs on the model a new processor starts with.
            if (c.model != ModelSlot::builtInName)
                p->loadModel (c.model);
            setParameter (*p, "spectral_mode", 1.0f);
            p->prepareToPlay (48000.0, 512);
            testing_support::processInBlocks (*p, { firstHalf }, 512);
        }

        // Only the modification time moves, by 2 seconds, and the content stays the same. A
        // difference in output can then come only from the model being loaded again.
        if (c.touchFile)
            modelFile.getFile().setLastModificationTime (modelFile.getFile().getLastModificationTime() + juce::RelativeTime::seconds (2.0));
        juce::MemoryBlock state;
        processors[1]->getStateInformation (state);
        // The processor restores the state it has just saved, halfway through the audio.
        processors[1]->setStateInformation (state.getData(), (int) state.getSize());
        // Every slot of engine 0 must name the model after the restore, whether it was loaded
        // again or kept.
        for (auto& slot : processors[1]->getEngine (0).modelSlots)
            EXPECT_EQ (slot->getName(), c.model);
        EXPECT_EQ (processors[1]->getCurrentModelName(), c.model);

        const auto expected = testing_support::processInBlocks (*processors[0], { secondHalf }, 512)[0];
        const auto restored = testing_support::processInBlocks (*processors[1], { secondHalf }, 512)[0];
        // Vector equality is sample for sample. Unchanged models must match exactly, and a
        // reloaded model must differ somewhere.
        EXPECT_EQ (restored == expected, c.expectEqual);
    }
}

TEST (PluginState, ValuesOutsideTheirRangeAreRestoredAtTheNearestEnd)
{
    auto p = makeProcessor();
    // 1e300 lies beyond the float range and lands on low_mid_freq's maximum of 1000. -5 lands on
    // instat_max_red's minimum of 0. The unparsable text ends at makeup_gain's minimum of 0. The
    // unknown ID sits among the valid entries.
    const auto blob = rawBlob (R"(<Quelora><PARAM id="low_mid_freq" value="1e300"/><PARAM id="instat_max_red" value="-5"/>)"
                               R"(<PARAM id="makeup_gain" value="not a number"/><PARAM id="no_such_parameter" value="7"/></Quelora>)");
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (p->parameters.getRawParameterValue ("low_mid_freq")->load(), 1000.0f);
    EXPECT_FLOAT_EQ (p->parameters.getRawParameterValue ("instat_max_red")->load(), 0.0f);
    EXPECT_FLOAT_EQ (p->parameters.getRawParameterValue ("makeup_gain")->load(), 0.0f);
}

namespace
{
/** Runs code that hands JUCE a NaN parameter value, as a host may: a release build of JUCE lets
    it through, and a debug build's assertions on it (in JUCE's own range conversions, while the
    value is set and while the parameter tree is next brought up to date) are not what is tested. */
template <typename Code>
void withNaNInJuce (Code&& code)
{
    // Output already buffered is flushed first, so it reaches the real standard error before the
    // redirect.
    std::cerr.flush();
    // A duplicate of the original descriptor is kept so it can be put back after the code runs.
    const int standardError = ::dup (STDERR_FILENO);
    const int nowhere = ::open ("/dev/null", O_WRONLY);
    ::dup2 (nowhere, STDERR_FILENO);
    // Only descriptor 2 is redirected to the null device. Everything written through it while code
    // runs, including JUCE's assertion messages, is discarded.
    code();
    // The flush must come before descriptor 2 is restored, so that the discarded output does not
    // appear afterwards.
    std::cerr.flush();
    ::dup2 (standardError, STDERR_FILENO);
    ::close (nowhere);
    ::close (standardError);
}

// Saves through the processor and reads the blob back with JUCE's reader, mapping each PARAM id to
// its value text. The result is empty if the blob does not parse.
juce::StringPairArray savedValues (LunaroAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    juce::StringPairArray values;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values.set (param->getStringAttribute ("id"), param->getStringAttribute ("value"));
    return values;
}
} // namespace

TEST (PluginState, ANaNFromTheHostIsSavedAsTheValueTheEngineUses)
{
    // Away from their minimum first, so the minimum the engine falls back to shows.
    const struct
    {
        const char* id;
        float before;
        const char* saved;   // the minimum, which the engine reads a NaN as
    } cases[] = {
        { "instat_max_red", 30.0f, "0.0" },
        { "low_mid_freq", 800.0f, "200.0" },
        { "link_channels", 1.0f, "0.0" },
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        setParameter (*p, c.id, c.before);
        juce::StringPairArray saved;
        withNaNInJuce ([&]
        {
            // A normalised NaN goes straight to the host-facing parameter. The raw value in the
            // tree becomes NaN, as asserted below.
            p->parameters.getParameter (c.id)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
            saved = savedValues (*p);
        });
        ASSERT_TRUE (std::isnan (p->parameters.getRawParameterValue (c.id)->load())) << c.id;
        // The saved text is the minimum in plain units, for example "200.0" for low_mid_freq, and
        // not any spelling of NaN.
        EXPECT_EQ (saved[c.id], juce::String (c.saved)) << c.id;
        for (const auto& key : saved.getAllKeys())
            EXPECT_TRUE (std::isfinite (saved[key].getDoubleValue()) && saved[key].containsAnyOf ("0123456789")) << key << "=" << saved[key];

        // A saved "nan" restored over the NaN leaves the engine's value too, never the NaN.
        const auto blob = rawBlob (std::string ("<Quelora><PARAM id=\"") + c.id + "\" value=\"nan\"/></Quelora>");
        // Restores a state whose value for this parameter is the text "nan".
        p->setStateInformation (blob.getData(), (int) blob.getSize());
        // The raw value must equal the saved minimum exactly, so a NaN, whose comparison always
        // fails, cannot pass.
        EXPECT_EQ (p->parameters.getRawParameterValue (c.id)->load(), saved[c.id].getFloatValue()) << c.id;
        EXPECT_EQ (savedValues (*p)[c.id], juce::String (c.saved)) << c.id;
    }
}
