#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/FrameBuffer.h"
#include "engine/ModelBands.h"
#include "engine/RealFft.h"
#include "engine/SampleSink.h"

class ModelSlot;

/**
    The noise suppressor of one channel: 75 Hz high-pass, resampling to the frame rate, the STFT
    frame engine (network and steady-noise attenuation, limiting, smoothing, resynthesis) and
    publishing for the views.

    Engine 0 analyses; engines with applyOnly take their attenuations, frame by frame, from
    the engine set as their attenuation source. Every output sample is the input delayed by
    exactly latencyForRate (sampleRate) host samples, whatever the block sizes.
*/
class SpectralGateEngine
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int frameSize = 1 << fftOrder;   // 2048
    static constexpr int hopSize = frameSize / 2;      // 1024
    static constexpr int numBins = frameSize / 2 + 1;  // 1025
    static constexpr int numFramesHeld = 150;
    static constexpr int outputRingSize = 16384;
    /** Frame-rate samples between a sample's arrival and its output: one frame plus one hop of look-ahead. */
    static constexpr int frameLatency = frameSize + hopSize;
    /** Frames of attenuations kept for applying engines; enough for any chunk the processor hands over. */
    static constexpr int attenuationHistoryFrames = 16;
    static constexpr float highPassFrequency = 75.0f;
    static constexpr double nepersPerDecibel = 2.302585092994046 / 20.0;

    SpectralGateEngine (juce::AudioProcessorValueTreeState& parameters, juce::AudioProcessor& owner);
    ~SpectralGateEngine();

    /** Latency in host samples at a host rate: 3072 at 44.1/48 kHz, 6147 at 88.2 kHz, else trunc(3072·r/48000 + 3). */
    static int latencyForRate (float hostRate) noexcept;
    /** Rate at which the frame engine runs for a host rate. */
    static float frameRateFor (float hostRate) noexcept;

    /** A parameter's value as the engine uses it: within [minimum, maximum], NaN as the minimum. */
    static float usableValue (float v, float minimum, float maximum) noexcept
    {
        return v >= minimum ? (v <= maximum ? v : maximum) : minimum;
    }

    /** Sets the host rate and the input high-pass; call reset() afterwards. Not on the audio thread. */
    void prepare (float hostRate);

    /** Returns the signal state to silence (prepare and release). */
    void reset();

    /** Processes channel 0 of the buffer in place. Audio thread. */
    void processChannelBlock (juce::AudioBuffer<float>& buffer);
    /** Processes samples in place; any count. Audio thread. */
    void process (float* samples, int numSamples) noexcept;

    /** Replaces NaNs and infinities by silence, as the engine takes them in. */
    static void silenceNonFinite (float* samples, int numSamples) noexcept;

    /** Loads a model into the three slots (low, mid, high), falling back to the built-in one. */
    void loadModel (const juce::String& name);

    /** Largest host block that process() handles as one chunk; the processor keeps stereo chunks
        within it so an applying engine always finds the frames it needs in the history. */
    int maxChunkForRate() const noexcept;

    void setAttenuationSource (const SpectralGateEngine* source) noexcept { attenuationSource = source; }

    //==============================================================================
    // Read and written from outside (views, editor, processor).
    std::array<std::unique_ptr<ModelSlot>, 3> modelSlots;
    FrameBuffer analysisFrames { numFramesHeld, numBins };
    FrameBuffer spectrumFrames { numFramesHeld, numBins };
    FrameBuffer gainFrames { numFramesHeld, numBins };
    std::mutex gainLock;
    SampleSink inputSampleSink, outputSampleSink;
    std::atomic<float> inputLevel { 0.0f }, outputLevel { 0.0f };
    std::atomic<bool> soloLow { false }, soloHigh { false }, soloMid { false };
    std::vector<float> attenuation;
    std::atomic<float> sampleRate { 48000.0f };
    bool applyOnly = false;
    juce::IIRFilter inputHighPass;

    //==============================================================================
    // Steady-noise tracker; public so tests can examine it.
    float powerSmoothing = 0.8f;
    float floorFall = 0.5f;
    std::array<float, 3> floorRise {};
    std::array<float, 3> steadyMaxRed {};
    int lowMidBin = 50, midHighBin = 100;
    std::array<float, ModelBands::numBands> bandPower {};
    std::array<float, ModelBands::numBands> noiseFloor {};
    std::array<std::array<float, ModelBands::numBands>, 2> steadyHistory {};
    int steadyHistoryRow = 0;
    int quietFrames = 0;

    /** One analysed frame's steady attenuations (394 bins, nepers), delayed by one frame. */
    void updateSteadyNoise (const float* magnitudes, float* steadyOut) noexcept;

    /** Frames analysed since the last reset. */
    int64_t getFramesProcessed() const noexcept { return framesProcessed; }

