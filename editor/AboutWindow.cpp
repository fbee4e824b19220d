/*
 * Implements an about dialog that deletes itself. open allocates it with new, gives it a 200 by
 * 160 AboutSection and places it with showDialogInside. Every dismissal ends in delete this, so
 * callers never own it.
 */
#include "editor/AboutWindow.h"

#include "editor/AboutSection.h"
#include "editor/EmbeddedDialog.h"

// true makes Escape trigger the close button; false keeps the window off the desktop.
AboutWindow::AboutWindow()
    : juce::DialogWindow ("About", juce::Colour (backgroundColour), true, false)
{
}

AboutWindow::~AboutWindow() = default;

AboutWindow* AboutWindow::open (juce::Component& window, juce::Rectangle<int> baseArea, const juce::String& version)
{
    auto* about = new AboutWindow();
    auto section = std::make_unique<AboutSection> (version);
    section->setSize (width, height);
    showDialogInside (*about, std::move (section), window, baseArea);
    return about;
}

void AboutWindow::focusLost (FocusChangeType)
{
    // Clicking elsewhere in the plug-in's own window dismisses it, as a popup would be.
    if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
        if (active->getName().equalsIgnoreCase (productName))
            delete this;
}

void AboutWindow::closeButtonPressed()
{
    delete this;
}

bool AboutWindow::escapeKeyPressed()
{
    // Nothing of the object may be touched after the delete, so it returns at once.
    delete this;
    return true;
}
