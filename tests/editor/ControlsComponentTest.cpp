/*
 * Checks the controls panel against a live processor. It covers which knobs and captions the panel
 * shows and where for each pairing of spectral and expert mode, and how quickly it follows a mode
 * change. It also checks the curve range the panel reports, and how a drag on a master knob
 * reaches the host and the band knobs. Parameters are set through the processor while a Panel
 * records every range the panel passes back. Changes that only a timer can notice are given time
 * by running the message loop.
 */
#include <gtest/gtest.h>

#include "editor/ControlsComponent.h"
#include "editor/WindowTestSupport.h"
#include "engine/ParameterIds.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

#include <map>

using testing_support::makeProcessor;
using testing_support::setParameter;

namespace
{
constexpr int panelWidth = 530;
constexpr int panelHeight = 125;

// The panel under test plus every curve range it has reported; ranges is declared first, so the
// vector already exists when the panel's constructor reports its first range.
struct Panel
{
    explicit Panel (LunaroAudioProcessor& processor)
        : controls (processor, [this] (float range) { ranges.push_back (range); })
    {
        // Knob positions in the checks are relative to the panel, so this offset does not enter
        // them; only the size shapes the arrangements.
        controls.setBounds (10, 330, panelWidth, panelHeight);
    }

    std::vector<float> ranges;
    ControlsComponent controls;
};

void setModes (LunaroAudioProcessor& processor, bool spectral, bool expert)
{
    setParameter (processor, ParameterIds::spectralMode, spectral ? 1.0f : 0.0f);
    setParameter (processor, ParameterIds::expertMode, expert ? 1.0f : 0.0f);
}

// Runs the message loop for one timer interval plus a 60 ms margin, so the panel's timer fires
// before the next check.
void waitOneTick()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ControlsComponent::timerIntervalMs + 60);
}

// Lists visible children in child order. A label attached to a knob shows as caption, any other
// label by its text, and every other component by its ID. The expected strings therefore also fix
// the order in which the panel holds its children.
juce::String visibleChildren (juce::Component& panel)
{
    juce::StringArray names;
    for (auto* child : panel.getChildren())
    {
        if (! child->isVisible())
            continue;
        if (auto* label = dynamic_cast<juce::Label*> (child))
            names.add (label->getAttachedComponent() != nullptr ? "caption" : label->getText());
        else
            names.add (child->getComponentID());
    }
    return names.joinIntoString (",");
}

// Expected result for one mode pairing; knobPositions holds top-left corners by parameter ID, and
// only the knobs listed there are checked.
struct Arrangement
{
    const char* name;
    bool spectral, expert;
    std::map<juce::String, juce::Point<int>> knobPositions;
    juce::Rectangle<int> stabilizationBounds;
    juce::String visible;
};
} // namespace

