// Measures the steady-noise tracker on speech mixed with steady noise, through the whole plug-in
// in expert mode (steady maximum reduction 15 dB, network off so only the tracker acts):
// noise reduction in speech pauses, change of speech level where speech dominates, SI-SDR gain.
// With ffmpeg installed, its afftdn filter at comparable strength runs on the same mixes.
//   steady_noise_measure [seed] [steady sensitivity, default 50]
// Speech: pocketsphinx-testdata's recordings when installed, else espeak-ng.
#include "OfflineRender.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int frame = 960;                 // 20 ms
constexpr double settleSeconds = 3.0;      // the tracker's floor needs a moment to find the noise

// Concatenates every .wav file in the directory in sorted order, each resampled to 48 kHz and
// followed by a second of silence; files that fail to read are skipped. Only when nothing was
// gathered does it synthesise one passage with espeak-ng into a temporary file. If both routes
// fail it returns an empty vector, and main stops on that.
std::vector<float> loadSpeech()
{
    const juce::File dir ("/usr/share/pocketsphinx/test/data/librivox");
    std::vector<float> speech;
    auto files = dir.findChildFiles (juce::File::findFiles, false, "*.wav");
    // Sorting fixes the order, so a given seed builds the same mix on every run.
    files.sort();
    for (const auto& file : files)
    {
        std::vector<float> s;
        double fileRate = 0.0;
        if (! OfflineRender::readMono (file, s, fileRate))
            continue;
        const auto resampled = OfflineRender::resample (s, fileRate, rate);
        speech.insert (speech.end(), resampled.begin(), resampled.end());
        // These silent seconds give frames with zero speech energy, which measure counts as
        // pauses.
        speech.insert (speech.end(), (size_t) rate, 0.0f);   // a second of pause between sentences
    }
    if (! speech.empty())
        return speech;

    const auto wav = juce::File::createTempFile (".wav");
    const auto command = "espeak-ng -v en-us -s 140 -g 20 -w " + wav.getFullPathName().quoted()
                         + " \"The quick brown fox jumps over the lazy dog. Noise reduction should leave the voice alone. "
                           "Every pause is a chance to hear what remains of the background.\"";
    // A nonzero status from std::system, as when espeak-ng is absent or fails, leaves speech
    // empty.
    if (std::system (command.toRawUTF8()) == 0)
    {
        double fileRate = 0.0;
        std::vector<float> s;
        if (OfflineRender::readMono (wav, s, fileRate))
            speech = OfflineRender::resample (s, fileRate, rate);
    }
    wav.deleteFile();
    return speech;
}

// Takes the signal by value and returns it filtered at 75 Hz. The filter state starts at zero for
// each call, so every signal is filtered from the same starting point.
std::vector<float> highPassed (std::vector<float> signal)
{
    juce::IIRFilter filter;
    filter.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 75.0));
    filter.processSamples (signal.data(), (int) signal.size());
    return signal;
}

