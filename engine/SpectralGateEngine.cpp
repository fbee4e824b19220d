#include "engine/SpectralGateEngine.h"

#include "engine/ModelSlot.h"
#include "engine/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float silentLogMagnitude = -20.0f;
constexpr float boolThreshold = 0.5f;
constexpr int steadyTopBin = 392;
constexpr int impulseTopBins[] = { 382, 384, 386, 388, 390, 392, 393 };
constexpr int smoothingKeep = 256;           // taps kept on each side of the gain curve's time image
constexpr int smoothingTaperStart = 64;
constexpr int smoothingTaperLength = 192;
constexpr double quietPowerThreshold = (double) 1e-14f;
constexpr int quietFramesTolerated = 4;
constexpr float nanBandAttenuation = 13.0f;
constexpr float floorRiseOffset = 0.001f;
// 40 dB above a full-scale sine, beyond any real signal. A larger band power (a sample of 1e30 squares to
// infinity in single precision) would stay in the tracker for good; this one decays in about two seconds.
constexpr double maxTrackedPower = 1e4;
constexpr float broadbandRiseDivisor = 35.0f;
constexpr float spectralRiseDivisor = 25.0f;
constexpr float nyquistMargin = 0.45f;        // solo filters stay well below Nyquist at low host rates
constexpr float minimumFilterFrequency = 10.0f;

// The frame buffers keep a phase row beside every magnitude row; nothing reads the phases, and
// working them out per bin cost more than the transforms, so the engine publishes zeros there
// (a null phase row).
constexpr const float* noPhases = nullptr;

float toNepers (float decibels) noexcept
{
    return (float) ((double) decibels * SpectralGateEngine::nepersPerDecibel);
}

int frequencyToBin (float hz) noexcept
{
    return (int) std::lround (hz / 24000.0f * 1024.0f);
}

} // namespace

//==============================================================================
SpectralGateEngine::RawParameter SpectralGateEngine::bindParameter (const char* id) const
{
    const auto range = parameters.getParameterRange (id);
    return { parameters.getRawParameterValue (id), range.start, range.end };
}

SpectralGateEngine::SpectralGateEngine (juce::AudioProcessorValueTreeState& state, juce::AudioProcessor& processor)
    : parameters (state), owner (processor)
{
    using namespace ParameterIds;
    const char* statSens[] = { statSensitivity, statSensitivityLow, statSensitivityMid, statSensitivityHigh };
    const char* instatSens[] = { instatSensitivity, instatSensitivityLow, instatSensitivityMid, instatSensitivityHigh };
    const char* statRed[] = { statMaxRed, statMaxRedLow, statMaxRedMid, statMaxRedHigh };
    const char* instatRed[] = { instatMaxRed, instatMaxRedLow, instatMaxRedMid, instatMaxRedHigh };
    for (int i = 0; i < 4; ++i)
    {
        raw.statSensitivity[i] = bindParameter (statSens[i]);
        raw.instatSensitivity[i] = bindParameter (instatSens[i]);
        raw.statMaxRed[i] = bindParameter (statRed[i]);
        raw.instatMaxRed[i] = bindParameter (instatRed[i]);
    }
    raw.makeupGain = bindParameter (makeupGain);
    raw.lowMidFreq = bindParameter (lowMidFreq);
    raw.midHighFreq = bindParameter (midHighFreq);
    raw.spectralMode = bindParameter (ParameterIds::spectralMode);
    raw.expertMode = bindParameter (ParameterIds::expertMode);
    raw.bypass = bindParameter (ParameterIds::bypass);
    raw.onlyNoise = bindParameter (ParameterIds::onlyNoise);

    outputRing.assign (outputRingSize, 0.0f);
    attenuation.assign (numBins, 0.0f);
    attenuationHistory.assign (attenuationHistoryFrames, {});

    std::array<float, frameSize> ones;
    ones.fill (1.0f);
    window.multiplyWithWindowingTable (ones.data(), frameSize);
    float windowSum = 0.0f;
    for (auto w : ones)
        windowSum += w;
    frameScale = 2.0f / windowSum;

    prepare (48000.0f);
    reset();
}

SpectralGateEngine::~SpectralGateEngine() = default;

