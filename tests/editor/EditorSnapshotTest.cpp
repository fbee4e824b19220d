// Pictures of the knob panel in each arrangement, the settings window and the about window over its
// veil, written to <build>/screenshots for people to look at; the checks are what a glance would see.
#include <gtest/gtest.h>

#include "editor/AboutWindow.h"
#include "editor/ControlsComponent.h"
#include "editor/WindowTestSupport.h"
#include "editor/OverlayComponent.h"
#include "editor/SettingsWindow.h"
#include "engine/ParameterIds.h"
#include "models/ModelTestSupport.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

using testing_support::makeProcessor;
using testing_support::setParameter;

namespace
{
/** The plug-in window's base area with the knob panel in its place, on black. */
struct PanelWindow : public juce::Component
{
    explicit PanelWindow (LunaroAudioProcessor& processor) : controls (processor, [] (float) {})
    {
        setSize (550, 460);
        addAndMakeVisible (controls);
        controls.setBounds (10, 330, 530, 125);
        addChildComponent (overlay);
        overlay.setBounds (getLocalBounds());
    }
    ~PanelWindow() override
    {
        delete aboutWindow.getComponent();
        delete settingsWindow.getComponent();
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    ControlsComponent controls;
    juce::Component::SafePointer<juce::Component> aboutWindow;
    juce::Component::SafePointer<juce::Component> settingsWindow;
    OverlayComponent overlay { &aboutWindow };
};

int countCyan (const juce::Image& image)
{
    int cyan = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getRed() < 60 && c.getGreen() > 200 && c.getBlue() > 200)
                ++cyan;
    return cyan;
}
} // namespace

TEST (EditorSnapshots, TheKnobPanelInEachArrangement)
{
    const editor_test::ScopedPluginLook look;
    struct Case
    {
        const char* file;
        bool spectral, expert;
        int knobs;
    };
    const Case cases[] = {
        { "panel-broadband.png", false, false, 2 },
        { "panel-broadband-expert.png", false, true, 4 },
        { "panel-spectral.png", true, false, 6 },
        { "panel-spectral-expert.png", true, true, 12 },
    };

    int previousCyan = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        auto processor = makeProcessor();
        setParameter (*processor, ParameterIds::spectralMode, c.spectral ? 1.0f : 0.0f);
        setParameter (*processor, ParameterIds::expertMode, c.expert ? 1.0f : 0.0f);
        PanelWindow window (*processor);

        const auto image = editor_test::snapshotOnBlack (window.controls);
        std::cout << c.file << ": " << lnf_test::writePng (image, c.file).getFullPathName() << std::endl;

        // Every knob draws a cyan ring (smaller ones when there are more of them).
        const auto cyan = countCyan (image);
        EXPECT_GT (cyan, c.knobs * 60);
        EXPECT_NE (cyan, previousCyan);
        previousCyan = cyan;
    }
}

TEST (EditorSnapshots, TheSettingsWindowWithItsSelector)
{
    const editor_test::ScopedPluginLook look;
    const testing_support::ScopedModelsHome home;
    home.addFile ("Studio voice.mrvz2", testing_support::smallModelFile());
    auto processor = makeProcessor();
    PanelWindow window (*processor);
    window.settingsWindow = SettingsWindow::open (window, window.getLocalBounds(), *processor, 1, [] (int) {});

    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    std::cout << "settings: " << lnf_test::writePng (image, "settings-window.png").getFullPathName() << std::endl;

    // The dialog's dark background and white outline where the window places it.
    EXPECT_EQ (image.getPixelAt (200, 300), juce::Colour (SettingsWindow::backgroundColour));
    EXPECT_EQ (image.getPixelAt (126, 200), juce::Colour (0xffffffff));
}

TEST (EditorSnapshots, TheAboutWindowOverItsVeil)
{
    const editor_test::ScopedPluginLook look;
    auto processor = makeProcessor();
    PanelWindow window (*processor);
    window.aboutWindow = AboutWindow::open (window, window.getLocalBounds(), "1.6.7");
    window.overlay.showWhileAboutWindowIsOpen();

    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    std::cout << "about: " << lnf_test::writePng (image, "about-window.png").getFullPathName() << std::endl;

    // The veil lightens the black window; the about window shows its own background on top.
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff333333));
    EXPECT_EQ (image.getPixelAt (180, 300), juce::Colour (AboutWindow::backgroundColour));
}
