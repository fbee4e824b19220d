#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "plugin/BypassDelayLine.h"
#include "engine/SpectralGateEngine.h"
#include "lookandfeel/MorvaneLookandFeel.h"

/**
    The plug-in as the host sees it: parameters, saved state, latency, host bypass, and the
    routing of mono and stereo audio through three spectral engines (engine 0 analyses the mono
    or mid signal; engines 1 and 2 apply its attenuations to left and right).
*/
class LunaroAudioProcessor : public juce::AudioProcessor
{
public:
    LunaroAudioProcessor();
    ~LunaroAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Loads a model into engine 0's three slots and records the name they really hold. */
    void loadModel (const juce::String& name);
    juce::String getCurrentModelName() const;
    void setCurrentModelName (const juce::String& name);

    SpectralGateEngine& getEngine (int index) noexcept { return *engines[(size_t) index]; }

    static constexpr const char* stateType = "Quelora";
    static constexpr float defaultSampleRate = 48000.0f;
    static constexpr const char* currentModelAttribute = "current_model";

    std::atomic<bool> soloLow { false }, soloMid { false }, soloHigh { false };

private:
    mutable std::mutex modelNameMutex;
    juce::String currentModelName { "BASE_MODEL" };

public:
    juce::AudioProcessorValueTreeState parameters;

    /** Held by whoever loads models into engine 0, so a state restore and the model loader never overlap. */
    std::mutex modelLoadMutex;

private:
    /** A parameter's value as the engines use it (NaN as the minimum). */
    static float usedValue (const juce::RangedAudioParameter& parameter, float value) noexcept;

    std::array<std::unique_ptr<SpectralGateEngine>, 3> engines;
    int routingMode = 1;
    bool inputBusIsMono = false;
    juce::SharedResourcePointer<MorvaneLookandFeel> lookAndFeel;
    std::array<BypassDelayLine, 2> bypassDelayLines;
    juce::AudioBuffer<float> midBuffer;
    juce::AudioBuffer<float> bypassWork;

    // The bypass parameter fades between the engines' output (0) and the input delayed by the
    // latency (1), which line up sample for sample.
    const std::atomic<float>* bypassValue = nullptr;
    float bypassMix = 0.0f;
    float bypassMixStep = 1.0f;
    static constexpr double bypassFadeSeconds = 0.005;

    /** Mono or stereo routing of one stretch of samples through the engines, in place. */
    void routeThroughEngines (float* left, float* right, int numChannels, int numSamples) noexcept;
    /** Where the bypass parameter asks the fade to go: 1 when bypass is on. */
    float bypassTarget() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LunaroAudioProcessor)
};
