#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <string>
#include <vector>

/** Runs sound through the plug-in offline, as a host renders a track, for the measurement tools. */
namespace OfflineRender
{
struct Settings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    std::map<std::string, float> parameters;   // plain values by parameter ID
    std::string modelText;                     // a model text to run as the built-in model; empty keeps the built-in one
};

/** One channel in, one channel out, the plug-in's latency removed so the output lines up with the input. */
std::vector<float> render (const std::vector<float>& input, const Settings& settings);

/** Reads the first channel of an audio file at its own rate; false when unreadable. */
bool readMono (const juce::File& file, std::vector<float>& samples, double& sampleRate);

/** Writes a mono 32-bit float WAV file. */
bool writeMono (const juce::File& file, const std::vector<float>& samples, double sampleRate);

/** Band-limited resampling for preparing test material (not used on the audio thread). */
std::vector<float> resample (const std::vector<float>& input, double fromRate, double toRate);
} // namespace OfflineRender
