// The plug-in window on a real display with audio playing: run under Xvfb by ctest
//   tools/testserver/run_on_xvfb.sh ./tests/quelora_tests --gtest_filter='EditorOnScreen.*'
// It writes screenshots at 1x and 2x to <build>/screenshots and is skipped without a display.
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "lookandfeel/Rendering.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
// A display counts as present only when DISPLAY is set and not empty.
bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (QUELORA_BINARY_DIR).getChildFile ("screenshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    // JUCE's FileOutputStream appends to an existing file, so the old picture is deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

/** Plays a signal through the processor in real time, block by block, until stopped. */
class AudioPlayer
{
public:
    // The thread starts in the body, after all members are built. thread is declared last, so
    // signal and stop are ready before run reads them.
    AudioPlayer (LunaroAudioProcessor& p, std::vector<float> s) : processor (p), signal (std::move (s))
    {
        thread = std::thread ([this] { run(); });
    }
    // Sets stop before joining, because run only ends when it next checks stop.
    ~AudioPlayer()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        // Each read covers blockSize samples starting at position. The modulus (signal.size() −
        // blockSize) keeps every read inside the signal: for 288000 samples, position wraps below
        // 287488.
        for (size_t position = 0; ! stop; position = (position + blockSize) % (signal.size() - blockSize))
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, signal.data() + position, blockSize);
            processor.processBlock (buffer, midi);
            // Paces playback at real time. 512 × 1000000 / 48000 is 10666 µs after integer
            // division. sleep_until on a running deadline stops that delay from drifting with the
            // time processBlock takes.
            next += std::chrono::microseconds (blockSize * 1000000 / 48000);
            std::this_thread::sleep_until (next);
        }
    }

    LunaroAudioProcessor& processor;
    std::vector<float> signal;
    std::atomic<bool> stop { false };
    std::thread thread;
};

int cyanPixelsIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // Counts pixels within the area that match opaque cyan, the colour of lit meter bars.
    return lnf_test::count (image.getClippedImage (area), lnf_test::opaque (0xff00ffff));
}
} // namespace

TEST (EditorOnScreen, ShowsTheWholeWindowAtOneAndTwoTimesWhileAudioPlays)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    const testing_support::ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    // Six seconds of signal at 48 kHz. The player is declared before the editor, so audio keeps
    // running while the editor is deleted, and the thread is joined before the processor goes.
    const AudioPlayer player (*processor, testing_support::speechWithClicks (48000 * 6, 48000.0, 17u));

    std::unique_ptr<LunaroAudioProcessorEditor> editor (dynamic_cast<LunaroAudioProcessorEditor*> (processor->createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setTopLeftPosition (100, 100);
    editor->setVisible (true);
    // Two seconds of message loop, so the window is shown and the meter timers have read the
    // audio.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
    ASSERT_TRUE (editor->isShowing());

    EditorTestAccess a (*editor);
    // The meter area in editor coordinates at 1x. The 2x check below doubles it to match the
    // larger snapshot.
    const auto meters = a.makeUpGain().getBounds();

    const auto one = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    writePng (one, "editor-1x.png");
    EXPECT_EQ (one.getWidth(), 550);
    // The meters follow the audio: their bars are lit.
    EXPECT_GT (cyanPixelsIn (one, meters), 200);

    // The editor keeps its logical 550 × 460 size. Only the native window grows, as the peer
    // checks below show.
    editor->setUIScale (2.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    EXPECT_EQ (editor->getBounds().getWidth(), 550);
    EXPECT_EQ (editor->getBounds().getHeight(), 460);
    ASSERT_NE (editor->getPeer(), nullptr);
    // The native window, in unscaled desktop pixels, holds the whole editor at twice its size.
    EXPECT_EQ (editor->getPeer()->getBounds().getWidth(), 1100);
    EXPECT_EQ (editor->getPeer()->getBounds().getHeight(), 920);
    EXPECT_TRUE (a.scaleButton().getToggleState());

    const auto two = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f);
    writePng (two, "editor-2x.png");
    EXPECT_EQ (two.getWidth(), 1100);
    // A doubled area holds four times the pixels, so the threshold is higher than at 1x.
    EXPECT_GT (cyanPixelsIn (two, meters * 2), 800);

    // The other signal view, following the same audio.
    a.signalView().showWaveform();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    const auto waveform = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f);
    writePng (waveform, "editor-2x-waveform.png");
    EXPECT_GT (cyanPixelsIn (waveform, a.signalView().getBounds() * 2), 500);

    // Restores the scale to 1, then tells the processor about the editor before the unique_ptr
    // deletes it.
    editor->setUIScale (1.0f);
    processor->editorBeingDeleted (editor.get());
    editor.reset();
}
