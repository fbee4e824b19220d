// Window tests that need a display: run the binary under tools/testserver/run_on_xvfb.sh with
//   --gtest_filter='EditorWindowsOnScreen*'
// They write PNGs to <build>/screenshots and are skipped without a display. ctest runs them with
// MALLOC_PERTURB_ set, so memory of a deleted window is scribbled over and any later use shows.
#include <gtest/gtest.h>

#include "editor/AboutWindow.h"
#include "editor/EditorTestSupport.h"
#include "editor/WindowTestSupport.h"
#include "engine/ParameterIds.h"
#include "editor/SettingsComponent.h"
#include "editor/SettingsWindow.h"
#include "engine/ModelSlot.h"
#include "models/ModelTestSupport.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

#include <cstdlib>

using testing_support::ScopedModelsHome;

namespace
{
// True only when DISPLAY is set and not empty, so an empty DISPLAY counts as no display.
bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

/** The plug-in window's base area on the desktop, holding a settings window. */
struct DesktopWindow : public juce::Component
{
    // Puts a 550 by 460 window on the desktop at (100, 100) and opens a settings window over its
    // whole local area, with a callback that ignores its int argument.
    explicit DesktopWindow (LunaroAudioProcessor& processor)
    {
        setSize (550, 460);
        addToDesktop (0);
        setTopLeftPosition (100, 100);
        setVisible (true);
        settingsWindow = SettingsWindow::open (*this, getLocalBounds(), processor, 1, [] (int) {});
    }
    ~DesktopWindow() override
    {
        // Deleting through the SafePointer does nothing if a test has already deleted the window,
        // because the pointer then reads null.
        delete settingsWindow.getComponent();
        removeFromDesktop();
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Only valid while the settings window is open and its content is a SettingsComponent; after
    // the window is deleted this dereferences null.
    SettingsComponent& settings() const { return *static_cast<SettingsComponent*> (static_cast<SettingsWindow*> (settingsWindow.getComponent())->getContentComponent()); }

    juce::Component::SafePointer<juce::Component> settingsWindow;
};

// Serialises the processor's state, parses it as XML and returns the current-model attribute, or
// "(no state)" when the blob is not XML.
juce::String savedModel (LunaroAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml != nullptr ? xml->getStringAttribute (LunaroAudioProcessor::currentModelAttribute) : juce::String ("(no state)");
}
} // namespace

TEST (EditorWindowsOnScreen, AModelChosenInTheSettingsWindowLoadsBehindTheProgressWindowAndIsSaved)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    const editor_test::ScopedPluginLook look;
    const ScopedModelsHome home;
    // The full path of this file is what the processor reports as its model name once it is
    // loaded.
    const auto voice = home.addFile ("voice.mrvz2", testing_support::smallModelFile()).getFullPathName();
    auto processor = testing_support::makeProcessor();
    DesktopWindow window (*processor);
    auto& selector = window.settings().modelSelector;

    // A state restore holds the model lock for a moment: the progress window shows while the loader waits.
    processor->modelLoadMutex.lock();
    juce::String title;
    juce::File progressPng, windowPng;
    // Nothing else unlocks the mutex, so this callback must run while the load is waiting.
    // Otherwise the synchronous selection below never returns. It snapshots the modal progress
    // window and the settings window, then lets the load finish.
    juce::Timer::callAfterDelay (600, [&]
    {
        // Index 0 is the topmost modal component; if none is modal, `title` stays empty and the
        // name check below fails.
        if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
        {
            title = modal->getName();
            progressPng = lnf_test::writePng (modal->createComponentSnapshot (modal->getLocalBounds()), "settings-loading.png");
        }
        windowPng = lnf_test::writePng (window.createComponentSnapshot (window.getLocalBounds()), "settings-while-loading.png");
        processor->modelLoadMutex.unlock();
    });

    // With a synchronous notification the selection handler runs inside this call, and the checks
    // below assume the load has finished when it returns.
    selector.comboBox.setSelectedId (2, juce::sendNotificationSync);   // the user picks "voice"
    std::cout << "progress window: " << progressPng.getFullPathName() << "\nsettings window: " << windowPng.getFullPathName()
              << std::endl;

    EXPECT_EQ (title, "loading algorithm...");
    ASSERT_NE (window.settingsWindow, nullptr);
    EXPECT_EQ (selector.comboBox.getText(), "voice");
    EXPECT_EQ (processor->getCurrentModelName(), voice);
    // Every model slot of engine 0 must carry the new model, not just the processor's record of
    // it.
    for (auto& slot : processor->getEngine (0).modelSlots)
        EXPECT_EQ (slot->getName(), voice);
    EXPECT_EQ (savedModel (*processor), voice);

    // A reopened window shows the model in force.
    delete window.settingsWindow.getComponent();
    // A new window builds a new selector, so its text can only come from the processor's current
    // model.
    window.settingsWindow = SettingsWindow::open (window, window.getLocalBounds(), *processor, 1, [] (int) {});
    EXPECT_EQ (window.settings().modelSelector.comboBox.getText(), "voice");
}