private:
    /** A parameter's raw value and its range: a host may set any normalised value, NaN
        included, which the framework turns into a raw value outside the range. */
    struct RawParameter
    {
        const std::atomic<float>* value = nullptr;
        float minimum = 0.0f, maximum = 1.0f;
    };

    struct RawParameters
    {
        RawParameter statSensitivity[4] {};   // broadband, low, mid, high
        RawParameter instatSensitivity[4] {};
        RawParameter statMaxRed[4] {};
        RawParameter instatMaxRed[4] {};
        RawParameter makeupGain, lowMidFreq, midHighFreq, spectralMode, expertMode, bypass, onlyNoise;
    };

    void processSample (float sample) noexcept;
    void processFrame() noexcept;
    void analyseFrame() noexcept;
    void computeAttenuation() noexcept;
    void smoothAttenuation() noexcept;
    void buildOutputFrame() noexcept;
    void resynthesise() noexcept;
    float outputSampleAt (int64_t index) const noexcept;
    float resampledOutputSample() const noexcept;
    float resampledInputSample (double position) const noexcept;
    void applyBandSolo (float* samples, int numSamples) noexcept;
    static float value (const RawParameter& p) noexcept
    {
        return usableValue (p.value->load (std::memory_order_relaxed), p.minimum, p.maximum);
    }
    RawParameter bindParameter (const char* id) const;

    juce::AudioProcessorValueTreeState& parameters;
    juce::AudioProcessor& owner;
    RawParameters raw;
    const SpectralGateEngine* attenuationSource = nullptr;

    bool enabled = true;
    bool spectralMode = false;
    bool expertMode = false;

    RealFft fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) frameSize + 1, juce::dsp::WindowingFunction<float>::hann, false };
    float frameScale = 1.0f;

    std::array<float, frameSize> inputFrame {};
    // The complex spectra of the newest two analysed frames (by frame count parity): output is
    // built from the older one by scaling its bins, with no trip through magnitude and phase.
    std::array<std::array<std::complex<float>, numBins>, 2> spectra {};
    // Natural logs of the same two frames' magnitudes (minus infinity for a zero or silenced bin),
    // taken once when the frame is analysed.
    std::array<std::array<float, numBins>, 2> logMagnitudes {};
    int frameFill = 0;
    std::array<float, frameSize> overlapAdd {};

    // Output samples at the frame rate, addressed by absolute index: sample n is the frame-rate
    // input n - frameLatency. Indices below the first frame's output read as silence.
    std::vector<float> outputRing;
    int64_t outputFrontier = 0;   // one past the newest output sample written
    int64_t framesProcessed = 0;

    // Streaming resampling at host rates other than 44.1 and 48 kHz.
    bool resampling = false;
    double hostStep = 1.0;        // host samples per frame-rate sample
    double frameStep = 1.0;       // frame-rate samples per host sample
    int hostLatency = frameLatency;
    int64_t hostSamplesIn = 0;    // host samples received since reset
    int64_t frameSamplesIn = 0;   // frame-rate samples fed to the frame engine since reset
    double kernelHalfWidth = 1.0; // host samples either side of a frame-rate sample's position
    static constexpr int hostHistorySize = 16;
    std::array<float, hostHistorySize> hostHistory {};

    std::array<float, numBins> magnitudes {};
    std::array<std::array<float, ModelBands::numModelledBins>, 3> masks {};
    std::array<float, ModelBands::numModelledBins> steady {};
    std::array<float, numBins> combined {};
    std::array<float, numBins> previousAttenuation {};
    std::array<float, numBins> outputMagnitudes {}, outputGains {}, gainDisplay {};
    std::vector<std::array<float, numBins>> attenuationHistory;
    std::array<float, ModelBands::numBands> steadyBands {};

    static constexpr float maxAttenuationStep = 6.0f;
    static constexpr float maxAttenuation = 12.21f;
    static constexpr int analysisDelay = 1;

    std::array<juce::IIRFilter, 4> soloFilters;
    int activeSolo = 0;   // 0 none, 1 low, 2 mid, 3 high

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectralGateEngine)
};
