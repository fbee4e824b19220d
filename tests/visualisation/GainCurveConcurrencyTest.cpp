#include <gtest/gtest.h>

#include "visualisation/GainCurveTestSupport.h"

#include "support/TestSignals.h"

#include <atomic>
#include <thread>

// The gain curve reads engine 0's buffer and rate and writes every engine's solo flags on the
// message thread while the audio thread runs. Under ThreadSanitizer this shows that none of it
// races; in a normal build, that nothing blocks.
TEST (ConcurrentViews, GainCurveUpdatesPaintsAndSolosWhileAudioRuns)
{
    auto p = testing_support::makeProcessor();
    testing_support::setParameter (*p, "spectral_mode", 1.0f);
    testing_support::setParameter (*p, "expert_mode", 1.0f);
    p->prepareToPlay (48000.0, 256);
    auto view = gain_curve_test::makeView (*p);
    view->setFrameBuffer (p->getEngine (0).gainFrames);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        const auto signal = testing_support::speechWithClicks (256 * 400, 48000.0, 5);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 400; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, signal.data() + block * 256, 256);
            p->processBlock (buffer, midi);
        }
        running = false;
    });

    int rounds = 0;
    while (running || rounds < 5)
    {
        view->updateGainCurve();
        view->createComponentSnapshot (view->getLocalBounds());
        gain_curve_test::click (*view, { rounds % 2 == 0 ? 60 : 250, 40 });
        ++rounds;
    }
    audio.join();
    EXPECT_GT (rounds, 0);
    for (float v : view->getGainCurve())
        ASSERT_TRUE (std::isfinite (v));
}
