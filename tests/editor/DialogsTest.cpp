#include <gtest/gtest.h>

#include "editor/AboutSection.h"
#include "editor/AboutWindow.h"
#include "editor/WindowTestSupport.h"
#include "editor/OverlayComponent.h"
#include "editor/SettingsComponent.h"
#include "editor/SettingsWindow.h"
#include "engine/ParameterIds.h"
#include "models/ModelTestSupport.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

using testing_support::makeProcessor;
using testing_support::ScopedModelsHome;
using testing_support::setParameter;

namespace
{
// The base area the dialogs centre in: a 200 × 160 about window lands at ((550 − 200) / 2, (460 −
// 160) / 2) = (175, 150).
constexpr int baseWidth = 550;
constexpr int baseHeight = 460;

/** Stands in for the plug-in window: its base area, an about window with its veil, a settings window. */
struct WindowStandIn : public juce::Component
{
    // The overlay is added hidden and covers the whole area. It becomes visible only through
    // showWhileAboutWindowIsOpen.
    WindowStandIn()
    {
        setSize (baseWidth, baseHeight);
        addChildComponent (overlay);
        overlay.setBounds (getLocalBounds());
    }
    // Deletes any dialog still open. A SafePointer reads null once its window is gone, and
    // deleting null does nothing, so a dialog a test already dismissed is not deleted twice.
    ~WindowStandIn() override
    {
        delete aboutWindow.getComponent();
        delete settingsWindow.getComponent();
    }

    void openAbout()
    {
        aboutWindow = AboutWindow::open (*this, { baseWidth, baseHeight }, "1.6.7");
        // Called after open, because the veil's visibility is tied to a window that already
        // exists.
        overlay.showWhileAboutWindowIsOpen();
    }

    SettingsComponent& openSettings (LunaroAudioProcessor& processor, int uiScale)
    {
        // The callback appends each scale the settings window reports. The tests compare this
        // vector against the scale changes they expect.
        settingsWindow = SettingsWindow::open (*this, { baseWidth, baseHeight }, processor, uiScale,
                                               [this] (int scale) { scales.push_back (scale); });
        // The static_cast assumes the content is a SettingsComponent. The layout test checks the
        // content's bounds.
        return *static_cast<SettingsComponent*> (settingsDialog()->getContentComponent());
    }

    // Returns null once the window has been deleted, which several tests rely on.
    AboutWindow* about() const { return dynamic_cast<AboutWindow*> (aboutWindow.getComponent()); }
    SettingsWindow* settingsDialog() const { return dynamic_cast<SettingsWindow*> (settingsWindow.getComponent()); }