// The noise depends only on kind and seed. Any kind other than white, pink or hum gives the room
// noise. Amplitudes are left unscaled, because main rescales each noise to the wanted SNR.
std::vector<float> makeNoise (const std::string& kind, size_t length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::normal_distribution<float> gauss (0.0f, 1.0f);
    std::vector<float> n (length);
    if (kind == "white")
    {
        for (auto& s : n)
            s = gauss (generator);
    }
    else if (kind == "pink")
    {
        // Paul Kellet's filter bank: -3 dB per octave within a fraction of a dB.
        float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (auto& s : n)
        {
            const float w = gauss (generator);
            b0 = 0.99886f * b0 + w * 0.0555179f;
            b1 = 0.99332f * b1 + w * 0.0750759f;
            b2 = 0.96900f * b2 + w * 0.1538520f;
            b3 = 0.86650f * b3 + w * 0.3104856f;
            b4 = 0.55000f * b4 + w * 0.5329522f;
            b5 = -0.7616f * b5 - w * 0.0168980f;
            s = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f;
            b6 = w * 0.115926f;
        }
    }
    else if (kind == "hum")
    {
        // Each harmonic at 50·k Hz (k = 1 to 10, so 50 to 500 Hz) gets amplitude 1/k and its own
        // random phase, so the seed changes the waveform. A small Gaussian floor of 0.01 keeps the
        // signal from being purely tonal.
        std::uniform_real_distribution<double> phase (0.0, 2.0 * juce::MathConstants<double>::pi);
        std::vector<double> phases (10);
        for (auto& p : phases)
            p = phase (generator);
        for (size_t i = 0; i < length; ++i)
        {
            double v = 0.0;
            for (int k = 1; k <= 10; ++k)
                v += std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * k * (double) i / rate + phases[(size_t) k - 1]) / k;
            n[i] = (float) v + 0.01f * gauss (generator);
        }
    }
    else   // room: low-passed noise with a slow swell, like ventilation in a room
    {
        float a = 0.0f, b = 0.0f;
        // One-pole coefficient for a 400 Hz corner: exp(−2π·400/48000) ≈ exp(−0.0524) ≈ 0.949. a
        // and b are two such poles in cascade. The sine then modulates the amplitude by ±10 % at
        // 0.2 Hz, one swell every 5 s.
        const float coefficient = std::exp (-2.0f * juce::MathConstants<float>::pi * 400.0f / (float) rate);
        for (size_t i = 0; i < length; ++i)
        {
            a = coefficient * a + (1.0f - coefficient) * gauss (generator);
            b = coefficient * b + (1.0f - coefficient) * a;
            n[i] = b * (1.0f + 0.1f * std::sin (2.0f * juce::MathConstants<float>::pi * 0.2f * (float) i / (float) rate));
        }
    }
    return n;
}

// Sum of squares over [from, to). The range is clipped at s.size(), so a range past the end gives
// a partial sum or zero.
double energy (const std::vector<float>& s, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to && i < s.size(); ++i)
        e += (double) s[i] * s[i];
    return e;
}

// Projects the estimate onto the reference over samples from `from` on. With scale = ⟨e,r⟩/⟨r,r⟩,
// target = scale·r and error = e − target. Because of this projection, multiplying the estimate by
// any gain leaves the result unchanged. The estimate must be at least as long as the reference,
// since it is indexed up to reference.size().
double siSdr (const std::vector<float>& estimate, const std::vector<float>& reference, size_t from)
{
    double dot = 0.0, refEnergy = 0.0;
    for (size_t i = from; i < reference.size(); ++i)
    {
        dot += (double) estimate[i] * reference[i];
        refEnergy += (double) reference[i] * reference[i];
    }
    const double scale = dot / refEnergy;
    double target = 0.0, error = 0.0;
    for (size_t i = from; i < reference.size(); ++i)
    {
        const double t = scale * reference[i];
        target += t * t;
        error += (estimate[i] - t) * (estimate[i] - t);
    }
    return 10.0 * std::log10 (target / error);
}

// pauseReduction is positive when pauses got quieter. speechChange is negative when
// speech-dominated frames lost level. siSdrGain is the output's SI-SDR minus the unprocessed
// mix's.
struct Figures
{
    double pauseReduction, speechChange, siSdrGain;
};

/** `reference` is the clean speech as the processor passes it (through its 75 Hz high-pass for
    Quelora, whose phase shift alone would otherwise cost many dB of SI-SDR at low frequencies). */
