#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The white cross that closes the plug-in's own dialogs; clicks reach the owner through onClick. */
class CloseButton : public juce::ShapeButton
{
public:
    explicit CloseButton (const juce::String& name);
    ~CloseButton() override;

    void resized() override;

    static constexpr float overDarkness = 0.7f;
    static constexpr float downDarkness = 0.5f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloseButton)
};
