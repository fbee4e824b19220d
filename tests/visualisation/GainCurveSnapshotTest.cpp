// The gain curve as the engine drives it: speech-like noise with clicks through the real
// processor, the view ticking every 80 ms of audio. Writes PNGs to <build>/screenshots.
#include <gtest/gtest.h>

#include "visualisation/GainCurveTestSupport.h"
#include "lookandfeel/Rendering.h"
#include "visualisation/SlideComponentWrapper.h"

#include "support/TestSignals.h"

#include <iostream>

using namespace gain_curve_test;
using lnf_test::writePng;

namespace
{
constexpr juce::uint32 black = 0xff000000, cyan = 0xff00ffff, crossover = 0xffa0a0a0;
constexpr juce::uint32 soloFill = 0xff141414;   // 0x66323232 over black

/** Runs a few seconds of speech-like noise through the processor, updating the view as its timer would. */
void feed (LunaroAudioProcessor& processor, GainVisualizerComponent& view, double rate, float seconds)
{
    const auto signal = testing_support::speechWithClicks ((int) (rate * seconds), rate, 11);
    const int blockSize = 512;
    const auto samplesPerTick = (int) (rate * GainVisualizerComponent::updateIntervalMs / 1000.0);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int sinceTick = 0;
    for (size_t offset = 0; offset + blockSize <= signal.size(); offset += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, signal.data() + offset, blockSize);
        processor.processBlock (buffer, midi);
        if ((sinceTick += blockSize) >= samplesPerTick)
        {
            sinceTick -= samplesPerTick;
            view.updateGainCurve();
        }
    }
}
} // namespace

TEST (GainCurveSnapshot, SpeechLikeNoiseWithClicksAt48And44k1)
{
    juce::SharedResourcePointer<MorvaneLookandFeel> lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());

    struct Case
    {
        double rate;
        bool spectral;
        int lowMidLine;   // x of the 400 Hz crossover at this rate
        const char* file;
        float seconds = 2.6f;   // ends inside a syllable
    };
    const Case cases[] = {
        { 48000.0, false, 147, "gain-curve-48k-broadband.png" },
        { 48000.0, true, 147, "gain-curve-48k-spectral-solo.png" },
        { 44100.0, false, 155, "gain-curve-44k1-broadband.png" },
        { 44100.0, true, 155, "gain-curve-44k1-spectral-solo.png" },
        { 48000.0, false, 147, "gain-curve-48k-broadband-click.png", 2.5f },   // just after the click at 2.45 s
    };
    for (const auto& c : cases)
    {
        auto processor = testing_support::makeProcessor();
        testing_support::setParameter (*processor, "expert_mode", 1.0f);
        for (const char* suffix : { "", "_low", "_mid", "_high" })
        {
            testing_support::setParameter (*processor, (juce::String ("stat_max_red") + suffix).toRawUTF8(), 10.0f);
            testing_support::setParameter (*processor, (juce::String ("instat_max_red") + suffix).toRawUTF8(), 30.0f);
        }
        testing_support::setParameter (*processor, "spectral_mode", c.spectral ? 1.0f : 0.0f);
        processor->prepareToPlay (c.rate, 512);

        // Framed as in the plug-in window: the page wrapper around the view at the base size.
        auto view = makeView (*processor);
        SlideComponentWrapper wrapper;
        wrapper.addPage (view.get());
        wrapper.setSize (460, 150);
        wrapper.showPage (0);
        ASSERT_EQ (view->getBounds(), juce::Rectangle<int> (2, 2, 456, 146));

        // What the knob panel writes for 30 dB of maximum reduction.
        view->rangeMax = std::max (30.0f * (float) SpectralGateEngine::nepersPerDecibel, 1.0f) - 12.0f;
        view->setFrameBuffer (processor->getEngine (0).gainFrames);
        view->updateGainCurve();
        if (c.spectral)
            click (*view, { 250, 40 });   // solo the mid band
        feed (*processor, *view, c.rate, c.seconds);

        const auto image = wrapper.createComponentSnapshot (wrapper.getLocalBounds());
        const auto file = writePng (image, c.file);
        std::cout << c.file << ": " << file.getFullPathName() << std::endl;

        // The curve is drawn and lies well below the 0 dB line (y 18 in the view, 20 in the wrapper):
        // the steady-noise reduction alone takes up to 10 dB, which is y 51 on this scale.
        int cyanPixels = 0, lowestCurveY = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 12; x < 448; ++x)
                if (image.getPixelAt (x, y).getARGB() == cyan && (y < 60 || y > 90 || x < 230 || x > 270))   // not the "Solo" text
                {
                    ++cyanPixels;
                    lowestCurveY = std::max (lowestCurveY, y);
                }
        EXPECT_GT (cyanPixels, 300) << c.file;
        EXPECT_GT (lowestCurveY, 20 + 20) << c.file;

        // Bands and crossovers only in spectral-focus mode; the soloed mid band carries "Solo".
        const int lineX = 2 + c.lowMidLine;
        EXPECT_EQ (image.getPixelAt (lineX, 4).getARGB() == crossover, c.spectral) << c.file;
        EXPECT_EQ (image.getPixelAt (250, 4).getARGB(), c.spectral ? soloFill : black) << c.file;
        EXPECT_EQ (image.getPixelAt (60, 4).getARGB(), black) << c.file;
        if (c.spectral)
        {
            EXPECT_EQ (processorSolo (*processor), (SoloState { false, true, false }));
            int soloText = 0;
            for (int y = 2 + 73 - 10; y < 2 + 73 + 10; ++y)
                for (int x = lineX + 20; x < 2 + 339 - 20; ++x)
                    soloText += image.getPixelAt (x, y).getARGB() == cyan ? 1 : 0;
            EXPECT_GT (soloText, 20) << c.file;
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
