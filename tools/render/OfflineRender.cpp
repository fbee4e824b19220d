/*
 * Offline helpers for the measurement tools. render builds a fresh plug-in instance, applies the
 * settings and feeds the mono input through processBlock in host-sized blocks. It then trims the
 * plug-in's latency from the result. readMono and writeMono move mono sample vectors to and from
 * audio files through JUCE's formats, and resample converts a vector between rates with a
 * windowed-sinc filter. The functions share no state; RenderMain chains readMono, render and
 * writeMono.
 */
#include "OfflineRender.h"

#include "plugin/LunaroAudioProcessor.h"
#include "engine/ModelSlot.h"
#include "inference/Model.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace OfflineRender
{
std::vector<float> render (const std::vector<float>& input, const Settings& settings)
{
    // A fresh processor per call, so parameter and model changes from one render never reach
    // another; it is deleted when render returns or throws.
    std::unique_ptr<LunaroAudioProcessor> processor (dynamic_cast<LunaroAudioProcessor*> (createPluginFilter()));
    processor->setNonRealtime (true);
    // One input and one output channel, matching the single-channel buffer fed below.
    processor->setPlayConfigDetails (1, 1, settings.sampleRate, settings.blockSize);
    // Values are plain, mapped into each parameter's 0..1 range before being set; an unknown ID
    // throws, which RenderMain reports before exiting with 1.
    for (const auto& [id, value] : settings.parameters)
    {
        auto* parameter = processor->parameters.getParameter (id);
        if (parameter == nullptr)
            throw std::runtime_error ("unknown parameter " + id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    // Each model slot of engine 0 gets its own freshly parsed result of the text, installed under
    // the built-in name.
    if (! settings.modelText.empty())
        for (auto& slot : processor->getEngine (0).modelSlots)
            slot->installModel (ModelSlot::parseModel (settings.modelText), ModelSlot::builtInName);

    processor->prepareToPlay (settings.sampleRate, settings.blockSize);
    // Latency is read only after prepareToPlay, with the parameters and model already in place.
    const int latency = processor->getLatencySamples();
    // The input is padded with latency zeros so the delayed tail still comes out. Example: 1000
    // input samples, latency 256 and block 512 give blocks of 512, 512 and 232 samples, 1256 in
    // total.
    const int total = (int) input.size() + latency;

    std::vector<float> output ((size_t) total, 0.0f);
    juce::AudioBuffer<float> buffer (1, settings.blockSize);
    juce::MidiBuffer midi;
    for (int offset = 0; offset < total; offset += settings.blockSize)
    {
        const int n = std::min (settings.blockSize, total - offset);
        // The last block may be shorter; avoidReallocating keeps the existing memory while n
        // shrinks.
        buffer.setSize (1, n, false, false, true);
        for (int i = 0; i < n; ++i)
            buffer.setSample (0, i, offset + i < (int) input.size() ? input[(size_t) (offset + i)] : 0.0f);
        processor->processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), n, output.begin() + offset);
    }
    // Dropping the first latency samples leaves exactly input.size() samples lined up with the
    // input: 1256 - 256 = 1000 in the example.
    return { output.begin() + latency, output.end() };
}

bool readMono (const juce::File& file, std::vector<float>& samples, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // A null reader means no registered format could open the file; empty files are rejected as
    // well.
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return false;
    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    // Only the left, that is first, channel is read into the single-channel buffer.
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    sampleRate = reader->sampleRate;
    return true;
}

bool writeMono (const juce::File& file, const std::vector<float>& samples, double sampleRate)
{
    // The old file is removed first because a JUCE file output stream appends to existing content.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, 32, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer now owns the stream and closes it when destroyed. If the writer could not be
    // made, the unique_ptr above still owns and frees it.
    stream.release();
    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}

std::vector<float> resample (const std::vector<float>& input, double fromRate, double toRate)
{
    if (fromRate == toRate)
        return input;
    // Windowed-sinc interpolation: plenty for test material.
    const double ratio = fromRate / toRate;
    // Cutoff is relative to the input's Nyquist and falls to the output's when downsampling, with
    // 5% margin: 96000 to 48000 gives ratio 2 and cutoff 0.475; 44100 to 48000 gives 0.95.
    const double cutoff = std::min (1.0, 1.0 / ratio) * 0.95;
    constexpr int halfTaps = 32;
    // Length truncates: 1000 samples at ratio 2 give 500.
    const auto outLength = (size_t) ((double) input.size() / ratio);
    std::vector<float> out (outLength);
    for (size_t n = 0; n < outLength; ++n)
    {
        const double position = (double) n * ratio;
        const auto centre = (long) position;
        double sum = 0.0;
        // 64 taps, centre-31 to centre+32; taps outside the input are skipped, which acts as zero
        // padding.
        for (long k = centre - halfTaps + 1; k <= centre + halfTaps; ++k)
        {
            if (k < 0 || k >= (long) input.size())
                continue;
            const double x = position - (double) k;
            // Hann window that reaches zero at a distance of halfTaps.
            const double window = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * x / halfTaps);
            const double sinc = x == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * cutoff * x) / (juce::MathConstants<double>::pi * x);
            // Away from x = 0 the sinc term already carries the cutoff factor; at x = 0 it is 1
            // and is scaled by cutoff to match, keeping unity passband gain.
            sum += input[(size_t) k] * sinc * (x == 0.0 ? cutoff : 1.0) * window;
        }
        out[n] = (float) sum;
    }
    return out;
}
} // namespace OfflineRender
