#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

#include <atomic>
#include <thread>

// Hosts open and close the window while audio runs. Each editor installs the sample sinks the audio thread
// calls, its meters read the published levels, and closing must leave no call into a freed window. Run under
// ThreadSanitizer by the test command (it is one of the ConcurrentViews tests).
TEST (ConcurrentViews, EditorOpensAndClosesWhileAudioRuns)
{
    const testing_support::ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    testing_support::setParameter (*processor, "spectral_mode", 1.0f);
    processor->prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        const auto signal = testing_support::noise (256, 0.2f, 11);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, signal.data(), 256);
            processor->processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    constexpr int openings = 40;
    for (int i = 0; i < openings; ++i)
    {
        auto* editor = processor->createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
        processor->soloLow = (i % 2) == 0;
        processor->getEngine (0).soloMid = (i % 3) == 0;
        // Now and then long enough for the views' and meters' timers to read what the engine publishes,
        // and a paint of the whole window.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (i % 8 == 0 ? 120 : 2);
        if (i % 8 == 0)
        {
            EXPECT_TRUE (editor->createComponentSnapshot (editor->getLocalBounds()).isValid());
        }
        processor->editorBeingDeleted (editor);
        delete editor;
        EXPECT_FALSE (processor->getEngine (0).soloMid);
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}