Figures measure (const std::vector<float>& speech, const std::vector<float>& noise, const std::vector<float>& mix,
                 const std::vector<float>& out, const std::vector<float>& reference, const std::vector<float>& referenceMix)
{
    // Skips the lead-in, so the tracker is judged only after it has settled.
    const auto start = (size_t) (settleSeconds * rate);
    double maxFrame = 0.0;
    // The loudest 20 ms frame of speech sets the scale for the pause threshold below.
    for (size_t f = start; f + frame <= speech.size(); f += frame)
        maxFrame = std::max (maxFrame, energy (speech, f, f + frame));

    double pauseIn = 0, pauseOut = 0, domIn = 0, domOut = 0;
    for (size_t f = start; f + frame <= speech.size(); f += frame)
    {
        const double s = energy (speech, f, f + frame), n = energy (noise, f, f + frame);
        // A pause is a frame more than 60 dB below the loudest (for a loudest frame energy of 4.0,
        // below 4e-6). A frame is speech-dominated when speech energy exceeds noise energy
        // tenfold. Frames in between count toward neither figure.
        if (s < maxFrame * 1e-6)
        {
            pauseIn += energy (mix, f, f + frame);
            pauseOut += energy (out, f, f + frame);
        }
        else if (s > 10.0 * n)
        {
            domIn += energy (mix, f, f + frame);
            domOut += energy (out, f, f + frame);
        }
    }
    // Halving the pause energy gives +3.01 dB. speechChange is NaN when no frame was
    // speech-dominated. Both SI-SDR terms use the same reference, so the mix's own score is the
    // baseline.
    return { 10.0 * std::log10 (pauseIn / pauseOut),
             domIn > 0.0 ? 10.0 * std::log10 (domOut / domIn) : std::nan (""),
             siSdr (out, reference, start) - siSdr (referenceMix, reference, start) };
}

