/*
 * A dialog window that owns a ModelManager as its content, forwards the manager's close and
 * selection events through its own callbacks, and routes every way of closing through close().
 */
#include "models/ModelsWindow.h"

#include "models/ModelManager.h"

ModelsWindow::ModelsWindow()
    : juce::DialogWindow ("ModelManager", juce::Colour (0xff141414), true, false)
{
    setSize (initialWidth, initialHeight);
    setResizable (false, false);

    auto manager = std::make_unique<ModelManager>();
    manager->onClose = [this]
    {
        if (onClose)
            onClose();
    };
    manager->onModelSelected = [this] (juce::String path)
    {
        if (onModelSelected)
            onModelSelected (path);
    };
    manager->setSize (initialWidth, initialHeight);
    // The window takes ownership of the manager and resizes itself to fit it.
    setContentOwned (manager.release(), true);
    // A zero height hides the title bar.
    setTitleBarHeight (0);
    setVisible (true);
}

ModelsWindow::~ModelsWindow() = default;

ModelManager& ModelsWindow::getManager() const
{
    // The cast holds because the content is always the ModelManager set in the constructor.
    return *static_cast<ModelManager*> (getContentComponent());
}

void ModelsWindow::close()
{
    if (onClose)
    {
        // The owner deletes this window from inside the call: nothing may follow it.
        onClose();
        return;
    }
    delete this;
}

void ModelsWindow::closeButtonPressed()
{
    close();
}

bool ModelsWindow::escapeKeyPressed()
{
    close();
    return true;
}
