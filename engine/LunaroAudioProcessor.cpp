/*
 * Runs the spectral gate as a plug-in with three engines. A mono signal goes through engine 0
 * alone; stereo runs engine 0 on the mid signal and engines 1 and 2 on left and right, which apply
 * the attenuations engine 0 produced. prepareToPlay sets the latency that the engines and the
 * bypass delay lines use. Saved state holds the parameter tree plus the current model name, and
 * restoring it loads that model.
 */
#include "engine/LunaroAudioProcessor.h"

#include "engine/ModelSlot.h"
#include "engine/ParameterLayout.h"

#include <cmath>

LunaroAudioProcessor::LunaroAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier (stateType), createParameterLayout())
{
    for (auto& engine : engines)
        engine = std::make_unique<SpectralGateEngine> (parameters, *this);

    // Engines 1 and 2 only apply attenuations, which they take from engine 0.
    engines[1]->applyOnly = true;
    engines[2]->applyOnly = true;
    engines[1]->setAttenuationSource (engines[0].get());
    engines[2]->setAttenuationSource (engines[0].get());

    // Only engine 0 gets model slots; the other two apply its results.
    for (auto& slot : engines[0]->modelSlots)
        slot = std::make_unique<ModelSlot>();

    // Chunks never exceed a hop, so the mid signal's buffer is sized once, here.
    midBuffer.setSize (1, SpectralGateEngine::hopSize);
}

LunaroAudioProcessor::~LunaroAudioProcessor()
{
    // Engines go in reverse order; engine 0 takes its model slots with it.
    for (auto it = engines.rbegin(); it != engines.rend(); ++it)
        it->reset();
}

const juce::String LunaroAudioProcessor::getName() const
{
    return "Quelora";
}

void LunaroAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const auto rate = (float) sampleRate;
    const int latency = SpectralGateEngine::latencyForRate (rate);
    setLatencySamples (latency);

    for (auto& engine : engines)
    {
        engine->prepare (rate);
        // Each engine is reset after prepare, so no state from an earlier run survives.
        engine->reset();
    }

    // Sized from the latency so that rates above 192 kHz still get the exact delay.
    for (auto& line : bypassDelayLines)
        line.prepare (latency);

    // Read here, off the audio thread; processBlock only reads the cached flag.
    inputBusIsMono = getMainBusNumInputChannels() == 1;
}

void LunaroAudioProcessor::releaseResources()
{
    for (auto& engine : engines)
        engine->reset();
    for (auto& line : bypassDelayLines)
        line.clear();
}

void LunaroAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    // Mode 1 sends one channel through engine 0; mode 2 runs all three engines.
    routingMode = (numChannels == 1 || inputBusIsMono) ? 1 : 2;
    // Chunks keep the stereo engines in step: engines 1 and 2 find, for every frame, the
    // attenuations engine 0 computed for that same frame.
    const int chunk = engines[0]->maxChunkForRate();
    float* mid = midBuffer.getWritePointer (0);

    // Each pass handles at most chunk samples and the last takes what is left: 1000 samples with a
    // chunk of 256 give 256, 256, 256 and 232.
    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        const int n = std::min (chunk, numSamples - offset);
        float* left = buffer.getWritePointer (0, offset);

        if (routingMode == 1)
        {
            engines[0]->process (left, n);
            if (numChannels == 2)
                juce::FloatVectorOperations::copy (buffer.getWritePointer (1, offset), left, n);
        }
        else
        {
            float* right = buffer.getWritePointer (1, offset);
            juce::FloatVectorOperations::copy (mid, left, n);
            juce::FloatVectorOperations::add (mid, right, n);
            // mid = (left + right) / 2, so 0.8 and 0.2 give 0.5.
            juce::FloatVectorOperations::multiply (mid, 0.5f, n);
            // Engine 0 runs first in each chunk, so the attenuations that engines 1 and 2 apply
            // for this chunk already exist.
            engines[0]->process (mid, n);
            engines[1]->process (left, n);
            engines[2]->process (right, n);
        }
    }
}

void LunaroAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Delaying by the reported latency keeps bypassed audio aligned in time with processed audio.
    const int latency = getLatencySamples();
    // Channels beyond the available delay lines pass through undelayed.
    const int channels = std::min (buffer.getNumChannels(), (int) bypassDelayLines.size());
    for (int ch = 0; ch < channels; ++ch)
        bypassDelayLines[(size_t) ch].process (buffer.getWritePointer (ch), buffer.getNumSamples(), latency);
}

juce::AudioProcessorEditor* LunaroAudioProcessor::createEditor()
{
    // This sets the default look and feel for every component in the process, not only this
    // editor.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
    return new juce::GenericAudioProcessorEditor (*this);
}

bool LunaroAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    // Input and output must match, so mono in with stereo out is refused.
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void LunaroAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    auto xml = state.createXml();
    if (xml == nullptr)
        return;
    const auto& firstSlot = engines[0]->modelSlots[0];
    // The model name travels as an attribute on the root element; with no first slot, the built-in
    // name is saved.
    xml->setAttribute (currentModelAttribute, firstSlot != nullptr ? firstSlot->getName() : juce::String (ModelSlot::builtInName));
    copyXmlToBinary (*xml, destData);
}

void LunaroAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    auto xml = getXmlFromBinary (data, sizeInBytes);
    // A foreign document (another plug-in's state pasted in, say) must not touch this instance.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // A value that is not a number would reach the engines as is: keep the current one instead.
    for (auto child : tree)
    {
        if (! child.hasProperty ("value"))
            continue;
        // Only NaN and infinite values are replaced: a known parameter gets its present value in
        // its own units, and an unknown one loses the property.
        const auto restored = (double) child.getProperty ("value");
        if (std::isfinite (restored))
            continue;
        if (auto* parameter = parameters.getParameter (child.getProperty ("id").toString()))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        else
            child.removeProperty ("value", nullptr);
    }
    // The tag may differ in letter case; the parameter state keeps its own type.
    juce::ValueTree restored { juce::Identifier (stateType) };
    restored.copyPropertiesAndChildrenFrom (tree, nullptr);
    parameters.replaceState (restored);

    auto name = xml->getStringAttribute (currentModelAttribute);
    // A missing or empty name restores the built-in model.
    loadModel (name.isEmpty() ? juce::String (ModelSlot::builtInName) : name);
}

void LunaroAudioProcessor::loadModel (const juce::String& name)
{
    // Serialises loads from any thread; the name is taken from engine 0's first slot after the
    // load, so it reflects what the slot holds rather than what was requested.
    const std::lock_guard<std::mutex> lock (modelLoadMutex);
    engines[0]->loadModel (name);
    const auto& firstSlot = engines[0]->modelSlots[0];
    setCurrentModelName (firstSlot != nullptr ? firstSlot->getName() : juce::String (ModelSlot::builtInName));
}

juce::String LunaroAudioProcessor::getCurrentModelName() const
{
    // A separate mutex, so reading the name never waits for a model load in progress.
    const std::lock_guard<std::mutex> lock (modelNameMutex);
    return currentModelName;
}

void LunaroAudioProcessor::setCurrentModelName (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (modelNameMutex);
    currentModelName = name;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LunaroAudioProcessor();
}
