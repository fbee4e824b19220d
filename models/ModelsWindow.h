#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ModelManager;

/**
    The "Algorithm Manager" window: a dialog window without a visible title bar, laid over the
    settings window's contents, that owns the model manager and passes its events on.

    Escape and the (hidden) title-bar close button close it the way the manager's close button
    does, through onClose; only when nobody listens does the window delete itself.
*/
class ModelsWindow : public juce::DialogWindow
{
public:
    static constexpr int initialWidth = 300;
    static constexpr int initialHeight = 200;

    ModelsWindow();
    ~ModelsWindow() override;

    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

    /** The window's contents. */
    ModelManager& getManager() const;

    std::function<void()> onClose;
    std::function<void (juce::String)> onModelSelected;

private:
    void close();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelsWindow)
};