    juce::Component::SafePointer<juce::Component> aboutWindow;
    juce::Component::SafePointer<juce::Component> settingsWindow;
    // Holds the address of aboutWindow, so it sees the current about window, or null.
    OverlayComponent overlay { &aboutWindow };
    std::vector<int> scales;
};

void click (juce::Button& button)
{
    button.triggerClick();   // delivered as a message, as a real click is
    // Runs the message loop for 30 ms so the queued click and its handlers finish before the
    // caller's checks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

void pressEscape (juce::Component& window)
{
    // Calls keyPressed directly, so no keyboard focus or desktop window is needed.
    window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
}

// Joins the texts of the toggled-on buttons in a fixed order: 1x, 2x, Off, On. For example, "2x
// On" means the 2x button and the expert On button are on, one button from each pair.
juce::String onButtons (SettingsComponent& settings)
{
    juce::StringArray on;
    for (auto* button : { &settings.scale1xButton, &settings.scale2xButton, &settings.expertOffButton, &settings.expertOnButton })
        if (button->getToggleState())
            on.add (button->lookAndFeel.text);
    return on.joinIntoString (" ");
}
} // namespace

TEST (AboutWindow, OpensCentredWithVersionAndLinks)
{
    WindowStandIn window;
    window.openAbout();
    ASSERT_NE (window.aboutWindow, nullptr);
    EXPECT_EQ (window.about()->getBounds(), juce::Rectangle<int> (175, 150, 200, 160));
    // The last child is drawn on top, so the about window sits above the veil.
    EXPECT_EQ (window.getChildren().getLast(), window.aboutWindow.getComponent());
    EXPECT_TRUE (window.overlay.isVisible());

    auto* section = dynamic_cast<AboutSection*> (window.about()->getContentComponent());
    ASSERT_NE (section, nullptr);
    EXPECT_EQ (section->versionLabel.getText(), "Morvane Quelora\nVersion: 1.6.7");
    const auto mail = section->supportLink.getURL();
    EXPECT_TRUE (mail.toString (false).startsWith ("mailto:"));
    EXPECT_EQ (mail.getParameterNames(), juce::StringArray ({ "subject" }));
    // The subject carries the version string passed to open.
    EXPECT_EQ (mail.getParameterValues(), juce::StringArray ({ "Quelora Version:1.6.7" }));
    EXPECT_EQ (section->noticeLabel.getY(), 46);
    EXPECT_EQ (section->webLink.getBounds().getPosition(), juce::Point<int> (15, 130));
}

TEST (AboutWindow, TheVeilGoesWheneverTheWindowGoes)
{
    struct Way
    {
        const char* name;
        std::function<void (WindowStandIn&)> dismiss;
    };
    // Four ways to dismiss the about window. After each one, the SafePointer must read null and
    // the veil must be hidden.
    const Way ways[] = {
        { "press on the veil", [] (WindowStandIn& w) { w.overlay.mouseDown (testing_support::clickOn (w.overlay)); } },
        { "escape", [] (WindowStandIn& w) { pressEscape (*w.about()); } },
        { "close request", [] (WindowStandIn& w) { w.about()->closeButtonPressed(); } },
        { "window owner deletes it", [] (WindowStandIn& w) { delete w.aboutWindow.getComponent(); } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        WindowStandIn window;
        window.openAbout();
        ASSERT_TRUE (window.overlay.isVisible());
        way.dismiss (window);
        // A null SafePointer shows the window was actually deleted, not just hidden.
        EXPECT_EQ (window.aboutWindow, nullptr);
        EXPECT_FALSE (window.overlay.isVisible());

        // It opens again as before.
        window.openAbout();
        EXPECT_TRUE (window.overlay.isVisible());
    }
}

TEST (AboutWindow, FocusLossToAnotherWindowKeepsItOpen)
{
    WindowStandIn window;
    window.openAbout();
    // No active top-level window (none is on a desktop here): not the plug-in's own window.
    window.about()->focusLost (juce::Component::focusChangedDirectly);
    EXPECT_NE (window.aboutWindow, nullptr);
    EXPECT_TRUE (window.overlay.isVisible());

    // A press on the veil with no window only hides the veil.
    delete window.aboutWindow.getComponent();
    // Shows the veil again by hand, so the next line can test a press on it while no about window
    // exists.
    window.overlay.setVisible (true);
    window.overlay.mouseDown (testing_support::clickOn (window.overlay));
    EXPECT_FALSE (window.overlay.isVisible());
}

TEST (SettingsWindow, OpensCentredWithTheStateInForceAndItsLayout)
{
    const ScopedModelsHome home;
    auto processor = makeProcessor();
    setParameter (*processor, ParameterIds::expertMode, 1.0f);

    WindowStandIn window;
    auto& settings = window.openSettings (*processor, 2);
    // The window is 300 × 200, centred at ((550 − 300) / 2, (460 − 200) / 2) = (125, 130).
    EXPECT_EQ (window.settingsWindow->getBounds(), juce::Rectangle<int> (125, 130, 300, 200));
    EXPECT_EQ (window.getChildren().getLast(), window.settingsWindow.getComponent());
    EXPECT_EQ (window.settingsWindow->getName(), "Settings");
    // The content is inset one pixel on every side: 300 − 2 = 298 and 200 − 2 = 198.
    EXPECT_EQ (settings.getBounds(), juce::Rectangle<int> (1, 1, 298, 198));
    // Follows the expert parameter set above and the uiScale of 2 passed to open.
    EXPECT_EQ (onButtons (settings), "2x On");
    EXPECT_EQ (settings.modelSelector.comboBox.getText(), "default");
    EXPECT_EQ (settings.titleLabel.getText(), "Settings");
    EXPECT_EQ (settings.noteLabel.getText(), "Default algorithm is recommended for most applications.");

    // Bounds are in the content's own coordinates, so the note label spans the full content width
    // of 298.
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { &settings.titleLabel, { 60, 6, 178, 26 } },       { &settings.closeButton, { 282, 5, 12, 12 } },
        { &settings.modelSelector, { 50, 32, 208, 50 } },   { &settings.noteLabel, { 0, 82, 298, 15 } },
        { &settings.expertModeLabel, { 40, 104, 218, 22 } }, { &settings.expertOffButton, { 117, 126, 50, 20 } },
        { &settings.expertOnButton, { 167, 126, 51, 20 } },  { &settings.uiSizeLabel, { 40, 150, 218, 22 } },
        { &settings.scale1xButton, { 117, 172, 50, 20 } },   { &settings.scale2xButton, { 167, 172, 51, 20 } },
    };
    for (const auto& [child, bounds] : layout)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();
}

TEST (SettingsWindow, EachPairKeepsExactlyOneButtonOn)
{
    struct Case
    {
        const char* name;
        int uiScale;
        bool expert;
        // A pointer to the member button each case clicks, applied with .* on the live component.
        ToggleTextButton SettingsComponent::*clicked;
        const char* onAfter;
        std::vector<int> scalesAfter;
        float expertAfter;
        int expertWrites;
    };
    // Clicking a button that is already on leaves it on, reports no scale and writes nothing.
    // expertWrites is 1 only when the click changes the parameter.
    const Case cases[] = {
        { "1x while 1x", 1, false, &SettingsComponent::scale1xButton, "1x Off", {}, 0.0f, 0 },
        { "2x while 1x", 1, false, &SettingsComponent::scale2xButton, "2x Off", { 2 }, 0.0f, 0 },
        { "1x while 2x", 2, false, &SettingsComponent::scale1xButton, "1x Off", { 1 }, 0.0f, 0 },
        { "On while Off", 1, false, &SettingsComponent::expertOnButton, "1x On", {}, 1.0f, 1 },
        { "Off while Off", 1, false, &SettingsComponent::expertOffButton, "1x Off", {}, 0.0f, 0 },
        { "Off while On", 1, true, &SettingsComponent::expertOffButton, "1x Off", {}, 0.0f, 1 },
        { "On while On", 1, true, &SettingsComponent::expertOnButton, "1x On", {}, 1.0f, 0 },
    };

    const ScopedModelsHome home;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeProcessor();
        setParameter (*processor, ParameterIds::expertMode, c.expert ? 1.0f : 0.0f);
        WindowStandIn window;
        auto& settings = window.openSettings (*processor, c.uiScale);

        // Attached after the window opens, so it only records the host notifications the click
        // causes.
        editor_test::HostEventRecorder host (*processor);
        click (settings.*c.clicked);
        EXPECT_EQ (onButtons (settings), c.onAfter);
        EXPECT_EQ (window.scales, c.scalesAfter);
        EXPECT_EQ (processor->parameters.getRawParameterValue (ParameterIds::expertMode)->load(), c.expertAfter);
        const auto expertIndex = processor->parameters.getParameter (ParameterIds::expertMode)->getParameterIndex();
        // Counts as a write only if the recorder logged "change <index>" for the expert parameter.
        EXPECT_EQ (host.events.indexOf ("change " + juce::String (expertIndex)) >= 0 ? 1 : 0, c.expertWrites);
    }
}

TEST (SettingsWindow, TheCrossAndEscapeCloseItAndTheNextOpeningShowsTheNewState)
{
    const ScopedModelsHome home;
    auto processor = makeProcessor();
    WindowStandIn window;

    auto& first = window.openSettings (*processor, 1);
    click (first.closeButton);
    EXPECT_EQ (window.settingsWindow, nullptr);

    // Changed while the window is closed. The next opening must read the new value, not the value
    // from the first opening.
    setParameter (*processor, ParameterIds::expertMode, 1.0f);
    auto& second = window.openSettings (*processor, 2);
    EXPECT_EQ (onButtons (second), "2x On");
    pressEscape (*window.settingsDialog());
    EXPECT_EQ (window.settingsWindow, nullptr);
}
