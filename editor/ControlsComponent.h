#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>

#include "lookandfeel/MorvaneKnob.h"

class LunaroAudioProcessor;

/**
    The knob strip along the bottom of the plug-in window: sensitivity and maximum reduction for
    impulsive noise ("Noise Reduction") and, in expert mode, for steady noise ("Stabilization"),
    once as broadband masters and once per band in spectral-focus mode.

    It polls spectral_mode and expert_mode every 100 ms (and once when it is built) and rearranges
    itself into one of four arrangements: broadband, broadband expert, spectral, spectral expert.
    Ending a gesture on a master knob copies its value into the three band parameters. Whenever a
    maximum reduction in use changes (the masters in broadband mode, the bands in spectral mode),
    and whenever the mode changes, the gain view's lower range is handed to onCurveRange.
*/
class ControlsComponent : public juce::Component, public juce::Timer
{
public:
    /** Receives the gain view's new lower range (log-gain units, as the engine's gain frames). */
    using CurveRangeCallback = std::function<void (float)>;

    ControlsComponent (LunaroAudioProcessor& processor, CurveRangeCallback onCurveRange);
    ~ControlsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** The gain view's lower range for these maximum reductions (dB): the deepest one allowed, but
        at least one neper, plus one neper to spare, below the view's top of -13. */
    static float curveRangeFor (std::initializer_list<double> maxReductionsDb);

    /** The value last handed to onCurveRange. */
    float getCurveRange() const noexcept { return curveRange; }

    bool isLayoutSpectral() const noexcept { return layoutSpectral; }
    bool isLayoutExpert() const noexcept { return layoutExpert; }

    static constexpr int timerIntervalMs = 100;
    static constexpr int broadbandKnobWidth = 100, broadbandKnobHeight = 65;
    static constexpr int spectralKnobWidth = 74, spectralKnobHeight = 50;
    static constexpr int expertKnobWidth = 49, expertKnobHeight = 40;
    static constexpr juce::uint32 lineColour = 0x66ffffff;
    static constexpr juce::uint32 bandLabelColour = 0xe600ffff;

private:
    LunaroAudioProcessor& processor;

public:
    MorvaneKnob instatSensitivityKnob, statMaxRedKnob, statSensitivityKnob, instatMaxRedKnob;
    MorvaneKnob instatSensitivityLowKnob, statMaxRedLowKnob, statSensitivityLowKnob, instatMaxRedLowKnob;
    MorvaneKnob instatSensitivityMidKnob, statMaxRedMidKnob, statSensitivityMidKnob, instatMaxRedMidKnob;
    MorvaneKnob instatSensitivityHighKnob, statMaxRedHighKnob, statSensitivityHighKnob, instatMaxRedHighKnob;

private:
    CurveRangeCallback onCurveRange;

public:
    juce::Label stabilizationLabel, noiseReductionLabel;
    juce::Label statReductionLabel, statSensitivityLabel, instatReductionLabel, instatSensitivityLabel;
    juce::Label lowLabel, midLabel, highLabel;

private:
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::unique_ptr<Attachment> statSensitivityAttachment, instatSensitivityAttachment, statMaxRedAttachment, instatMaxRedAttachment;
    std::unique_ptr<Attachment> statSensitivityLowAttachment, instatSensitivityLowAttachment, statMaxRedLowAttachment, instatMaxRedLowAttachment;
    std::unique_ptr<Attachment> statSensitivityMidAttachment, instatSensitivityMidAttachment, statMaxRedMidAttachment, instatMaxRedMidAttachment;
    std::unique_ptr<Attachment> statSensitivityHighAttachment, instatSensitivityHighAttachment, statMaxRedHighAttachment,
        instatMaxRedHighAttachment;

    bool layoutSpectral = false;
    bool layoutExpert = false;
    float curveRange = 0.0f;

    void showArrangement();
    void showImpulsiveBandKnobsLarge (bool large);
    void placeHeadings (int width, int height);
    void layOutBroadband (int width, int height);
    void layOutSpectral (int width, int height);
    void layOutSpectralExpert (int width, int height);

    /** Copies a master parameter into its three bands, each write one host gesture. */
    void linkBands (const juce::String& masterId);
    void updateCurveRange();

    std::array<MorvaneKnob*, 4> masterKnobs();
    std::array<MorvaneKnob*, 6> impulsiveBandKnobs();
    std::array<MorvaneKnob*, 6> steadyBandKnobs();
    std::array<juce::Label*, 4> rowLabels();
    std::array<juce::Label*, 3> bandLabels();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlsComponent)
};
