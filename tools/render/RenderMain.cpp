// Renders a sound file through the plug-in offline, latency removed:
//   quelora_render --in in.wav --out out.wav [--param id=value ...] [--model model.json]
// The output has the input's length and rate (mono, 32-bit float WAV).
#include "OfflineRender.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    // Keeps JUCE initialised for the whole of main, before render creates the plug-in instance.
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::String in, out;
    OfflineRender::Settings settings;
    juce::String modelPath;
    // Options come in name/value pairs. A trailing argument without a value is ignored, and a
    // repeated option or parameter ID keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value = juce::String::fromUTF8 (argv[i + 1]);
        if (option == "--in")
            in = value;
        else if (option == "--out")
            out = value;
        else if (option == "--model")
            modelPath = value;
        else if (option == "--param" && value.containsChar ('='))
            settings.parameters[value.upToFirstOccurrenceOf ("=", false, false).toStdString()] = value.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
        else
        {
            // A --param without '=' lands here too. Exit code 2 marks bad usage, 1 a read, render
            // or write failure.
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }
    if (in.isEmpty() || out.isEmpty())
    {
        std::cerr << "usage: quelora_render --in in.wav --out out.wav [--param id=value ...] [--model model.json]\n";
        return 2;
    }

    // Relative paths are resolved against the working directory.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    std::vector<float> samples;
    double rate = 0.0;
    if (! OfflineRender::readMono (cwd.getChildFile (in), samples, rate))
    {
        std::cerr << "cannot read " << in << "\n";
        return 1;
    }
    if (modelPath.isNotEmpty())
        settings.modelText = cwd.getChildFile (modelPath).loadFileAsString().toStdString();
    // Rendering at the file's own rate and writing at that rate keeps the output's length and rate
    // equal to the input's, with no resampling.
    settings.sampleRate = rate;

    try
    {
        // An unknown parameter ID throws from render and is reported by the catch below.
        const auto rendered = OfflineRender::render (samples, settings);
        if (! OfflineRender::writeMono (cwd.getChildFile (out), rendered, rate))
        {
            std::cerr << "cannot write " << out << "\n";
            return 1;
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
