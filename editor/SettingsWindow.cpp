/*
 * Shows the settings dialog inside the plug-in window: open builds the window and its
 * SettingsComponent content, and the close button or Escape deletes the window itself.
 */
#include "editor/SettingsWindow.h"

#include "editor/EmbeddedDialog.h"
#include "editor/SettingsComponent.h"

SettingsWindow::SettingsWindow()
    : juce::DialogWindow ("Settings", juce::Colour (backgroundColour), true, false)
{
}

SettingsWindow::~SettingsWindow() = default;

SettingsWindow* SettingsWindow::open (juce::Component& window, juce::Rectangle<int> baseArea, LunaroAudioProcessor& processor,
                                      int uiScale, std::function<void (int)> onScaleChanged)
{
    // Nothing owns this object; only the delete in the two handlers below frees it.
    auto* settings = new SettingsWindow();
    auto content = std::make_unique<SettingsComponent> (&processor, uiScale, std::move (onScaleChanged));
    content->setSize (width, height);
    showDialogInside (*settings, std::move (content), window, baseArea);
    return settings;
}

void SettingsWindow::closeButtonPressed()
{
    delete this;
}

bool SettingsWindow::escapeKeyPressed()
{
    delete this;
    return true;
}