TEST (ControlsComponent, EachArrangementPlacesAndShowsItsKnobsFromTheFirstPaint)
{
    // In plain broadband the steady knobs are not in the visible list, yet their positions are
    // still checked, so they keep a place while hidden.
    const Arrangement arrangements[] = {
        { "broadband", false, false,
          { { "instat_max_red", { 142, 40 } }, { "instat_sensitivity", { 287, 40 } }, { "stat_max_red", { 26, 40 } },
            { "stat_sensitivity", { 138, 40 } } },
          { 0, 0, 265, 26 },
          "instat_sensitivity,instat_max_red,caption,caption" },
        { "broadband expert", false, true,
          { { "stat_max_red", { 26, 46 } }, { "stat_sensitivity", { 138, 46 } }, { "instat_max_red", { 291, 46 } },
            { "instat_sensitivity", { 403, 46 } } },
          { 0, 0, 265, 26 },
          "instat_sensitivity,stat_max_red,stat_sensitivity,instat_max_red,Stabilization,Noise Reduction,caption,caption,caption,caption" },
        { "spectral", true, false,
          { { "instat_max_red_low", { 7, 52 } }, { "instat_max_red_mid", { 183, 52 } }, { "instat_max_red_high", { 359, 52 } },
            { "instat_sensitivity_low", { 95, 52 } }, { "instat_sensitivity_mid", { 271, 52 } },
            { "instat_sensitivity_high", { 447, 52 } } },
          { 0, 0, 265, 23 },
          "Low,Mid,High,instat_sensitivity_low,instat_sensitivity_mid,instat_sensitivity_high,instat_max_red_low,"
          "instat_max_red_mid,instat_max_red_high,caption,caption,caption,caption,caption,caption" },
        { "spectral expert", true, true,
          { { "stat_max_red_low", { 77, 26 } }, { "stat_max_red_mid", { 140, 26 } }, { "stat_max_red_high", { 203, 26 } },
            { "stat_sensitivity_low", { 77, 78 } }, { "stat_sensitivity_mid", { 140, 78 } }, { "stat_sensitivity_high", { 203, 78 } },
            { "instat_max_red_low", { 342, 26 } }, { "instat_max_red_mid", { 405, 26 } }, { "instat_max_red_high", { 468, 26 } },
            { "instat_sensitivity_low", { 342, 78 } }, { "instat_sensitivity_mid", { 405, 78 } },
            { "instat_sensitivity_high", { 468, 78 } } },
          { 0, 0, 265, 23 },
          "instat_sensitivity_low,stat_sensitivity_low,instat_sensitivity_mid,stat_sensitivity_mid,instat_sensitivity_high,"
          "stat_sensitivity_high,stat_max_red_low,instat_max_red_low,stat_max_red_mid,instat_max_red_mid,stat_max_red_high,"
          "instat_max_red_high,Stabilization,Noise Reduction,Sensitivity:,Reduction:,Sensitivity:,Reduction:,"
          "caption,caption,caption,caption,caption,caption" },
    };

    for (const auto& arrangement : arrangements)
    {
        SCOPED_TRACE (arrangement.name);
        // Each case gets a fresh processor, with its modes set before the panel exists.
        auto processor = makeProcessor();
        setModes (*processor, arrangement.spectral, arrangement.expert);

        // No timer tick has run: the panel must already be arranged for the modes in force.
        Panel panel (*processor);
        EXPECT_EQ (panel.controls.isLayoutSpectral(), arrangement.spectral);
        EXPECT_EQ (panel.controls.isLayoutExpert(), arrangement.expert);
        EXPECT_EQ (visibleChildren (panel.controls), arrangement.visible);
        EXPECT_EQ (panel.controls.stabilizationLabel.getBounds(), arrangement.stabilizationBounds);

        // Broadband uses the large knob whether or not expert is on, spectral a middle size, and
        // spectral expert the compact one.
        const auto knobSize = ! arrangement.spectral  ? juce::Point<int> (100, 65)
                              : ! arrangement.expert ? juce::Point<int> (74, 50)
                                                     : juce::Point<int> (49, 40);
        for (const auto& [id, position] : arrangement.knobPositions)
        {
            SCOPED_TRACE (id);
            auto* knob = panel.controls.findChildWithID (id);
            ASSERT_NE (knob, nullptr);
            EXPECT_EQ (knob->getPosition(), position);
            EXPECT_EQ (juce::Point<int> (knob->getWidth(), knob->getHeight()), knobSize);
        }
    }
}

