// Window tests that need a display: run the binary under
//   xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" ./tests/quelora_tests --gtest_filter='ModelWindowsOnScreen*'
// They write PNGs of the windows to <build>/screenshots and are skipped without a display.
#include <gtest/gtest.h>

#include "plugin/LunaroAudioProcessor.h"
#include "engine/ModelSlot.h"
#include "models/LoopbackServer.h"
#include "models/ModelLoader.h"
#include "models/ModelManager.h"
#include "models/ModelTestSupport.h"
#include "models/SelectorHost.h"
#include "support/TestSignals.h"
#include "lookandfeel/Rendering.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

using lnf_test::writePng;
using testing_support::clickOn;
using testing_support::ListedModels;
using testing_support::LoopbackServer;
using testing_support::runMessagesUntil;
using testing_support::ScopedModelsHome;
using testing_support::SelectorHost;

namespace
{
bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

// What the settings window does with a chosen model: load it, then record what the slots hold.
void loadIntoProcessor (LunaroAudioProcessor& processor, const juce::String& path, juce::Component* centreAround)
{
    processor.setCurrentModelName (ModelLoader::loadWithProgress (processor.getEngine (0), processor.modelLoadMutex, path, centreAround));
}

/** The host on the desktop, as the settings window would be. */
// The component may be deleted before this goes (a window closed by the test's own events).
struct OnScreen
{
    explicit OnScreen (juce::Component& c) : component (&c)
    {
        c.addToDesktop (0);
        c.setTopLeftPosition (100, 100);
        c.setVisible (true);
    }
    ~OnScreen()
    {
        if (component != nullptr && component->isOnDesktop())
            component->removeFromDesktop();
    }
    juce::Component::SafePointer<juce::Component> component;
};
} // namespace

TEST (ModelWindowsOnScreen, TheModelsWindowListsInstalledOfferedAndDownloadingModels)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    LoopbackServer files;
    ASSERT_TRUE (files.isRunning());
    LoopbackServer list (ListedModels { { "whisper", files.fileAddress ("held", "whisper", 100000) },
                                        { "studio", files.fileAddress ("len", "studio", 4096) } });
    ASSERT_TRUE (list.isRunning());
    const ScopedModelsHome home (list.address());
    home.addFile ("voice.mrvz2", testing_support::smallModelFile());

    SelectorHost host;
    OnScreen onScreen (host);
    host.selector->managerButton.triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&] { return host.selector->getModelsWindow() != nullptr; }, 2000));
    auto& manager = host.selector->getModelsWindow()->getManager();
    ASSERT_TRUE (runMessagesUntil ([&] { return ! manager.isFetching() && manager.models.size() == 3; }, 15000));

    manager.modelList.cellClicked (1, ModelListComponent::statusColumn, clickOn (manager.modelList));
    ASSERT_TRUE (runMessagesUntil ([&] { return manager.models[1]->progress == 32; }, 15000));
    manager.modelList.selectRow (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);   // two table ticks

    juce::StringArray statuses;
    for (const auto& entry : manager.models)
        statuses.add (entry->name + ": " + ModelListComponent::statusText (*entry));
    EXPECT_EQ (statuses, juce::StringArray ({ "voice: available", "whisper: 32 %", "studio: click to download!" }));

    const auto file = writePng (host.createComponentSnapshot (host.getLocalBounds()), "models-window.png");
    std::cout << "models window: " << file.getFullPathName() << std::endl;

    // Closing while the download holds returns promptly and reloads the model shown.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    manager.closeButton.triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&] { return host.selector->getModelsWindow() == nullptr; }, 5000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2500.0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (host.chosen, juce::StringArray ({ "BASE_MODEL" }));
    EXPECT_EQ (home.temporaryFiles(), juce::StringArray());
}

TEST (ModelWindowsOnScreen, PickingAModelLoadsItBehindTheProgressWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    const ScopedModelsHome home;
    const auto valid = home.addFile ("voice.mrvz2", testing_support::smallModelFile()).getFullPathName();
    auto processor = testing_support::makeProcessor();

    SelectorHost host;
    OnScreen onScreen (host);
    host.onChosen = [&] (juce::String path) { loadIntoProcessor (*processor, path, &host); };

    // A state restore holds the model lock for a moment: the window shows while the loader waits.
    processor->modelLoadMutex.lock();
    juce::String title;
    juce::File png;
    juce::Timer::callAfterDelay (600, [&]
    {
        if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
        {
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal))
                title = alert->getName();
            png = writePng (modal->createComponentSnapshot (modal->getLocalBounds()), "loading-window.png");
        }
        processor->modelLoadMutex.unlock();
    });

    host.selector->comboBox.setSelectedId (2, juce::sendNotificationSync);   // the user picks "voice"
    std::cout << "progress window: " << png.getFullPathName() << std::endl;

    EXPECT_EQ (title, "loading algorithm...");
    EXPECT_EQ (host.chosen, juce::StringArray ({ valid }));
    EXPECT_EQ (processor->getCurrentModelName(), valid);
    for (auto& slot : processor->getEngine (0).modelSlots)
    {
        EXPECT_EQ (slot->getName(), valid);
        EXPECT_TRUE (slot->hasModel());
    }
}