/** The lag (0 … maxLag) at which `out` best matches `mix`: ffmpeg's filter delays its output. */
size_t bestLag (const std::vector<float>& mix, const std::vector<float>& out, size_t maxLag)
{
    // Scores lags 0 to maxLag by the raw, unnormalised cross-correlation over two seconds after
    // the lead-in. Because of the strict >, a tie keeps the smaller lag. Products past the end of
    // out are skipped.
    const auto from = (size_t) (settleSeconds * rate), to = std::min (mix.size(), from + (size_t) (2 * rate));
    size_t best = 0;
    // Starting this low means lag 0 is always accepted first, even when every sum is negative.
    double bestSum = -1.0e300;
    for (size_t lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = from; i < to && i + lag < out.size(); ++i)
            sum += (double) mix[i] * out[i + lag];
        if (sum > bestSum)
        {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

// Writes the mix to a temporary WAV file, runs afftdn, reads the result back and aligns it to the
// mix. It then pads or truncates to the mix's length, so measure can index it like the plug-in
// output. If ffmpeg fails, result stays empty, every lag sums to zero, lag 0 wins, and the
// returned signal is all zeros.
std::vector<float> runFfmpeg (const std::vector<float>& mix, double noiseFloorDb)
{
    const auto in = juce::File::createTempFile (".wav"), out = juce::File::createTempFile (".wav");
    OfflineRender::writeMono (in, mix, rate);
    // afftdn at 15 dB of reduction, told the noise level and tracking it, as our tracker does.
    const auto nf = juce::jlimit (-80, -20, (int) std::lround (noiseFloorDb));
    const auto command = "ffmpeg -loglevel error -y -i " + in.getFullPathName().quoted() + " -af afftdn=nr=15:nf=" + juce::String (nf)
                         + ":tn=1 -c:a pcm_f32le " + out.getFullPathName().quoted();
    std::vector<float> result;
    double outRate = 0.0;
    if (std::system (command.toRawUTF8()) == 0)
        OfflineRender::readMono (out, result, outRate);
    in.deleteFile();
    out.deleteFile();
    const auto lag = bestLag (mix, result, 4096);
    // min keeps the erase inside the result when the lag exceeds its length.
    result.erase (result.begin(), result.begin() + (std::ptrdiff_t) std::min (lag, result.size()));
    result.resize (mix.size(), 0.0f);
    return result;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // A non-numeric seed argument reads as 0 through atoi.
    const unsigned seed = argc > 1 ? (unsigned) std::atoi (argv[1]) : 1u;
    const float sensitivity = argc > 2 ? (float) std::atof (argv[2]) : 50.0f;
    auto speech = loadSpeech();
    if (speech.empty())
    {
        std::fprintf (stderr, "no speech: install pocketsphinx-testdata or espeak-ng\n");
        return 1;
    }
    // Lead-in of noise only, so the figures describe the tracker after it has settled.
    speech.insert (speech.begin(), (size_t) (settleSeconds * rate), 0.0f);
    // ffmpeg is looked for only at this one path.
    const bool haveFfmpeg = juce::File ("/usr/bin/ffmpeg").existsAsFile();

    // The mean power counts only frames whose mean square exceeds 1e-4 (RMS above 0.01; energy
    // above 0.096 for 960 samples). This way pauses and the lead-in do not dilute it, and the SNR
    // refers to speech while it is talking.
    double speechPower = 0.0;
    size_t active = 0;
    for (size_t f = 0; f + frame <= speech.size(); f += frame)
    {
        const double e = energy (speech, f, f + frame);
        if (e > 1e-4 * frame)
        {
            speechPower += e;
            active += frame;
        }
    }
    // With no active frame, speechPower stays 0 and the divisor is 1.
    speechPower /= (double) std::max<size_t> (active, 1);

    OfflineRender::Settings settings;
    settings.parameters = { { "expert_mode", 1.0f }, { "stat_max_red", 15.0f }, { "instat_max_red", 0.0f }, { "stat_sensitivity", sensitivity } };

    std::printf ("Steady noise through Quelora (expert mode, 15 dB, sensitivity %.0f), %.1f s of speech, seed %u\n", sensitivity,
                 (double) speech.size() / rate, seed);
    std::printf ("%-6s %4s | %10s %10s %10s", "noise", "SNR", "pause dB", "speech dB", "SI-SDR +dB");
    if (haveFfmpeg)
        std::printf (" | %10s %10s %10s (ffmpeg afftdn nr=15)", "pause dB", "speech dB", "SI-SDR +dB");
    std::printf ("\n");

    // Incremented for each of the 4 × 3 cases, so every case gets different noise while the whole
    // table follows from the starting seed.
    unsigned caseSeed = seed;
    for (const std::string kind : { "white", "pink", "hum", "room" })
    {
        for (double snr : { 0.0, 10.0, 20.0 })
        {
            auto noise = makeNoise (kind, speech.size(), caseSeed++);
            const double noisePower = energy (noise, 0, noise.size()) / (double) noise.size();
            // Solves speechPower / (gain²·noisePower) = 10^(snr/10). For example, speechPower
            // 0.01, noisePower 1 and 10 dB give gain = √0.001 ≈ 0.0316.
            const auto gain = (float) std::sqrt (speechPower / noisePower / std::pow (10.0, snr / 10.0));
            std::vector<float> mix (speech.size());
            for (size_t i = 0; i < mix.size(); ++i)
            {
                // Scaling noise in place means measure classifies frames with the same noise that
                // went into the mix.
                noise[i] *= gain;
                mix[i] = speech[i] + noise[i];
            }
            // For the plug-in both references are high-passed; the ffmpeg row below uses the raw
            // speech and mix.
            const auto ours = measure (speech, noise, mix, OfflineRender::render (mix, settings), highPassed (speech), highPassed (mix));
            std::printf ("%-6s %4.0f | %10.2f %10.2f %10.2f", kind.c_str(), snr, ours.pauseReduction, ours.speechChange, ours.siSdrGain);
            if (haveFfmpeg)
            {
                // Mean power of the scaled noise in dB; a mean power of 1e-4 gives −40.
                const double noiseDb = 10.0 * std::log10 (energy (noise, 0, noise.size()) / (double) noise.size());
                const auto theirs = measure (speech, noise, mix, runFfmpeg (mix, noiseDb), speech, mix);
                std::printf (" | %10.2f %10.2f %10.2f", theirs.pauseReduction, theirs.speechChange, theirs.siSdrGain);
            }
            std::printf ("\n");
        }
    }
    return 0;
}
