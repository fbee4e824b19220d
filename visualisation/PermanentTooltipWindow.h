#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A desktop tooltip window whose timer shows hover tips like juce::TooltipWindow but never hides
    one: a tip stays until hideTip() or until another tip replaces it. That lets the gain curve
    keep a frequency tip up during a drag although the view itself has no tooltip text.

    Message thread only.
*/
class PermanentTooltipWindow : public juce::Component,
                               private juce::Timer
{
public:
    PermanentTooltipWindow();
    ~PermanentTooltipWindow() override;

    /** Shows text (not empty) with the look-and-feel's tooltip bounds at a screen position. */
    void displayTip (juce::Point<int> screenPosition, const juce::String& text);

    /** Takes the tip off the screen. */
    void hideTip();

    /** The hover tip for a component, or empty when none may be shown now. */
    virtual juce::String getTipFor (juce::Component& component);

    /** The text on screen; empty while hidden. */
    const juce::String& getTipShowing() const noexcept { return tipShowing; }

    void mouseEnter (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static constexpr int timerIntervalMs = 123;
    static constexpr int hideGracePeriodMs = 500;
    static constexpr float quickMoveDistance = 12.0f;
    static constexpr int desktopStyle = juce::ComponentPeer::windowHasDropShadow
                                      | juce::ComponentPeer::windowIsTemporary
                                      | juce::ComponentPeer::windowIgnoresKeyPresses
                                      | juce::ComponentPeer::windowIgnoresMouseClicks;

private:
    void timerCallback() override;

    juce::Point<float> lastMousePos;
    juce::Component* lastComponentUnderMouse = nullptr;   // compared only, never dereferenced
    juce::String tipShowing, lastTipUnderMouse;
    int millisecondsBeforeTipAppears = 700;
    int mouseClicks = 0, mouseWheelMoves = 0;
    juce::uint32 lastCompChangeTime = 0, lastHideTime = 0;
    bool reentrant = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PermanentTooltipWindow)
};
