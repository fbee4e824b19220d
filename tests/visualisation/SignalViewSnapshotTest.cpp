#include <gtest/gtest.h>

#include "lookandfeel/MorvaneLookandFeel.h"
#include "lookandfeel/Rendering.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"
#include "visualisation/SignalViewComponent.h"

namespace
{
void writePng (const juce::Image& image, const char* name)
{
    const auto folder = juce::File (QUELORA_BINARY_DIR).getChildFile ("screenshots");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
} // namespace

// Eight and a half seconds of speech with clicks through the real processor, with the views
// connected as the plug-in window connects them and the spectrogram ticking every 45 ms of audio.
TEST (SignalViewSnapshot, BothViewsOfSpeechWithClicksThroughTheProcessor)
{
    juce::SharedResourcePointer<MorvaneLookandFeel> lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());

    constexpr double rate = 48000.0;
    auto processor = testing_support::makeProcessor();
    processor->prepareToPlay (rate, 2160);
    auto& engine = processor->getEngine (0);

    juce::Image spectrogram, waveform;
    {
        SignalViewComponent view (*processor);
        view.setBounds (0, 0, 460, 100);
        view.waveformView.connectSinks (engine.inputSampleSink, engine.outputSampleSink);
        view.spectrogramView.setFrameBuffer (&engine.spectrumFrames);

        const int tick = (int) (rate * LiveSpectrogramComponent::timerPeriodMs / 1000);
        const auto signal = testing_support::speechWithClicks ((int) (8.5 * rate), rate, 11);
        juce::AudioBuffer<float> buffer (1, tick);
        juce::MidiBuffer midi;
        for (size_t offset = 0; offset + (size_t) tick <= signal.size(); offset += (size_t) tick)
        {
            buffer.copyFrom (0, 0, signal.data() + offset, tick);
            processor->processBlock (buffer, midi);
            view.spectrogramView.timerCallback();
        }

        spectrogram = lnf_test::snapshot (view, 2.0f);
        view.showWaveform();
        waveform = lnf_test::snapshot (view, 2.0f);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    juce::Image sheet (juce::Image::ARGB, spectrogram.getWidth(), spectrogram.getHeight() * 2 + 10, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff404040));
        g.drawImageAt (spectrogram, 0, 0);
        g.drawImageAt (waveform, 0, spectrogram.getHeight() + 10);
    }
    writePng (sheet, "signal-views.png");

    // The spectrogram shows voiced harmonics in the bright end of the map and the pauses dark.
    const auto bright = lnf_test::count (spectrogram, [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 100; });
    const auto dark = lnf_test::count (spectrogram, [] (juce::Colour c) { return c.getRed() < 80 && c.getGreen() < 30; });
    EXPECT_GT (bright, 5000);
    EXPECT_GT (dark, 30000);

    // The waveform shows the output in cyan and, around it, the translucent input the plug-in removed.
    const auto cyan = lnf_test::count (waveform, [] (juce::Colour c) { return c.getRed() < 20 && c.getGreen() > 200 && c.getBlue() > 200; });
    const auto removed = lnf_test::count (waveform, [] (juce::Colour c) { return c.getRed() > 50 && c.getRed() < 110 && std::abs (c.getRed() - c.getBlue()) < 8; });
    EXPECT_GT (cyan, 5000);
    EXPECT_GT (removed, 1000);
}