TEST (ControlsComponent, ModesSwitchWithinOneTickAndHalfCountsAsOff)
{
    auto processor = makeProcessor();
    Panel panel (*processor);
    ASSERT_FALSE (panel.controls.isLayoutSpectral());

    // Both modes in one tick: one rearrangement, straight into spectral expert.
    setModes (*processor, true, true);
    waitOneTick();
    EXPECT_TRUE (panel.controls.isLayoutSpectral());
    EXPECT_TRUE (panel.controls.isLayoutExpert());
    // Spectral expert drops the knob's own caption and switches it to the compact look.
    EXPECT_EQ (panel.controls.instatMaxRedLowKnob.nameLabel.getText(), "");
    EXPECT_EQ (&panel.controls.instatMaxRedLowKnob.getLookAndFeel(), &panel.controls.instatMaxRedLowKnob.compactLookAndFeel);

    // Back to spectral without expert: large knobs with their captions again.
    setModes (*processor, true, false);
    waitOneTick();
    EXPECT_FALSE (panel.controls.isLayoutExpert());
    EXPECT_EQ (panel.controls.instatMaxRedLowKnob.nameLabel.getText(), "Max Reduction");
    EXPECT_EQ (panel.controls.instatSensitivityHighKnob.nameLabel.getText(), "Sensitivity");
    EXPECT_EQ (&panel.controls.instatMaxRedLowKnob.getLookAndFeel(), &panel.controls.instatMaxRedLowKnob.knobLookAndFeel);
    EXPECT_TRUE (panel.controls.instatMaxRedLowKnob.nameLabel.isVisible());

    // A raw value of exactly one half is off.
    processor->parameters.getRawParameterValue (ParameterIds::spectralMode)->store (0.5f);
    waitOneTick();
    EXPECT_FALSE (panel.controls.isLayoutSpectral());
    // Leaving spectral mode brings back the master knob and hides the band ones.
    EXPECT_TRUE (panel.controls.instatMaxRedKnob.isVisible());
    EXPECT_FALSE (panel.controls.instatMaxRedLowKnob.isVisible());
}

TEST (ControlsComponent, CurveRangeFromTheLargestMaximumReduction)
{
    struct Case
    {
        float impulsiveDb, steadyDb, expected;
    };
    // Each row is impulsive dB, steady dB and the expected range. Both 0 and 8.68 dB give -11, so
    // small reductions stay at that end, and the range rises with the reduction up to -2.7897 for
    // 80 dB.
    const Case cases[] = {
        { 0.0f, 0.0f, -11.0f },      { 8.68f, 0.0f, -11.0f },  { 12.0f, 0.0f, -10.6184f }, { 20.0f, 0.0f, -9.6974f },
        { 80.0f, 15.0f, -2.7897f },  { 0.0f, 15.0f, -10.2731f }, { 40.0f, 0.0f, -7.3948f },
    };

    auto processor = makeProcessor();
    Panel panel (*processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.impulsiveDb) + " dB, " + juce::String (c.steadyDb) + " dB");
        setParameter (*processor, ParameterIds::instatMaxRed, c.impulsiveDb);
        setParameter (*processor, ParameterIds::statMaxRed, c.steadyDb);
        // No tick runs in between, so the panel hears each change at once. Each row is checked
        // three ways: the getter, the last range sent through the callback, and the static
        // formula.
        EXPECT_NEAR (panel.controls.getCurveRange(), c.expected, 1.0e-4);
        ASSERT_FALSE (panel.ranges.empty());
        EXPECT_EQ (panel.ranges.back(), panel.controls.getCurveRange());
        EXPECT_NEAR (ControlsComponent::curveRangeFor ({ c.impulsiveDb, c.steadyDb }), c.expected, 1.0e-4);
    }
}

TEST (ControlsComponent, CurveRangeFollowsTheKnobsInUseAndTheModeChange)
{
    auto processor = makeProcessor();
    // Set before the panel exists, so the first range it reports already faces a band far above
    // the masters.
    setParameter (*processor, ParameterIds::instatMaxRedMid, 80.0f);
    Panel panel (*processor);

    // Broadband: the masters (12 dB default) decide, not the 80 dB band.
    EXPECT_NEAR (panel.ranges.back(), -10.6184f, 1.0e-4);
    setParameter (*processor, ParameterIds::instatMaxRedLow, 40.0f);
    EXPECT_NEAR (panel.ranges.back(), -10.6184f, 1.0e-4);

    // Into spectral mode: recomputed from the bands at once.
    setModes (*processor, true, false);
    waitOneTick();
    // The bands now read 40, 80 and 12 dB, giving the same range as the 80 dB row of the previous
    // test.
    EXPECT_NEAR (panel.ranges.back(), -2.7897f, 1.0e-4);

    // Now the masters no longer move it, the bands do.
    setParameter (*processor, ParameterIds::instatMaxRed, 20.0f);
    EXPECT_NEAR (panel.ranges.back(), -2.7897f, 1.0e-4);
    setParameter (*processor, ParameterIds::instatMaxRedMid, 0.0f);
    // With the mid band at 0, the low band's 40 dB is the largest, matching the 40 dB row.
    EXPECT_NEAR (panel.ranges.back(), -7.3948f, 1.0e-4);

    // Back to broadband: the masters' 20 dB again.
    setModes (*processor, false, false);
    waitOneTick();
    EXPECT_NEAR (panel.ranges.back(), -9.6974f, 1.0e-4);
}

