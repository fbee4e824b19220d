// Real windows on an X display: run under tools/testserver/run_on_xvfb.sh (ctest does, as
// GainCurveOnScreen.UnderXvfb). Skipped without a display. Writes PNGs to <build>/screenshots.
#include <gtest/gtest.h>

#include "visualisation/GainCurveTestSupport.h"
#include "lookandfeel/Rendering.h"
#include "visualisation/SlideComponentWrapper.h"

#include "support/TestSignals.h"

#include <cstdlib>
#include <iostream>
#include <new>

using namespace gain_curve_test;
using lnf_test::writePng;

namespace
{
bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

/** Sends one mouse event to a window as the windowing system would. */
void send (juce::Component& window, juce::Point<int> position, juce::ModifierKeys buttons)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), buttons,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

const juce::ModifierKeys none, left (juce::ModifierKeys::leftButtonModifier);

/** The view framed by its wrapper on the desktop, as in the plug-in window. */
struct OnScreen
{
    OnScreen()
    {
        testing_support::setParameter (*processor, "spectral_mode", 1.0f);
        processor->prepareToPlay (48000.0, 512);
        wrapper.addPage (view.get());
        wrapper.setSize (460, 150);
        wrapper.showPage (0);
        view->setFrameBuffer (processor->getEngine (0).gainFrames);
        view->updateGainCurve();
        wrapper.addToDesktop (0);
        wrapper.setTopLeftPosition (100, 100);
        wrapper.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);   // painted: the crossover lines are placed
    }
    ~OnScreen() { wrapper.removeFromDesktop(); }

    /** A point in the view, in the wrapper window's coordinates. */
    static juce::Point<int> at (int x, int y) { return { x + 2, y + 2 }; }

    std::unique_ptr<LunaroAudioProcessor> processor = testing_support::makeProcessor();
    std::unique_ptr<GainVisualizerComponent> view = makeView (*processor);
    SlideComponentWrapper wrapper;
};
} // namespace