TEST (EditorWindowsOnScreen, TheSettingsWindowMayCloseWhileItsModelLoads)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    const editor_test::ScopedPluginLook look;
    const ScopedModelsHome home;
    const auto voice = home.addFile ("voice.mrvz2", testing_support::smallModelFile()).getFullPathName();
    // A text file with the model extension: it is listed as a choice but cannot load.
    const auto broken = home.addFile ("broken.mrvz2", juce::String ("not a model")).getFullPathName();
    auto processor = testing_support::makeProcessor();

    struct Case
    {
        juce::String pick, recorded;
    };
    // A file that cannot be loaded leaves the built-in model, and that is what is recorded and saved.
    const Case picks[] = { { voice, voice }, { broken, ModelSlot::builtInName } };

    // Each pick opens a new window on the same processor, so the second case starts from the model
    // the first one left.
    for (const auto& expected : picks)
    {
        SCOPED_TRACE (expected.pick);
        DesktopWindow window (*processor);
        // Id 0 means the path was not offered; the ASSERT then ends the whole test, not just this
        // case.
        int id = 0;
        for (const auto& entry : window.settings().modelSelector.models)
            if (entry.path == expected.pick)
                id = entry.id;
        ASSERT_NE (id, 0);

        // The window goes (its settings button, or the plug-in window closing) while the loader waits.
        processor->modelLoadMutex.lock();
        // Deletes the window while the selection handler it started is still running, then
        // releases the load.
        juce::Timer::callAfterDelay (300, [&]
        {
            delete window.settingsWindow.getComponent();
            processor->modelLoadMutex.unlock();
        });
        window.settings().modelSelector.comboBox.setSelectedId (id, juce::sendNotificationSync);

        // The window died inside the call, so the SafePointer reads null, yet the processor still
        // records and saves the load's outcome.
        EXPECT_EQ (window.settingsWindow, nullptr);
        EXPECT_EQ (processor->getCurrentModelName(), expected.recorded);
        EXPECT_EQ (savedModel (*processor), expected.recorded);
    }
}

TEST (EditorWindowsOnScreen, TheWholeWindowInEachArrangementAndWithItsDialogs)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    // Own HOME, so the editor reads no real user settings, and the desktop scale goes back to 1
    // afterwards.
    const testing_support::ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setTopLeftPosition (50, 50);
    editor->setVisible (true);
    // The static_cast relies on `createEditor` returning a LunaroAudioProcessorEditor.
    EditorTestAccess a (*static_cast<LunaroAudioProcessorEditor*> (editor.get()));

    // Runs the message loop for one controls timer interval plus 100 ms, so timer-driven updates
    // catch up with parameter changes. It then snapshots the editor and writes the image as a PNG.
    const auto shoot = [&] (const char* name)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ControlsComponent::timerIntervalMs + 100);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        std::cout << name << ": " << lnf_test::writePng (image, name).getFullPathName() << std::endl;
        return image;
    };

    const struct
    {
        const char* name;
        bool spectral, expert;
    } arrangements[] = { { "window-broadband.png", false, false },
                         { "window-broadband-expert.png", false, true },
                         { "window-spectral.png", true, false },
                         { "window-spectral-expert.png", true, true } };
    // All four combinations of spectral and expert mode are set through the parameters. Each one
    // is photographed and checked against the layout the controls report.
    for (const auto& arrangement : arrangements)
    {
        testing_support::setParameter (*processor, ParameterIds::spectralMode, arrangement.spectral ? 1.0f : 0.0f);
        testing_support::setParameter (*processor, ParameterIds::expertMode, arrangement.expert ? 1.0f : 0.0f);
        shoot (arrangement.name);
        EXPECT_EQ (a.controls().isLayoutSpectral(), arrangement.spectral);
        EXPECT_EQ (a.controls().isLayoutExpert(), arrangement.expert);
        // The spectral-focus toggle in the header shows the mode the panel is arranged for.
        EXPECT_EQ (a.spectralModeButton().getToggleState(), arrangement.spectral);
    }

    // The settings button toggles: the first click opens the window, and the second closes it. The
    // 50 ms of message loop gives an asynchronous close time to run before the pointer is checked.
    a.settingsButton().triggerClick();
    shoot ("window-settings.png");
    EXPECT_NE (a.settingsWindow().getComponent(), nullptr);
    a.settingsButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (a.settingsWindow().getComponent(), nullptr);

    // A press at (30, 30) is expected to open the about overlay; the pixel at (180, 300) must then
    // show the about window's background colour.
    editor->mouseDown (editor_test::mouseAt (*editor, { 30.0f, 30.0f }, { 30.0f, 30.0f }));
    const auto about = shoot ("window-about.png");
    EXPECT_TRUE (a.overlay().isVisible());
    EXPECT_EQ (about.getPixelAt (180, 300), juce::Colour (AboutWindow::backgroundColour));

    // Tells the processor its editor is going before the unique_ptr destroys it.
    processor->editorBeingDeleted (editor.get());
    editor.reset();
}