TEST (ControlsComponent, AMasterDragIsOneHostGestureAndLinksTheBandsOnlyWhenItEnds)
{
    auto processor = makeProcessor();
    Panel panel (*processor);
    auto& knob = panel.controls.instatMaxRedKnob;
    auto& state = processor->parameters;
    const auto band = [&] (const char* id) { return state.getRawParameterValue (id)->load(); };

    editor_test::HostEventRecorder host (*processor);
    const juce::Point<float> start (50.0f, 30.0f);
    // Dragging up from y 30 to the knob's top edge raises the impulse reduction above its 12 dB
    // default.
    knob.mouseDown (editor_test::mouseAt (knob, start, start));
    knob.mouseDrag (editor_test::mouseAt (knob, { 50.0f, 10.0f }, start));
    knob.mouseDrag (editor_test::mouseAt (knob, { 50.0f, 0.0f }, start));

    const auto dragged = band (ParameterIds::instatMaxRed);
    EXPECT_GT (dragged, 12.0f);
    EXPECT_EQ (band (ParameterIds::instatMaxRedLow), 12.0f) << "bands follow only at the end of the gesture";
    // While dragging the curve range follows the master.
    EXPECT_NEAR (panel.controls.getCurveRange(), ControlsComponent::curveRangeFor ({ dragged, 0.0 }), 1.0e-5);

    knob.mouseUp (editor_test::mouseAt (knob, { 50.0f, 0.0f }, start));
    // Only the release copies the master into the three impulse bands; the steady bands keep their
    // 0 dB default.
    for (const auto* id : { ParameterIds::instatMaxRedLow, ParameterIds::instatMaxRedMid, ParameterIds::instatMaxRedHigh })
        EXPECT_EQ (band (id), dragged) << id;
    EXPECT_EQ (band (ParameterIds::statMaxRedLow), 0.0f);

    const auto index = [&] (const char* id) { return state.getParameter (id)->getParameterIndex(); };
    juce::StringArray expected;
    // The collapsed host events must read as one begin, change, end gesture for the master, then
    // one for each band in low, mid, high order, named by parameter index.
    for (const auto* id : { ParameterIds::instatMaxRed, ParameterIds::instatMaxRedLow, ParameterIds::instatMaxRedMid,
                            ParameterIds::instatMaxRedHigh })
        for (const auto* what : { "begin", "change", "end" })
            expected.add (juce::String (what) + " " + juce::String (index (id)));
    EXPECT_EQ (host.collapsed(), expected);

    // Automation or a restore moves the master only; a band never moves its master.
    setParameter (*processor, ParameterIds::instatMaxRed, 30.0f);
    EXPECT_EQ (band (ParameterIds::instatMaxRedLow), dragged);
    setParameter (*processor, ParameterIds::instatMaxRedHigh, 70.0f);
    EXPECT_EQ (band (ParameterIds::instatMaxRed), 30.0f);

    // Ending a gesture on a master sensitivity knob links its bands too, and leaves the range alone.
    const auto range = panel.controls.getCurveRange();
    setParameter (*processor, ParameterIds::statSensitivity, 75.0f);
    // Here the gesture end is called directly, after the value was set through the processor,
    // rather than through a mouse drag.
    panel.controls.statSensitivityKnob.onDragEnd();
    EXPECT_EQ (band (ParameterIds::statSensitivityMid), 75.0f);
    // The sensitivity change leaves the curve range where the earlier settings put it.
    EXPECT_EQ (panel.controls.getCurveRange(), range);
}