int SpectralGateEngine::latencyForRate (float hostRate) noexcept
{
    if (! (hostRate > 0.0f) || ! std::isfinite (hostRate) || hostRate == 44100.0f || hostRate == 48000.0f)
        return frameLatency;
    if (hostRate == 88200.0f)
        return 6147;
    return (int) (3072.0f * hostRate / 48000.0f + 3.0f);
}

float SpectralGateEngine::frameRateFor (float hostRate) noexcept
{
    if (hostRate == 44100.0f || hostRate == 88200.0f)
        return 44100.0f;
    return 48000.0f;
}

int SpectralGateEngine::maxChunkForRate() const noexcept
{
    // Keep each chunk within half the attenuation history, in frames.
    const double frameSamples = (double) (attenuationHistoryFrames / 2 - 1) * hopSize;
    return std::max (1, std::min (hopSize, (int) (frameSamples * hostStep)));
}

void SpectralGateEngine::prepare (float hostRate)
{
    // A host that reports no usable rate is treated as 48 kHz, so nothing divides by zero.
    if (! (hostRate > 0.0f) || ! std::isfinite (hostRate))
        hostRate = 48000.0f;

    sampleRate.store (hostRate);
    const float frameRate = frameRateFor (hostRate);
    resampling = ! (hostRate == 44100.0f || hostRate == 48000.0f);
    hostStep = (double) hostRate / (double) frameRate;
    frameStep = (double) frameRate / (double) hostRate;
    hostLatency = latencyForRate (hostRate);
    // The input kernel is a triangle as wide as the frame-rate spacing when downsampling (so no
    // click falls between two frame-rate samples) and plain linear interpolation when upsampling.
    // It may look ahead only as far as the reported latency leaves room for, which narrows it a
    // little at 176.4 and 192 kHz.
    const double margin = (double) hostLatency - (double) frameLatency * hostStep;
    kernelHalfWidth = std::min (std::max (hostStep, 1.0), margin - 1.0e-6);
    // Below 150 Hz of sample rate the cut-off would pass Nyquist and the filter blow up.
    inputHighPass.setCoefficients (juce::IIRCoefficients::makeHighPass (hostRate, std::min (highPassFrequency, hostRate * nyquistMargin)));
}

void SpectralGateEngine::reset()
{
    previousAttenuation.fill (0.0f);
    inputFrame.fill (0.0f);
    for (auto& spectrum : spectra)
        spectrum.fill ({});
    for (auto& logs : logMagnitudes)
        logs.fill (-std::numeric_limits<float>::infinity());
    overlapAdd.fill (0.0f);

    analysisFrames.clear();
    spectrumFrames.clear();
    // Only the analysing engine publishes gains; an applying engine's gain rows stay zero and
    // are left untouched, so they take no memory.
    if (! applyOnly)
    {
        const std::lock_guard<std::mutex> lock (gainLock);
        gainFrames.clear();
    }

    std::fill (outputRing.begin(), outputRing.end(), 0.0f);
    // The first frame completes when frameSize samples are in and yields the output of
    // frame-rate indices frameSize … frameSize + hopSize - 1.
    outputFrontier = frameSize;
    frameFill = 0;
    framesProcessed = 0;
    hostSamplesIn = 0;
    frameSamplesIn = 0;
    hostHistory.fill (0.0f);
    inputHighPass.reset();

    for (auto& slot : modelSlots)
        if (slot != nullptr)
            slot->reset();

    bandPower.fill (0.0f);
    noiseFloor.fill (0.0f);
}

void SpectralGateEngine::loadModel (const juce::String& name)
{
    const std::array<ModelSlot*, 3> slots { modelSlots[0].get(), modelSlots[1].get(), modelSlots[2].get() };
    // Hosts restore state often (session load, undo, preset browsing): naming the model that is
    // already installed leaves the slots, their recurrent states and the sound as they are.
    if (! ModelSlot::slotsHold (name, slots))
        ModelSlot::loadIntoSlots (name, slots);
}

//==============================================================================
void SpectralGateEngine::processChannelBlock (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() > 0)
        process (buffer.getWritePointer (0), buffer.getNumSamples());
}