// The frequency tip follows a crossover drag, stays within 8 px of the line, and goes on mouse-up
// and when the mouse leaves the view.
TEST (GainCurveOnScreen, TheTipFollowsADragAndHidesOnMouseUpAndExit)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run_on_xvfb.sh)";

    juce::SharedResourcePointer<MorvaneLookandFeel> lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.get());
    {
        OnScreen s;
        auto& v = *s.view;
        auto& tip = v.getTooltipWindow();
        ASSERT_NEAR (v.getLowMidX(), 147.9f, 0.1f);
        const int viewScreenX = v.getScreenX();

        // Hovering shows "Click to Solo" over the band under the mouse (the pointer itself is moved,
        // since hover is judged from its real position).
        juce::Desktop::setMousePosition (s.wrapper.localPointToGlobal (OnScreen::at (60, 40)));
        send (s.wrapper, OnScreen::at (60, 40), none);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        const auto hover = s.wrapper.createComponentSnapshot (s.wrapper.getLocalBounds());
        writePng (hover, "gain-curve-hover.png");
        EXPECT_EQ (hover.getPixelAt (60, 4).getARGB(), 0xff1e1e1eu);    // 0x99323232 over black
        EXPECT_EQ (hover.getPixelAt (250, 4).getARGB(), 0xff000000u);
        int whiteText = 0;
        for (int y = 60; y < 90; ++y)
            for (int x = 20; x < 140; ++x)
                whiteText += hover.getPixelAt (x, y).getARGB() == 0xffffffffu ? 1 : 0;
        EXPECT_GT (whiteText, 20);

        // The pointer goes away again, so that its own events do not mix with the drag sent below.
        // Wait until the window has seen the pointer leave: on a loaded machine that event can
        // come late, and landing in the middle of the drag it would release it.
        struct ExitCounter : juce::MouseListener
        {
            int exits = 0;
            void mouseExit (const juce::MouseEvent&) override { ++exits; }
        } exitCounter;
        v.addMouseListener (&exitCounter, false);
        juce::Desktop::setMousePosition ({ 1500, 1000 });
        for (int i = 0; i < 250 && exitCounter.exits == 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        v.removeMouseListener (&exitCounter);
        ASSERT_GT (exitCounter.exits, 0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        // Grab the low/mid handle and move within 8 px of the line: the tip follows the mouse.
        send (s.wrapper, OnScreen::at (148, 73), left);
        send (s.wrapper, OnScreen::at (150, 73), left);
        ASSERT_TRUE (v.isDraggingLowMid());
        EXPECT_TRUE (tip.isVisible());
        EXPECT_TRUE (tip.isOnDesktop());
        EXPECT_EQ (tip.getTipShowing(), GainVisualizerComponent::formatFrequency (v.getDragTipFrequency()));
        const int firstTipX = tip.getScreenX();
        send (s.wrapper, OnScreen::at (153, 76), left);
        EXPECT_EQ (tip.getScreenX() - firstTipX, 3);
        const auto movedText = tip.getTipShowing();

        // Further away it stays by the line (147.9 + 8 px) as last painted.
        send (s.wrapper, OnScreen::at (230, 76), left);
        EXPECT_EQ (tip.getScreenX() - firstTipX, (int) (147.9f + 8.0f + (float) viewScreenX) - (150 + viewScreenX));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        writePng (tip.createComponentSnapshot (tip.getLocalBounds()), "gain-curve-tip.png");
        std::cout << "tip while dragging: \"" << tip.getTipShowing() << "\" (after a 3 px move: \"" << movedText << "\")" << std::endl;
        EXPECT_TRUE (tip.isVisible());

        // Released over the view: the tip goes, the drag ends and the parameter has moved.
        send (s.wrapper, OnScreen::at (230, 76), none);
        EXPECT_FALSE (tip.isVisible());
        EXPECT_FALSE (tip.isOnDesktop());
        EXPECT_TRUE (tip.getTipShowing().isEmpty());
        EXPECT_FALSE (v.isDraggingLowMid());
        EXPECT_GT (v.getDragTipFrequency(), 0.0f);   // only leaving the view resets it
        EXPECT_GT (s.processor->parameters.getRawParameterValue ("low_mid_freq")->load(), 400.0f);

        // The mouse leaves the view: the tip fields are reset and any tip is hidden.
        v.updateGainCurve();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        const auto handle = OnScreen::at ((int) v.getLowMidX(), 73);
        send (s.wrapper, handle, left);
        send (s.wrapper, handle.translated (2, 0), left);
        ASSERT_TRUE (tip.isVisible());
        // Past 100 px the wrapper hides and shows its only page again; the drag goes on regardless.
        send (s.wrapper, handle.translated (150, 0), left);
        EXPECT_TRUE (v.isDraggingLowMid());
        EXPECT_TRUE (v.isVisible());
        EXPECT_TRUE (tip.isVisible());
        send (s.wrapper, { 600, 76 }, left);   // dragged out of the window…
        send (s.wrapper, { 600, 76 }, none);   // …and released there
        EXPECT_FALSE (tip.isVisible());
        EXPECT_EQ (v.getDragTipFrequency(), -1.0f);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The page must not call back into a wrapper that has gone. Something else is built in the
// wrapper's place, so a listener left behind would reach it instead of freed memory.
TEST (GainCurveOnScreen, APageOutlivingItsWrapperNoLongerReportsToIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run_on_xvfb.sh)";

    struct Spy : juce::MouseListener
    {
        void mouseDrag (const juce::MouseEvent&) override { ++drags; }
        int drags = 0;
    };
    static_assert (sizeof (Spy) <= sizeof (SlideComponentWrapper));

    juce::Component page;
    alignas (SlideComponentWrapper) unsigned char storage[sizeof (SlideComponentWrapper)];
    auto* wrapper = new (storage) SlideComponentWrapper();
    wrapper->setSize (200, 100);
    wrapper->addPage (&page);
    wrapper->showPage (0);
    wrapper->~SlideComponentWrapper();
    auto* spy = new (storage) Spy();
    ASSERT_EQ (static_cast<juce::MouseListener*> (spy), reinterpret_cast<juce::MouseListener*> (storage));

    page.setSize (200, 100);
    page.addToDesktop (0);
    page.setVisible (true);
    send (page, { 50, 50 }, left);
    send (page, { 90, 50 }, left);
    send (page, { 90, 50 }, none);
    page.removeFromDesktop();

    EXPECT_EQ (spy->drags, 0);
    spy->~Spy();
}
