// Real-time factor of processBlock: CPU time spent per second of audio, at 48 kHz in blocks of 512,
// for mono and stereo, broadband and spectral mode (network running in every active band).
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "plugin/LunaroAudioProcessor.h"

#include <chrono>
#include <cstdio>
#include <random>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
void setParameter (LunaroAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

double realTimeFactor (int channels, bool spectral, bool expert)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int seconds = 20;
    std::unique_ptr<LunaroAudioProcessor> p (dynamic_cast<LunaroAudioProcessor*> (createPluginFilter()));
    setParameter (*p, "spectral_mode", spectral ? 1.0f : 0.0f);
    setParameter (*p, "expert_mode", expert ? 1.0f : 0.0f);
    setParameter (*p, "stat_max_red", 10.0f);
    p->prepareToPlay (rate, blockSize);

    std::mt19937 generator (1);
    std::normal_distribution<float> noise (0.0f, 0.05f);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const int blocks = (int) (rate * seconds) / blockSize;
    double busy = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, noise (generator));
        const auto start = std::chrono::steady_clock::now();
        p->processBlock (buffer, midi);
        busy += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    return busy / (blocks * blockSize / rate);
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("processBlock at 48 kHz, blocks of 512: CPU seconds per second of audio\n");
    std::printf ("%-8s %-10s %-7s %s\n", "layout", "mode", "expert", "real-time factor");
    for (int channels : { 1, 2 })
        for (bool spectral : { false, true })
            for (bool expert : { false, true })
                std::printf ("%-8s %-10s %-7s %.4f\n", channels == 1 ? "mono" : "stereo", spectral ? "spectral" : "broadband",
                             expert ? "on" : "off", realTimeFactor (channels, spectral, expert));
    return 0;
}
