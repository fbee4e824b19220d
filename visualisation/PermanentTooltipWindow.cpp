/*
 * A timer, started only when the main mouse source can hover, polls the component under the mouse
 * on each tick, asks getTipFor for its text and shows it through displayTip once the mouse has
 * settled. The timer never calls hideTip, so a tip stays until hideTip is called, the mouse enters
 * the window, or a new tip replaces it. While displayTip runs, a guard flag turns nested calls to
 * displayTip and hideTip into no-ops.
 */
#include "visualisation/PermanentTooltipWindow.h"

#include <cmath>

PermanentTooltipWindow::PermanentTooltipWindow()
    : juce::Component ("tooltip")
{
    setAlwaysOnTop (true);
    setOpaque (true);

    // Touch screens have no hover, so there is nothing for the timer to show.
    if (juce::Desktop::getInstance().getMainMouseSource().canHover())
        startTimer (timerIntervalMs);
}

PermanentTooltipWindow::~PermanentTooltipWindow()
{
    hideTip();
}

void PermanentTooltipWindow::displayTip (juce::Point<int> screenPosition, const juce::String& text)
{
    jassert (text.isNotEmpty());
    if (reentrant)
        return;
    const juce::ScopedValueSetter<bool> guard (reentrant, true);

    if (tipShowing != text)
    {
        tipShowing = text;
        repaint();
    }

    // Without any display (a headless session) there is nowhere to put the window.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screenPosition);
    if (display == nullptr)
        return;

    setBounds (getLookAndFeel().getTooltipBounds (text, screenPosition, display->userArea));
    setVisible (true);
    addToDesktop (desktopStyle);
    toFront (false);
}

void PermanentTooltipWindow::hideTip()
{
    if (reentrant)
        return;
    // Clearing the text lets the timer show the same tip again later, because it only shows text
    // that differs from tipShowing.
    tipShowing.clear();
    removeFromDesktop();
    setVisible (false);
}

juce::String PermanentTooltipWindow::getTipFor (juce::Component& component)
{
    if (! juce::Process::isForegroundProcess()
        || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
        || component.isCurrentlyBlockedByAnotherModalComponent())
        return {};

    // Only components implementing TooltipClient supply text; any other component gives an empty
    // tip.
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        return client->getTooltip();
    return {};
}

void PermanentTooltipWindow::mouseEnter (const juce::MouseEvent&)
{
    hideTip();
}

void PermanentTooltipWindow::paint (juce::Graphics& g)
{
    getLookAndFeel().drawTooltip (g, tipShowing, getWidth(), getHeight());
}

void PermanentTooltipWindow::timerCallback()
{
    const auto now = juce::Time::getApproximateMillisecondCounter();
    auto& desktop = juce::Desktop::getInstance();
    auto mouseSource = desktop.getMainMouseSource();
    auto* underMouse = mouseSource.isTouch() ? nullptr : mouseSource.getComponentUnderMouse();
    const auto tip = underMouse != nullptr ? getTipFor (*underMouse) : juce::String();

    const bool tipChanged = tip != lastTipUnderMouse || underMouse != lastComponentUnderMouse;
    lastComponentUnderMouse = underMouse;
    lastTipUnderMouse = tip;

    const int clickCount = desktop.getMouseButtonClickCounter();
    const int wheelCount = desktop.getMouseWheelMoveCounter();
    const bool clicked = clickCount > mouseClicks || wheelCount > mouseWheelMoves;
    mouseClicks = clickCount;
    mouseWheelMoves = wheelCount;

    const auto mousePos = mouseSource.getScreenPosition();
    const bool movedQuickly = mousePos.getDistanceFrom (lastMousePos) > quickMoveDistance;
    lastMousePos = mousePos;

    // A change of tip or component, a click or wheel move, or more than 12 px of movement between
    // ticks restarts the delay. If the mouse then stays still, the tip appears on the first tick
    // past 700 ms, which is the sixth tick at 123 ms each.
    if (tipChanged || clicked || movedQuickly)
        lastCompChangeTime = now;

    // Halves away from zero, each coordinate on its own.
    const juce::Point<int> wholePixels ((int) std::lround (mousePos.x), (int) std::lround (mousePos.y));

    // This branch covers a visible tip and the 500 ms after the last tick that saw a visible tip
    // with nothing to show; within it a new tip replaces the old one at once, without the delay.
    if (isVisible() || now < lastHideTime + (juce::uint32) hideGracePeriodMs)
    {
        // Unlike juce::TooltipWindow, nothing to show is no reason to hide: the tip stays until
        // its owner hides it or another tip replaces it.
        if (underMouse == nullptr || clicked || tip.isEmpty())
        {
            if (isVisible())
                lastHideTime = now;
        }
        else if (tipChanged)
        {
            displayTip (wholePixels, tip);
        }
    }
    else if (tip.isNotEmpty() && tip != tipShowing
             && now > lastCompChangeTime + (juce::uint32) millisecondsBeforeTipAppears)
    {
        displayTip (wholePixels, tip);
    }
}
