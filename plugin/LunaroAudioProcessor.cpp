#include "plugin/LunaroAudioProcessor.h"

#include "editor/LunaroAudioProcessorEditor.h"
#include "engine/ModelSlot.h"
#include "engine/ParameterIds.h"
#include "plugin/ParameterLayout.h"
#include "plugin/StateReader.h"

#include <cmath>

LunaroAudioProcessor::LunaroAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier (stateType), createParameterLayout())
{
    for (auto& engine : engines)
        engine = std::make_unique<SpectralGateEngine> (parameters, *this);

    engines[1]->applyOnly = true;
    engines[2]->applyOnly = true;
    engines[1]->setAttenuationSource (engines[0].get());
    engines[2]->setAttenuationSource (engines[0].get());

    for (auto& slot : engines[0]->modelSlots)
        slot = std::make_unique<ModelSlot>();

    // Some hosts read the latency before they activate the plug-in: report the one at the usual rate.
    setLatencySamples (SpectralGateEngine::latencyForRate (defaultSampleRate));

    // Chunks never exceed a hop, so the mid signal's buffer (and the spare one a one-channel block
    // on a stereo layout needs) is sized once, here.
    midBuffer.setSize (2, SpectralGateEngine::hopSize);
    bypassWork.setSize (2, SpectralGateEngine::hopSize);

    bypassValue = parameters.getRawParameterValue (ParameterIds::bypass);
}

LunaroAudioProcessor::~LunaroAudioProcessor()
{
    // A host that lets the processor go first would leave the window installed in the engines'
    // sinks and its solo flags set; its destructor has to run while all of that still exists.
    if (auto* editor = getActiveEditor())
    {
        editorBeingDeleted (editor);
        delete editor;
    }

    // The last instance takes the shared look-and-feel with it; JUCE must not keep it as the default.
    if (lookAndFeel.getReferenceCount() == 1 && &juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel.get())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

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
        engine->reset();
    }

    // Sized from the latency so that rates above 192 kHz still get the exact delay.
    for (auto& line : bypassDelayLines)
        line.prepare (latency);

    // Short enough to follow a click on the switch at once, long enough not to be heard as a click.
    const double fadeRate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : (double) defaultSampleRate;
    bypassMixStep = (float) (1.0 / std::max (1.0, std::round (bypassFadeSeconds * fadeRate)));
    bypassMix = bypassTarget();

    inputBusIsMono = getMainBusNumInputChannels() == 1;
}

void LunaroAudioProcessor::releaseResources()
{
    for (auto& engine : engines)
        engine->reset();
    for (auto& line : bypassDelayLines)
        line.clear();
    bypassMix = bypassTarget();
}

float LunaroAudioProcessor::bypassTarget() const noexcept
{
    // A NaN from the host reads as off, as in the engines.
    return bypassValue->load (std::memory_order_relaxed) >= 0.5f ? 1.0f : 0.0f;
}

void LunaroAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    const int channels = std::min (numChannels, (int) bypassDelayLines.size());
    const float target = bypassTarget();
    if (target == 0.0f && bypassMix == 0.0f)
    {
        // The dry signal keeps flowing through the bypass delay lines, so a bypass that starts
        // now plays exactly the samples due, not what was left from an earlier bypass.
        for (int ch = 0; ch < channels; ++ch)
            bypassDelayLines[(size_t) ch].write (buffer.getReadPointer (ch), numSamples);
        routeThroughEngines (buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr, numChannels, numSamples);
        return;
    }

    // The bypass parameter is on or was just switched: the engines go on running, and their output
    // fades to or from the dry signal. Both are the input delayed by the same latency, so the fade
    // never adds two copies out of step, and the level stays within what either gives alone.
    const int latency = getLatencySamples();
    for (int offset = 0; offset < numSamples; offset += bypassWork.getNumSamples())
    {
        const int n = std::min (bypassWork.getNumSamples(), numSamples - offset);
        for (int ch = 0; ch < channels; ++ch)
        {
            bypassWork.copyFrom (ch, 0, buffer, ch, offset, n);
            bypassDelayLines[(size_t) ch].process (bypassWork.getWritePointer (ch), n, latency);
            // A NaN or infinity would spoil the fade on both sides of it; the engines hear silence there too.
            SpectralGateEngine::silenceNonFinite (bypassWork.getWritePointer (ch), n);
        }
        routeThroughEngines (buffer.getWritePointer (0, offset), numChannels > 1 ? buffer.getWritePointer (1, offset) : nullptr, numChannels, n);

        for (int ch = 0; ch < channels; ++ch)
        {
            float* y = buffer.getWritePointer (ch, offset);
            const float* dry = bypassWork.getReadPointer (ch);
            float mix = bypassMix;
            for (int i = 0; i < n; ++i)
            {
                mix = target > mix ? std::min (target, mix + bypassMixStep) : std::max (target, mix - bypassMixStep);
                y[i] = mix == 1.0f ? dry[i] : y[i] + mix * (dry[i] - y[i]);
            }
            if (ch == channels - 1)
                bypassMix = mix;
        }
    }
}

void LunaroAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    if (numChannels == 0 || numSamples == 0)
        return;

    // The engines go on analysing a copy, so that leaving bypass continues from the current
    // signal instead of replaying what they held when bypass began.
    const int channels = std::min (numChannels, 2);
    for (int offset = 0; offset < numSamples; offset += bypassWork.getNumSamples())
    {
        const int n = std::min (bypassWork.getNumSamples(), numSamples - offset);
        for (int ch = 0; ch < channels; ++ch)
            bypassWork.copyFrom (ch, 0, buffer, ch, offset, n);
        routeThroughEngines (bypassWork.getWritePointer (0), channels > 1 ? bypassWork.getWritePointer (1) : nullptr, channels, n);
    }

    const int latency = getLatencySamples();
    for (int ch = 0; ch < channels; ++ch)
        bypassDelayLines[(size_t) ch].process (buffer.getWritePointer (ch), numSamples, latency);
}

void LunaroAudioProcessor::routeThroughEngines (float* left, float* right, int numChannels, int numSamples) noexcept
{
    routingMode = (numChannels == 1 || inputBusIsMono || right == nullptr) ? 1 : 2;
    // Chunks keep the stereo engines in step: engines 1 and 2 find, for every frame, the
    // attenuations engine 0 computed for that same frame.
    const int chunk = engines[0]->maxChunkForRate();
    float* mid = midBuffer.getWritePointer (0);

    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        const int n = std::min (chunk, numSamples - offset);
        float* l = left + offset;

        if (routingMode == 1)
        {
            // A block of one channel on a stereo layout: engines 1 and 2 still take every sample
            // (their output unused), or they would fall behind engine 0 and, once stereo blocks
            // come back, apply the attenuations of other frames for good.
            const bool keepStereoInStep = ! inputBusIsMono;
            if (keepStereoInStep)
            {
                juce::FloatVectorOperations::copy (mid, l, n);
                juce::FloatVectorOperations::copy (midBuffer.getWritePointer (1), l, n);
            }
            engines[0]->process (l, n);
            if (keepStereoInStep)
            {
                engines[1]->process (mid, n);
                engines[2]->process (midBuffer.getWritePointer (1), n);
            }
            if (right != nullptr && numChannels == 2)
                juce::FloatVectorOperations::copy (right + offset, l, n);
        }
        else
        {
            float* r = right + offset;
            juce::FloatVectorOperations::copy (mid, l, n);
            juce::FloatVectorOperations::add (mid, r, n);
            juce::FloatVectorOperations::multiply (mid, 0.5f, n);
            engines[0]->process (mid, n);
            engines[1]->process (l, n);
            engines[2]->process (r, n);
        }
    }
}

juce::AudioProcessorEditor* LunaroAudioProcessor::createEditor()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
    return new LunaroAudioProcessorEditor (*this);
}

bool LunaroAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void LunaroAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    // A host may have set a parameter to NaN, which the engines read as its minimum: save what
    // they use, so the state holds numbers and restores what was heard.
    for (auto child : state)
        if (auto* parameter = parameters.getParameter (child.getProperty ("id").toString()))
            if (child.hasProperty ("value"))
                child.setProperty ("value", usedValue (*parameter, (float) (double) child.getProperty ("value")), nullptr);
    auto xml = state.createXml();
    if (xml == nullptr)
        return;
    const auto& firstSlot = engines[0]->modelSlots[0];
    xml->setAttribute (currentModelAttribute, firstSlot != nullptr ? firstSlot->getName() : juce::String (ModelSlot::builtInName));
    copyXmlToBinary (*xml, destData);
}

void LunaroAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything but our own parameter tree (a damaged or hostile blob, another plug-in's state
    // pasted in) must not touch this instance.
    auto xml = StateReader::read (data, sizeInBytes, stateType);
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    // A value that is not a number would reach the engines as is: keep the current one instead.
    // One outside the range trips JUCE's assertion in the parameter state: take the nearest end.
    for (auto child : tree)
    {
        if (! child.hasProperty ("value"))
            continue;
        const auto restored = (double) child.getProperty ("value");
        auto* parameter = parameters.getParameter (child.getProperty ("id").toString());
        if (parameter == nullptr)
        {
            if (! std::isfinite (restored))
                child.removeProperty ("value", nullptr);
        }
        else if (! std::isfinite (restored))
        {
            const auto current = parameters.getRawParameterValue (parameter->getParameterID())->load();
            child.setProperty ("value", usedValue (*parameter, current), nullptr);
        }
        else
        {
            const auto& range = parameter->getNormalisableRange();
            child.setProperty ("value", juce::jlimit ((double) range.start, (double) range.end, restored), nullptr);
        }
    }
    // The tag may differ in letter case; the parameter state keeps its own type.
    juce::ValueTree restored { juce::Identifier (stateType) };
    restored.copyPropertiesAndChildrenFrom (tree, nullptr);
    parameters.replaceState (restored);

    auto name = xml->getStringAttribute (currentModelAttribute);
    loadModel (name.isEmpty() ? juce::String (ModelSlot::builtInName) : name);
}

float LunaroAudioProcessor::usedValue (const juce::RangedAudioParameter& parameter, float value) noexcept
{
    const auto& range = parameter.getNormalisableRange();
    return SpectralGateEngine::usableValue (value, range.start, range.end);
}

void LunaroAudioProcessor::loadModel (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (modelLoadMutex);
    engines[0]->loadModel (name);
    const auto& firstSlot = engines[0]->modelSlots[0];
    setCurrentModelName (firstSlot != nullptr ? firstSlot->getName() : juce::String (ModelSlot::builtInName));
}

juce::String LunaroAudioProcessor::getCurrentModelName() const
{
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