TEST (ModelWindowsOnScreen, TheSelectorMayGoWhileTheLoaderRunsAndAFallBackIsRecordedAsSuch)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    const ScopedModelsHome home;
    const auto doomed = home.addFile ("doomed.mrvz2", testing_support::smallModelFile());
    auto processor = testing_support::makeProcessor();
    processor->loadModel (doomed.getFullPathName());
    ASSERT_EQ (processor->getCurrentModelName(), doomed.getFullPathName());

    auto host = std::make_unique<SelectorHost>();
    OnScreen onScreen (*host);
    host->onChosen = [&] (juce::String path) { loadIntoProcessor (*processor, path, host.get()); };
    doomed.deleteFile();

    // The settings window closes while the loader still waits.
    processor->modelLoadMutex.lock();
    juce::Timer::callAfterDelay (300, [&]
    {
        host->removeFromDesktop();
        host.reset();
        processor->modelLoadMutex.unlock();
    });
    host->selector->comboBox.setSelectedId (2, juce::sendNotificationSync);

    EXPECT_EQ (host, nullptr);
    EXPECT_EQ (processor->getCurrentModelName(), "BASE_MODEL");
    for (auto& slot : processor->getEngine (0).modelSlots)
        EXPECT_EQ (slot->getName(), "BASE_MODEL");
}

namespace
{
/** A loader whose load is slow once the file is read, as a large model's parse is: the slow step
    looks at the stop flag as the parse does, and gives up by itself only long after the window
    has any business waiting. */
class SlowLoader : public ModelLoader
{
public:
    using ModelLoader::ModelLoader;

    std::atomic<bool> inSlowStep { false }, stoppedInSlowStep { false };

private:
    void reportProgress (double value) override
    {
        ModelLoader::reportProgress (value);
        if (value != 0.1)   // the file has been read
            return;
        inSlowStep = true;
        for (int i = 0; i < 3000 && ! isStopRequested(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        stoppedInSlowStep = isStopRequested();
    }
};
} // namespace

TEST (ModelWindowsOnScreen, AHostCancellingTheLoadingWindowStopsTheLoadAndFreesTheLock)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    const ScopedModelsHome home;
    const auto valid = home.addFile ("voice.mrvz2", testing_support::smallModelFile()).getFullPathName();
    auto processor = testing_support::makeProcessor();
    auto& engine = processor->getEngine (0);
    processor->loadModel (valid);
    juce::MemoryBlock savedState;
    processor->getStateInformation (savedState);

    {
        SlowLoader loader (valid, { engine.modelSlots[0].get(), engine.modelSlots[1].get(), engine.modelSlots[2].get() },
                           processor->modelLoadMutex, nullptr);
        struct Canceller : juce::Timer
        {
            explicit Canceller (SlowLoader& l) : slow (l) { startTimer (20); }
            void timerCallback() override
            {
                if (! slow.inSlowStep)
                    return;
                stopTimer();
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            }
            SlowLoader& slow;
        } canceller (loader);

        EXPECT_FALSE (loader.runThread (juce::Thread::Priority::normal));
        EXPECT_TRUE (loader.stoppedInSlowStep);

        // The worker has ended and given the lock back: a restore right after goes through.
        std::unique_lock<std::mutex> lock (processor->modelLoadMutex, std::try_to_lock);
        EXPECT_TRUE (lock.owns_lock());
    }

    // A stopped load is a failed one: every slot holds the built-in model.
    for (auto& slot : engine.modelSlots)
    {
        EXPECT_EQ (slot->getName(), ModelSlot::builtInName);
        EXPECT_TRUE (slot->hasModel());
        EXPECT_FALSE (slot->isLoading());
    }
    processor->setStateInformation (savedState.getData(), (int) savedState.getSize());
    EXPECT_EQ (engine.modelSlots[0]->getName(), valid);
}
