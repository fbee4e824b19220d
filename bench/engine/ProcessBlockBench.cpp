// What the plug-in costs a host, in one run:
//  - instantiation: milliseconds to construct and prepare a processor (the first and the second in
//    this process) and the resident memory each one adds;
//  - a state restore that names the model already installed (built-in, and a model file);
//  - real-time factor of processBlock (CPU seconds per second of audio) at 48 kHz in blocks of 512
//    for mono and stereo, broadband and spectral, expert off and on, and stereo spectral + expert
//    at 44.1 and 96 kHz;
//  - the worst and the 99.9th-percentile processBlock at 64-sample blocks, stereo spectral +
//    expert, as a share of the block's duration.
// CPU figures come from the thread's CPU clock, so a loaded machine inflates them less than wall
// time would; the per-block shares are printed both ways, since a host's deadline is wall time.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "engine/ModelFile.h"
#include "engine/ModelSlot.h"
#include "plugin/LunaroAudioProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using Processor = std::unique_ptr<LunaroAudioProcessor>;

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

/** Resident memory of the process in MB, after handing freed heap pages back to the system. */
double residentMegabytes()
{
#if defined(__GLIBC__)
    malloc_trim (0);
#endif
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void setParameter (LunaroAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

Processor makeProcessor (bool spectral, bool expert, bool bandsDiffer = false)
{
    Processor p (dynamic_cast<LunaroAudioProcessor*> (createPluginFilter()));
    setParameter (*p, "spectral_mode", spectral ? 1.0f : 0.0f);
    setParameter (*p, "expert_mode", expert ? 1.0f : 0.0f);
    setParameter (*p, "stat_max_red", 10.0f);
    if (bandsDiffer)
    {
        setParameter (*p, "instat_sensitivity_low", 30.0f);
        setParameter (*p, "instat_sensitivity_mid", 50.0f);
        setParameter (*p, "instat_sensitivity_high", 70.0f);
    }
    return p;
}

struct NoiseSource
{
    std::mt19937 generator { 1 };
    std::normal_distribution<float> noise { 0.0f, 0.05f };

    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, noise (generator));
    }
};

double realTimeFactor (double rate, int channels, bool spectral, bool expert, int seconds = 20, bool bandsDiffer = false)
{
    constexpr int blockSize = 512;
    auto p = makeProcessor (spectral, expert, bandsDiffer);
    p->prepareToPlay (rate, blockSize);

    NoiseSource source;
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const int blocks = (int) (rate * seconds) / blockSize;
    double busy = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        source.fill (buffer);
        const auto start = threadSeconds();
        p->processBlock (buffer, midi);
        busy += threadSeconds() - start;
    }
    return busy / (blocks * blockSize / rate);
}

double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    return values[(size_t) (p * (double) (values.size() - 1))];
}

void smallBlocks()
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;
    constexpr int seconds = 30;
    auto p = makeProcessor (true, true);
    p->prepareToPlay (rate, blockSize);

    NoiseSource source;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const int blocks = (int) (rate * seconds) / blockSize;
    std::vector<double> cpu, wall;
    cpu.reserve ((size_t) blocks);
    wall.reserve ((size_t) blocks);
    for (int b = 0; b < blocks; ++b)
    {
        source.fill (buffer);
        const auto startWall = wallSeconds();
        const auto startCpu = threadSeconds();
        p->processBlock (buffer, midi);
        cpu.push_back (threadSeconds() - startCpu);
        wall.push_back (wallSeconds() - startWall);
    }

    const double blockSeconds = blockSize / rate;
    std::printf ("\nprocessBlock at 64-sample blocks (%.3f ms), stereo spectral + expert, %d s: share of the block\n", blockSeconds * 1e3, seconds);
    std::printf ("%-12s %-10s %-10s %s\n", "clock", "worst", "99.9th", "median");
    for (const auto& [name, times] : { std::pair<const char*, std::vector<double>*> { "thread CPU", &cpu }, { "wall", &wall } })
        std::printf ("%-12s %-10s %-10s %.1f %%\n", name,
                     (juce::String (100.0 * *std::max_element (times->begin(), times->end()) / blockSeconds, 1) + " %").toRawUTF8(),
                     (juce::String (100.0 * percentile (*times, 0.999) / blockSeconds, 1) + " %").toRawUTF8(),
                     100.0 * percentile (*times, 0.5) / blockSeconds);
}

/** Milliseconds of one call, median and worst of several. */
struct Timing
{
    double median = 0.0, worst = 0.0;
};

