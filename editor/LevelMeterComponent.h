#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A vertical level bar on an 85 dB scale (-70 dB empty, +15 dB full, relative to a level of 1), fed by a level
    source that it polls every 100 ms and smooths with one pole. */
class LevelMeterComponent : public juce::Component,
                            private juce::Timer
{
public:
    LevelMeterComponent();
    ~LevelMeterComponent() override;

    void paint (juce::Graphics&) override;

    /** One poll of the source: smooths the reading and repaints. The timer calls it every refreshMs. */
    void update();

    /** Bar height as a fraction 0..1 of the scale. */
    float getFraction() const noexcept { return fraction; }
    float getSmoothedLevel() const noexcept { return smoothedLevel; }

    /** Scale position of a (smoothed, linear) level: 0 at -70 dB and below, 1 at +15 dB and above. */
    static float fractionForLevel (float level) noexcept;

    /** The bar of a meter of width × height at this fraction: it grows upward from 2 × inset above the bottom. */
    static juce::Rectangle<int> barBounds (float fraction, int width, int height, int inset) noexcept;

    /** Assigned by the owner after construction; while empty, polls change nothing. */
    std::function<float()> levelSource;

    static constexpr int refreshMs = 100;
    static constexpr float smoothing = 0.2f;
    static constexpr float floorDb = -70.0f;
    static constexpr float rangeDb = 85.0f;
    static constexpr juce::uint32 barColour = 0xff00ffff;
    static constexpr juce::uint32 outlineColour = 0x66ffffff;

private:
    void timerCallback() override { update(); }

    int barInset = 2;
    float fraction = 0.0f;
    float smoothedLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterComponent)
};
