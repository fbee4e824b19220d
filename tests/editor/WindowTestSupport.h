#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "lookandfeel/MorvaneLookandFeel.h"
#include "lookandfeel/Rendering.h"

namespace editor_test
{
/** Makes the plug-in's look the default while it lives, as the plug-in window does. */
struct ScopedPluginLook
{
    ScopedPluginLook() { juce::LookAndFeel::setDefaultLookAndFeel (&shared.get()); }
    ~ScopedPluginLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    juce::SharedResourcePointer<MorvaneLookandFeel> shared;
};

/** A component snapshot on the plug-in window's black background. */
juce::Image snapshotOnBlack (juce::Component& component);

/** A left-button mouse event at a position in component's coordinates, for a gesture that started
    at downPosition. */
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition);

/** Records what a host hears of parameters: "begin <index>", "change <index>", "end <index>". */
class HostEventRecorder : public juce::AudioProcessorListener
{
public:
    explicit HostEventRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostEventRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("change", index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end", index); }

    /** The events with runs of the same change collapsed into one. */
    juce::StringArray collapsed() const
    {
        juce::StringArray result;
        for (const auto& event : events)
            if (result.isEmpty() || result[result.size() - 1] != event)
                result.add (event);
        return result;
    }

    juce::StringArray events;

private:
    void add (const char* what, int index) { events.add (juce::String (what) + " " + juce::String (index)); }
    juce::AudioProcessor& processor;
};
} // namespace editor_test
