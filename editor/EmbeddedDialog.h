#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    Shows a dialog inside the plug-in window rather than on the desktop, so it moves and scales
    with it: the content is owned by the dialog, the title bar is hidden, and the dialog is centred
    in the window's base area (logical coordinates, whatever the window scale) and added on top of
    the window's other children.
*/
void showDialogInside (juce::DialogWindow& dialog, std::unique_ptr<juce::Component> content, juce::Component& window,
                       juce::Rectangle<int> baseArea);