void SpectralGateEngine::process (float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    spectralMode = value (raw.spectralMode) > boolThreshold;
    expertMode = value (raw.expertMode) > boolThreshold;

    // One NaN or infinity from the host would stay in the filters' state and silence the track
    // for good; such samples are taken as silence.
    silenceNonFinite (samples, numSamples);

    // Also while bypass is on: the processor then plays the dry signal, and a filter that stood
    // still would start again from an old state and ring when bypass ends.
    inputHighPass.processSamples (samples, numSamples);

    const bool feedSinks = ! owner.isNonRealtime();
    const SampleSink::Scope inputSink (inputSampleSink, feedSinks);
    const SampleSink::Scope outputSink (outputSampleSink, feedSinks);
    const bool callInputSink = inputSink.isActive();
    const bool callOutputSink = outputSink.isActive();

    if (! resampling)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            processSample (x);
            if (callInputSink)
                inputSink (x);
            const float y = outputSampleAt (frameSamplesIn++);
            samples[i] = y;
            if (callOutputSink)
                outputSink (y);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            hostHistory[(size_t) (hostSamplesIn % hostHistorySize)] = samples[i];
            const auto t = (double) hostSamplesIn;
            // Frame-rate sample m sits at host time m·hostStep; it is made as soon as every host
            // sample under its kernel has arrived.
            for (;;)
            {
                const double position = (double) frameSamplesIn * hostStep;
                if (position + kernelHalfWidth > t)
                    break;
                const float e = resampledInputSample (position);
                processSample (e);
                if (callInputSink)
                    inputSink (e);
                if (callOutputSink)
                    outputSink (outputSampleAt (frameSamplesIn));
                ++frameSamplesIn;
            }
            samples[i] = resampledOutputSample();
            ++hostSamplesIn;
        }
    }

    applyBandSolo (samples, numSamples);
}

