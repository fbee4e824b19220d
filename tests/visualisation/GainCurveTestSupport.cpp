/*
 * Builds the gain view wired to a processor's parameters, solo flags and three engines at 456 ×
 * 146, and synthesises left-button mouse events so tests can press, drag and release on it without
 * a real mouse. The solo readers let a test check that the processor's flags and each engine's
 * match after a click.
 */
#include "visualisation/GainCurveTestSupport.h"

namespace gain_curve_test
{
std::unique_ptr<GainVisualizerComponent> makeView (LunaroAudioProcessor& processor)
{
    auto view = std::make_unique<GainVisualizerComponent> (
        processor.parameters,
        GainVisualizerComponent::SoloFlags { processor.soloLow, processor.soloMid, processor.soloHigh },
        std::array<SpectralGateEngine*, 3> { &processor.getEngine (0), &processor.getEngine (1), &processor.getEngine (2) });
    // The base size at which the geometry tests place grid lines, labels and crossovers.
    view->setSize (456, 146);
    return view;
}

// Press and current time are both now, and the click count is 1; the mouse counts as moved only
// when position differs from down.
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<int> down, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(),
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, down.toFloat(), now, 1, position != down);
}

void click (juce::Component& component, juce::Point<int> at)
{
    // A click is a press and a release at one point with no drag in between, so the view sees no
    // movement.
    component.mouseDown (mouseEvent (component, at, at));
    component.mouseUp (mouseEvent (component, at, at));
}

void drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to)
{
    component.mouseDown (mouseEvent (component, from, from));
    // The drag and release both keep the press point, so the view can measure how far the
    // crossover moved from where the button went down.
    component.mouseDrag (mouseEvent (component, from, to));
    component.mouseUp (mouseEvent (component, from, to));
}

SoloState processorSolo (LunaroAudioProcessor& processor)
{
    // Each flag is read with load(), giving one snapshot to compare with SoloState's operator==.
    return { processor.soloLow.load(), processor.soloMid.load(), processor.soloHigh.load() };
}

SoloState engineSolo (LunaroAudioProcessor& processor, int engine)
{
    auto& e = processor.getEngine (engine);
    return { e.soloLow.load(), e.soloMid.load(), e.soloHigh.load() };
}
} // namespace gain_curve_test
