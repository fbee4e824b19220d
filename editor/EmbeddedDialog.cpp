/*
 * Sizes a dialog to its content's bounds, hands it the content, hides its title bar, and centres
 * it unscaled within baseArea as a child of window.
 */
#include "editor/EmbeddedDialog.h"

void showDialogInside (juce::DialogWindow& dialog, std::unique_ptr<juce::Component> content, juce::Component& window,
                       juce::Rectangle<int> baseArea)
{
    // Only the content's current width and height count, so the content must be sized before the
    // call.
    const auto size = content->getBounds().withZeroOrigin();
    dialog.setSize (size.getWidth(), size.getHeight());
    dialog.setResizable (false, false);
    dialog.setContentOwned (content.release(), true);
    dialog.setTitleBarHeight (0);
    dialog.setVisible (true);
    dialog.setBounds (juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize)
                          .appliedTo (size, baseArea));
    dialog.setResizable (false, false);
    dialog.setUsingNativeTitleBar (false);
    window.addAndMakeVisible (dialog);
}