void SpectralGateEngine::silenceNonFinite (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

float SpectralGateEngine::outputSampleAt (int64_t index) const noexcept
{
    if (index < 0 || index >= outputFrontier || index < outputFrontier - outputRingSize)
        return 0.0f;
    return outputRing[(size_t) (index % outputRingSize)];
}

float SpectralGateEngine::resampledInputSample (double position) const noexcept
{
    const auto first = (int64_t) std::ceil (position - kernelHalfWidth);
    const auto last = (int64_t) std::floor (position + kernelHalfWidth);
    double sum = 0.0, weights = 0.0;
    for (auto k = std::max<int64_t> (first, 0); k <= last; ++k)
    {
        const double w = 1.0 - std::abs (position - (double) k) / kernelHalfWidth;
        if (w <= 0.0)
            continue;
        sum += w * (double) hostHistory[(size_t) (k % hostHistorySize)];
        weights += w;
    }
    return weights > 0.0 ? (float) (sum / weights) : 0.0f;
}

float SpectralGateEngine::resampledOutputSample() const noexcept
{
    // Output at host time t is the frame-rate output read at the position that corresponds to
    // host time t - hostLatency, so the delay is exactly the reported latency. The reported
    // latency leaves at least two host samples of margin, so the right-hand neighbour exists.
    const double position = frameStep * (double) (hostSamplesIn - hostLatency) + (double) frameLatency;
    if (position < 0.0)
        return 0.0f;
    const auto index = (int64_t) position;
    const auto fraction = (float) (position - (double) index);
    const float a = outputSampleAt (index);
    const float b = outputSampleAt (index + 1);
    return a + fraction * (b - a);
}

void SpectralGateEngine::applyBandSolo (float* samples, int numSamples) noexcept
{
    if (! spectralMode)
    {
        activeSolo = 0;
        return;
    }

    const int solo = soloLow.load() ? 1 : soloHigh.load() ? 3 : soloMid.load() ? 2 : 0;
    if (solo == 0)
    {
        activeSolo = 0;
        return;
    }

    // Filter state left over from another band would ring into this one.
    if (solo != activeSolo)
        for (auto& f : soloFilters)
            f.reset();
    activeSolo = solo;

    const double rate = sampleRate.load();
    const auto clampFrequency = [rate] (float hz)
    {
        return juce::jlimit (minimumFilterFrequency, (float) rate * nyquistMargin, hz);
    };
    const float lowMid = value (raw.lowMidFreq);
    const float midHigh = value (raw.midHighFreq);

    struct Stage
    {
        int filter;
        bool lowPass;
        float frequency;
        double q;
    };
    Stage stages[4];
    int count = 0;
    if (solo == 1)
    {
        stages[count++] = { 0, true, lowMid - 110.0f, 1.5 };
        stages[count++] = { 1, true, lowMid - 100.0f, 1.0 };
    }
    else if (solo == 3)
    {
        stages[count++] = { 2, false, midHigh + 2000.0f, 1.0 };
        stages[count++] = { 3, false, midHigh + 1000.0f, 1.0 };
    }
    else
    {
        stages[count++] = { 2, true, midHigh - 100.0f, 1.0 };
        stages[count++] = { 0, false, lowMid + 100.0f, 1.5 };
        stages[count++] = { 3, true, midHigh - 300.0f, 1.0 };
        stages[count++] = { 1, false, lowMid + 50.0f, 1.0 };
    }

    for (int s = 0; s < count; ++s)
    {
        const auto& stage = stages[s];
        const auto f = clampFrequency (stage.frequency);
        auto& filter = soloFilters[(size_t) stage.filter];
        filter.setCoefficients (stage.lowPass ? juce::IIRCoefficients::makeLowPass (rate, f, stage.q)
                                              : juce::IIRCoefficients::makeHighPass (rate, f, stage.q));
        filter.processSamples (samples, numSamples);
    }
}

//==============================================================================
void SpectralGateEngine::processSample (float sample) noexcept
{
    inputFrame[(size_t) frameFill++] = sample;
    if (frameFill < frameSize)
        return;

    processFrame();

    std::copy (inputFrame.begin() + hopSize, inputFrame.end(), inputFrame.begin());
    frameFill = hopSize;
}

void SpectralGateEngine::processFrame() noexcept
{
    analyseFrame();

    if (! applyOnly)
    {
        computeAttenuation();
        smoothAttenuation();
    }
    else
    {
        // Take the attenuations that the analysing engine computed for this very frame.
        if (attenuationSource != nullptr)
        {
            const auto sourceFrames = attenuationSource->framesProcessed;
            const auto& row = (sourceFrames > framesProcessed && sourceFrames - framesProcessed <= attenuationHistoryFrames)
                                  ? attenuationSource->attenuationHistory[(size_t) (framesProcessed % attenuationHistoryFrames)]
                                  : attenuationSource->attenuationHistory[(size_t) ((sourceFrames + attenuationHistoryFrames - 1) % attenuationHistoryFrames)];
            std::copy (row.begin(), row.end(), attenuation.begin());
        }
        inputLevel.exchange (0.0f);
    }

    buildOutputFrame();
    resynthesise();
    ++framesProcessed;
}

void SpectralGateEngine::analyseFrame() noexcept
{
    float* frame = fft.time();
    std::copy (inputFrame.begin(), inputFrame.end(), frame);
    window.multiplyWithWindowingTable (frame, frameSize);
    fft.forward();

    const auto* bins = fft.bins();
    auto& spectrum = spectra[(size_t) (framesProcessed % 2)];
    auto& logs = logMagnitudes[(size_t) (framesProcessed % 2)];
    int silentBins = 0;
    for (int k = 0; k < numBins; ++k)
    {
        const double re = bins[k].real();
        const double im = bins[k].imag();
        magnitudes[(size_t) k] = (float) std::sqrt (re * re + im * im) * frameScale;
        spectrum[(size_t) k] = bins[k];
        const float logMagnitude = std::log (magnitudes[(size_t) k]);
        logs[(size_t) k] = logMagnitude;
        if (! std::isfinite (logMagnitude) || logMagnitude <= silentLogMagnitude)
            ++silentBins;
    }
    if (silentBins == numBins)
    {
        magnitudes.fill (0.0f);
        logs.fill (-std::numeric_limits<float>::infinity());
    }

    analysisFrames.pushFrame (magnitudes.data(), noPhases);
    enabled = value (raw.bypass) < boolThreshold;
}

void SpectralGateEngine::computeAttenuation() noexcept
{
    // Band settings.
    std::array<float, 3> impulseCap {};
    if (spectralMode)
    {
        const int lowMid = frequencyToBin (value (raw.lowMidFreq));
        const int midHigh = frequencyToBin (value (raw.midHighFreq));
        for (int b = 0; b < 3; ++b)
        {
            impulseCap[(size_t) b] = toNepers (value (raw.instatMaxRed[b + 1]));
            steadyMaxRed[(size_t) b] = toNepers (value (raw.statMaxRed[b + 1]));
            floorRise[(size_t) b] = 1.0f - value (raw.statSensitivity[b + 1]) / 100.0f / spectralRiseDivisor;
        }
        lowMidBin = lowMid;
        midHighBin = midHigh;
        for (auto& slot : modelSlots)
        {
            if (slot == nullptr)
                continue;
            std::copy (impulseCap.begin(), impulseCap.end(), slot->bandMaxRed);
            slot->lowMidBin = lowMid;
            slot->midHighBin = midHigh;
        }
    }
    else
    {
        impulseCap.fill (toNepers (value (raw.instatMaxRed[0])));
        steadyMaxRed.fill (toNepers (value (raw.statMaxRed[0])));
        floorRise.fill (1.0f - value (raw.statSensitivity[0]) / 100.0f / broadbandRiseDivisor);
        if (modelSlots[0] != nullptr)
            std::copy (impulseCap.begin(), impulseCap.end(), modelSlots[0]->bandMaxRed);
    }

    for (auto& mask : masks)
        mask.fill (0.0f);
    steady.fill (0.0f);

    if (enabled)
    {
        if (spectralMode)
        {
            // The bands run together, so each weight of a network they share is read once per hop.
            ModelSlot* slots[3] {};
            float* bandMasks[3] {};
            float strengths[3] {};
            int count = 0;
            for (int b = 0; b < 3; ++b)
            {
                if (value (raw.instatMaxRed[b + 1]) != 0.0f && modelSlots[(size_t) b] != nullptr)
                {
                    slots[count] = modelSlots[(size_t) b].get();
                    bandMasks[count] = masks[(size_t) b].data();
                    strengths[count] = value (raw.instatSensitivity[b + 1]) / 100.0f;
                    ++count;
                }
            }
            ModelSlot::runModels (slots, count, magnitudes.data(), bandMasks, strengths);
        }
        else if (value (raw.instatMaxRed[0]) != 0.0f && modelSlots[0] != nullptr)
        {
            modelSlots[0]->runModel (magnitudes.data(), masks[0].data(), value (raw.instatSensitivity[0]) / 100.0f);
        }

        if (expertMode)
            updateSteadyNoise (magnitudes.data(), steady.data());
    }

    const auto& topMask = spectralMode ? masks[2] : masks[0];
    float impulseTop = topMask[(size_t) impulseTopBins[0]];
    for (int bin : impulseTopBins)
        impulseTop = std::max (impulseTop, topMask[(size_t) bin]);
    const float steadyTop = steady[(size_t) steadyTopBin];

    // The level shown for the input is that of the frame being output (one hop older).
    const int olderRow = analysisFrames.rowForLag (analysisDelay);
    const float* older = analysisFrames.magnitudeRow (std::max (0, olderRow));
    float inputSum = 0.0f;

    for (int k = 0; k < numBins; ++k)
    {
        const float m = older[k];
        inputSum += std::isfinite (m) ? m : 0.0f;

        float impulse;
        if (k < ModelBands::numModelledBins)
        {
            const int region = spectralMode ? ModelBands::regionOfBin (k, lowMidBin, midHighBin) : 0;
            impulse = std::min (masks[spectralMode ? (size_t) region : 0][(size_t) k], impulseCap[(size_t) region]);
        }
        else
        {
            impulse = std::min (impulseTop, impulseCap[2]);
        }
        if (impulse < 0.0f)
            impulse = 0.0f;

        const float steadyPart = k < ModelBands::numModelledBins ? steady[(size_t) k] : steadyTop;
        float a = std::max (steadyPart, impulse);
        // A value that is not a number skips the slew limit and ends at the cap.
        if (std::isnan (impulse) || std::isnan (steadyPart))
            a = std::numeric_limits<float>::quiet_NaN();

        const float p = previousAttenuation[(size_t) k];
        if (a < p - maxAttenuationStep)
            a = p - maxAttenuationStep;
        else
            a = std::min (a, p + maxAttenuationStep);
        a = std::isnan (a) ? maxAttenuation : std::min (a, maxAttenuation);

        previousAttenuation[(size_t) k] = a;
        combined[(size_t) k] = a;
    }
    inputLevel.exchange (inputSum);
}

void SpectralGateEngine::smoothAttenuation() noexcept
{
    // Smoothing the gain curve by windowing its time-domain image limits how sharp a gain
    // step across frequency can be, which keeps musical noise and pre-echo down.
    auto* bins = fft.bins();
    for (int k = 0; k < numBins; ++k)
        bins[k] = { std::exp (-combined[(size_t) k]), 0.0f };
    fft.inverse();

    float* h = fft.time();
    for (int i = 0; i < smoothingTaperLength; ++i)
    {
        const float taper = (float) (smoothingTaperLength - i) / (float) smoothingTaperLength;
        h[smoothingTaperStart + i] *= taper;
        h[frameSize - smoothingTaperStart - i] *= taper;
    }
    std::fill (h + smoothingKeep, h + frameSize - smoothingKeep + 1, 0.0f);

    fft.forward();

    // The published gain exp (a - 13) equals e^-13 / m for a = -ln m: a division instead of an
    // exp per bin, which was a third of this function's time.
    const double displayScale = std::exp (-13.0);
    const float displayOfMaxAttenuation = std::exp (maxAttenuation - 13.0f);
    for (int k = 0; k < numBins; ++k)
    {
        const double re = bins[k].real();
        const double im = bins[k].imag();
        const float m = (float) std::sqrt (re * re + im * im);
        const float a = -std::log (m);
        const bool finite = std::isfinite (a);
        attenuation[(size_t) k] = finite ? a : maxAttenuation;
        gainDisplay[(size_t) k] = finite ? (float) (displayScale / (double) m) : displayOfMaxAttenuation;
    }

    std::copy (attenuation.begin(), attenuation.end(), attenuationHistory[(size_t) (framesProcessed % attenuationHistoryFrames)].begin());

    // The views may hold these buffers; the audio thread skips a frame rather than wait.
    const std::unique_lock<std::mutex> lock (gainLock, std::try_to_lock);
    if (lock.owns_lock())
        gainFrames.tryPushFrame (gainDisplay.data(), noPhases);
}

void SpectralGateEngine::buildOutputFrame() noexcept
{
    const bool onlyNoise = enabled && value (raw.onlyNoise) >= boolThreshold;
    const float makeup = (enabled && ! onlyNoise) ? toNepers (value (raw.makeupGain)) : 0.0f;

    const int olderRow = analysisFrames.rowForLag (analysisDelay);
    const float* olderMagnitudes = olderRow >= 0 ? analysisFrames.magnitudeRow (olderRow) : nullptr;

    static_assert (analysisDelay == 1, "logMagnitudes holds the newest two frames");
    const auto& olderLogs = logMagnitudes[(size_t) ((framesProcessed + analysisDelay) % 2)];
    float outputSum = 0.0f;
    for (int k = 0; k < numBins; ++k)
    {
        // A zero magnitude has the log minus infinity, so it counts as empty with the rest.
        float x = olderMagnitudes != nullptr ? olderLogs[(size_t) k] : silentLogMagnitude;
        const bool empty = olderMagnitudes == nullptr || ! std::isfinite (x);
        if (empty)
            x = silentLogMagnitude;
        float d = std::min (x - attenuation[(size_t) k], 0.0f);
        d += makeup;
        const float g = std::max (std::exp (d), 0.0f);
        // A bin with nothing in it stays empty: a smoothed gain above one must not lift the
        // log floor into a faint noise on a silent channel.
        const float y = empty ? 0.0f : onlyNoise ? std::max (std::exp (x) - g, 0.0f) : g;
        outputMagnitudes[(size_t) k] = y;
        // The older frame's bin times y / m has magnitude y / frameScale and the bin's own phase:
        // the resynthesised bin, already on the scale of the input samples.
        outputGains[(size_t) k] = y > 0.0f ? y / olderMagnitudes[k] : 0.0f;
        outputSum += y;
    }

    spectrumFrames.tryPushFrame (outputMagnitudes.data(), noPhases);
    outputLevel.exchange (outputSum);
}

void SpectralGateEngine::resynthesise() noexcept
{
    bool silent = true;
    for (int k = 0; k < numBins && silent; ++k)
    {
        const float y = outputMagnitudes[(size_t) k];
        const float logY = std::log (y);
        silent = ! std::isfinite (logY) || logY <= silentLogMagnitude;
    }

    if (! silent)
    {
        // The frame being output is the one analysed a hop before the newest.
        static_assert (analysisDelay == 1, "spectra holds the newest two frames");
        const auto& older = spectra[(size_t) ((framesProcessed + analysisDelay) % 2)];
        auto* bins = fft.bins();
        for (int k = 0; k < numBins; ++k)
        {
            const float gain = outputGains[(size_t) k];
            bins[k] = gain != 0.0f ? older[(size_t) k] * gain : std::complex<float> {};
        }
        fft.inverse();
        const float* y = fft.time();
        for (int n = 0; n < frameSize; ++n)
            overlapAdd[(size_t) n] += y[n];
    }

    for (int n = 0; n < hopSize; ++n)
        outputRing[(size_t) ((outputFrontier + n) % outputRingSize)] = overlapAdd[(size_t) n];
    outputFrontier += hopSize;

    std::copy (overlapAdd.begin() + hopSize, overlapAdd.end(), overlapAdd.begin());
    std::fill (overlapAdd.begin() + hopSize, overlapAdd.end(), 0.0f);
}

//==============================================================================
void SpectralGateEngine::updateSteadyNoise (const float* frameMagnitudes, float* steadyOut) noexcept
{
    using namespace ModelBands;
    toModelBands (frameMagnitudes, steadyBands.data(), false);

    bool allQuiet = true;
    for (int b = 0; b < numBands; ++b)
    {
        const double x = steadyBands[(size_t) b];
        const double square = std::min (x * x, maxTrackedPower);
        bandPower[(size_t) b] = (float) ((double) (powerSmoothing * bandPower[(size_t) b]) + (double) (1.0f - powerSmoothing) * square);
        if (! (square < quietPowerThreshold))
            allQuiet = false;
    }

    if (allQuiet)
    {
        if (quietFrames++ >= quietFramesTolerated)
        {
            std::fill (steadyOut, steadyOut + numModelledBins, 0.0f);
            bandPower.fill (0.0f);
            return;
        }
    }
    else
    {
        quietFrames = 0;
    }

    for (int b = 0; b < numBands; ++b)
    {
        const float power = bandPower[(size_t) b];
        float& floor = noiseFloor[(size_t) b];
        if (power >= floor)
        {
            const int region = regionOfBin (firstBinOfBand (b), lowMidBin, midHighBin);
            const double gamma = (double) floorRise[(size_t) region] - (double) floorRiseOffset;
            floor = (float) (gamma * (double) floor + (1.0 - gamma) * (double) power);
        }
        else
        {
            floor = (1.0f - floorFall) * power + floorFall * floor;
        }
    }

    const float r = *std::max_element (steadyMaxRed.begin(), steadyMaxRed.end());
    const float over = (float) ((double) std::max ((r / 1.5f - 0.2f) / 1.5f, 0.0f) + 1.28);

    auto& row = steadyHistory[(size_t) steadyHistoryRow];
    for (int b = 0; b < numBands; ++b)
    {
        const float v = over * noiseFloor[(size_t) b] / bandPower[(size_t) b];
        if (std::isnan (v))
        {
            row[(size_t) b] = std::min (r, nanBandAttenuation);
            continue;
        }
        const float g = 1.0f - std::min (1.0f, v);
        row[(size_t) b] = std::min (r, -std::log (g));
    }

    const auto& previous = steadyHistory[(size_t) (1 - steadyHistoryRow)];
    for (int j = 0; j < numModelledBins; ++j)
    {
        const int region = regionOfBin (j, lowMidBin, midHighBin);
        steadyOut[j] = std::min (steadyMaxRed[(size_t) region], previous[(size_t) bandOfBin (j)]);
    }
    steadyHistoryRow = 1 - steadyHistoryRow;
}
