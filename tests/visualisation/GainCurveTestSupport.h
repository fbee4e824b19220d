#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "plugin/LunaroAudioProcessor.h"
#include "visualisation/GainVisualizerComponent.h"

namespace gain_curve_test
{
/** The view wired to a processor the way the editor wires it, at the base window size (456 × 146). */
std::unique_ptr<GainVisualizerComponent> makeView (LunaroAudioProcessor& processor);

/** A left-button mouse event on a component: pressed at down, now at position. */
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<int> down, juce::Point<int> position);

/** Presses, optionally drags to `to`, and releases, as the mouse would. */
void click (juce::Component& component, juce::Point<int> at);
void drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to);

/** The processor's band-solo flags and each engine's: all four sets must agree. */
struct SoloState
{
    bool low, mid, high;
    bool operator== (const SoloState& o) const { return low == o.low && mid == o.mid && high == o.high; }
};
SoloState processorSolo (LunaroAudioProcessor& processor);
SoloState engineSolo (LunaroAudioProcessor& processor, int engine);
} // namespace gain_curve_test
