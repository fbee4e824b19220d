#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in's process-wide look-and-feel, shared by every instance and window. */
class MorvaneLookandFeel : public juce::LookAndFeel_V4
{
public:
    MorvaneLookandFeel();
};