template <typename Function>
Timing timeRepeated (int runs, Function&& function)
{
    std::vector<double> millis;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = wallSeconds();
        function();
        millis.push_back (1e3 * (wallSeconds() - start));
    }
    return { percentile (millis, 0.5), *std::max_element (millis.begin(), millis.end()) };
}

void restoreTimes (LunaroAudioProcessor& p)
{
    constexpr int runs = 5;
    std::printf ("\nstate restore naming the installed model (median / worst of %d)\n", runs);

    juce::MemoryBlock state;
    p.getStateInformation (state);
    const auto builtIn = timeRepeated (runs, [&] { p.setStateInformation (state.getData(), (int) state.getSize()); });
    std::printf ("built-in model:   %8.3f ms / %8.3f ms\n", builtIn.median, builtIn.worst);

    // The same network as a model file, installed first, then restored by its path.
    const auto text = ModelSlot::builtInModelText();
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("bench_model", ModelFile::extension);
    const auto bytes = ModelFile::encrypt (juce::MemoryBlock (text.data(), text.size()));
    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
    {
        std::printf ("model file:       (cannot write %s)\n", file.getFullPathName().toRawUTF8());
        return;
    }
    p.loadModel (file.getFullPathName());
    p.getStateInformation (state);
    const auto fromFile = timeRepeated (runs, [&] { p.setStateInformation (state.getData(), (int) state.getSize()); });
    std::printf ("model file:       %8.3f ms / %8.3f ms (slot holds %s)\n", fromFile.median, fromFile.worst,
                 p.getEngine (0).modelSlots[0]->getName() == file.getFullPathName() ? "the file" : "another model");
    p.loadModel (ModelSlot::builtInName);
    file.deleteFile();
}

void instantiation()
{
    std::printf ("instantiation: construct + prepare (48 kHz, blocks of 512), resident memory added\n");
    std::printf ("%-16s %-10s %s\n", "instance", "ms", "MB resident");

    std::vector<Processor> instances;
    const char* names[] = { "first", "second", "third" };
    for (const char* name : names)
    {
        const auto before = residentMegabytes();
        const auto start = wallSeconds();
        auto p = makeProcessor (true, true);
        p->prepareToPlay (48000.0, 512);
        const auto millis = 1e3 * (wallSeconds() - start);

        // A second of audio touches every buffer the instance uses while playing.
        NoiseSource source;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < 94; ++b)
        {
            source.fill (buffer);
            p->processBlock (buffer, midi);
        }
        std::printf ("%-16s %-10.1f %.1f\n", name, millis, residentMegabytes() - before);
        instances.push_back (std::move (p));
    }

    restoreTimes (*instances.front());
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    if (argc > 1 && juce::String (argv[1]) == "--profile")
    {
        // One case, long enough for a profiler (perf record -g) to see it whole: the heaviest, or
        // with "mono" the lightest.
        if (argc > 2 && juce::String (argv[2]) == "mono")
            std::printf ("mono broadband at 48 kHz, 120 s: %.4f\n", realTimeFactor (48000.0, 1, false, false, 120));
        else
            std::printf ("stereo spectral + expert at 48 kHz, 120 s: %.4f\n", realTimeFactor (48000.0, 2, true, true, 120));
        return 0;
    }

    instantiation();
    if (argc > 1 && juce::String (argv[1]) == "--instantiation")
        return 0;

    std::printf ("\nprocessBlock, blocks of 512: CPU seconds per second of audio\n");
    std::printf ("%-8s %-8s %-10s %-7s %s\n", "rate", "layout", "mode", "expert", "real-time factor");
    const auto row = [] (double rate, int channels, bool spectral, bool expert)
    {
        std::printf ("%-8.1f %-8s %-10s %-7s %.4f\n", rate / 1000.0, channels == 1 ? "mono" : "stereo", spectral ? "spectral" : "broadband",
                     expert ? "on" : "off", realTimeFactor (rate, channels, spectral, expert));
    };
    for (int channels : { 1, 2 })
        for (bool spectral : { false, true })
            for (bool expert : { false, true })
                row (48000.0, channels, spectral, expert);
    row (44100.0, 2, true, true);
    row (96000.0, 2, true, true);
    // Bands with equal settings see equal inputs and share the whole network run; with their own
    // strengths they share only the steps before the strength enters.
    std::printf ("%-8.1f %-8s %-10s %-7s %.4f (band sensitivities 30/50/70)\n", 48.0, "stereo", "spectral", "on",
                 realTimeFactor (48000.0, 2, true, true, 20, true));

    smallBlocks();
    return 0;
}
