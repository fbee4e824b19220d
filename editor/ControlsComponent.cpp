/*
 * Builds the knob panel, binds every knob to the parameter named by its component ID, and
 * rearranges it among four arrangements. The timer reads the spectral and expert mode parameters.
 * When either one changes, showArrangement picks the visible controls, resized hands placement to
 * one of three layout functions, and updateCurveRange recomputes the gain view's lower range for
 * the callback. Ending a drag on a master knob copies its value into the matching _low, _mid and
 * _high parameters. The flags layoutSpectral and layoutExpert are the state that visibility,
 * layout, painting and the curve range all read.
 */
#include "editor/ControlsComponent.h"

#include "engine/ParameterIds.h"
#include "plugin/LunaroAudioProcessor.h"

#include <algorithm>
#include <tuple>

namespace
{
constexpr const char* maxReductionCaption = "Max Reduction";
constexpr const char* sensitivityCaption = "Sensitivity";
constexpr const char* decibelSuffix = "dB";
constexpr const char* percentSuffix = "%";
constexpr float masterCaptionHeight = 14.0f;
constexpr float headingHeight = 16.0f;
constexpr float rowLabelHeight = 12.0f;
constexpr juce::uint32 white = 0xffffffff;

// The gain view's top is -13 (no attenuation); its lower range leaves one neper below the deepest
// attenuation allowed, and never shows less than one neper.
constexpr double viewTop = -13.0;
constexpr double minimumRangeNepers = 1.0;
constexpr double nepersPerDecibel = 0.11512925464970229; // ln(10) / 20

bool isOn (juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    // Bool parameters read 0 or 1; anything up to one half counts as off.
    return parameters.getRawParameterValue (id)->load() > 0.5f;
}

/** Puts a component of fixed size in the middle of a cell; a cell smaller than it gives it a
    negative margin rather than a smaller size. */
void centreIn (juce::Component& component, int x, int y, int cellWidth, int cellHeight, int width, int height)
{
    // The cast truncates toward zero, so an odd difference rounds differently by sign: a 100-wide
    // knob in a 79-wide cell at x = 0 lands at (int) -10.5 = -10, but at x = 100 at (int) 89.5 =
    // 89.
    component.setBounds ((int) (x + (cellWidth - width) * 0.5), (int) (y + (cellHeight - height) * 0.5), width, height);
}

void setUpLabel (juce::Label& label, const juce::String& text, juce::uint32 colour, juce::Font font, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    label.setFont (font);
    label.setJustificationType (justification);
}

// Takes any range of component pointers, such as the arrays returned by the group accessors below.
template <typename Components>
void showAll (const Components& components, bool shouldBeVisible)
{
    for (auto* component : components)
        component->setVisible (shouldBeVisible);
}

// A braced list cannot deduce the template's Components, so calls written as { &a, &b } need this
// overload.
void showAll (std::initializer_list<juce::Component*> components, bool shouldBeVisible)
{
    showAll<std::initializer_list<juce::Component*>> (components, shouldBeVisible);
}

// With false the label sits above the knob rather than to its left, and follows the knob whenever
// it is moved.
void captionAbove (MorvaneKnob& knob)
{
    knob.nameLabel.attachToComponent (&knob, false);
}
} // namespace

ControlsComponent::ControlsComponent (LunaroAudioProcessor& processorToUse, CurveRangeCallback curveRangeCallback)
    : processor (processorToUse),
      onCurveRange (std::move (curveRangeCallback))
{
    using namespace ParameterIds;

    for (auto* component : std::initializer_list<juce::Component*> {
             &instatSensitivityKnob, &statMaxRedKnob, &statSensitivityKnob, &instatMaxRedKnob, &lowLabel, &midLabel, &highLabel,
             &instatSensitivityLowKnob, &statSensitivityLowKnob, &instatSensitivityMidKnob, &statSensitivityMidKnob,
             &instatSensitivityHighKnob, &statSensitivityHighKnob, &statMaxRedLowKnob, &instatMaxRedLowKnob, &statMaxRedMidKnob,
             &instatMaxRedMidKnob, &statMaxRedHighKnob, &instatMaxRedHighKnob, &stabilizationLabel, &noiseReductionLabel,
             &statSensitivityLabel, &statReductionLabel, &instatSensitivityLabel, &instatReductionLabel })
        addAndMakeVisible (component);

    // The component ID doubles as the parameter ID: the attachments, linkBands and the unit suffix
    // below all read it back. So it must be set before attach runs.
    const std::pair<MorvaneKnob*, const char*> knobIds[] = {
        { &instatSensitivityKnob, instatSensitivity },         { &statMaxRedKnob, statMaxRed },
        { &statSensitivityKnob, statSensitivity },             { &instatMaxRedKnob, instatMaxRed },
        { &instatSensitivityLowKnob, instatSensitivityLow },   { &statMaxRedLowKnob, statMaxRedLow },
        { &statSensitivityLowKnob, statSensitivityLow },       { &instatMaxRedLowKnob, instatMaxRedLow },
        { &instatSensitivityMidKnob, instatSensitivityMid },   { &statMaxRedMidKnob, statMaxRedMid },
        { &statSensitivityMidKnob, statSensitivityMid },       { &instatMaxRedMidKnob, instatMaxRedMid },
        { &instatSensitivityHighKnob, instatSensitivityHigh }, { &statMaxRedHighKnob, statMaxRedHigh },
        { &statSensitivityHighKnob, statSensitivityHigh },     { &instatMaxRedHighKnob, instatMaxRedHigh },
    };
    for (const auto& [knob, id] : knobIds)
    {
        knob->setComponentID (id);
        // The unit comes from the ID text alone, so a maximum-reduction ID without "max_red" in it
        // would show "%".
        const auto isMaxReduction = juce::String (id).contains ("max_red");
        knob->setTextValueSuffix (isMaxReduction ? decibelSuffix : percentSuffix);
    }

    // The band labels share colour and bold font, and get their text just below.
    for (auto* label : bandLabels())
        setUpLabel (*label, {}, bandLabelColour, juce::Font (headingHeight, juce::Font::bold), juce::Justification::centred);
    lowLabel.setText ("Low", juce::dontSendNotification);
    midLabel.setText ("Mid", juce::dontSendNotification);
    highLabel.setText ("High", juce::dontSendNotification);

    for (auto* knob : { &instatMaxRedKnob, &statMaxRedKnob })
        knob->nameLabel.setText (maxReductionCaption, juce::dontSendNotification);
    for (auto* knob : { &instatSensitivityKnob, &statSensitivityKnob })
        knob->nameLabel.setText (sensitivityCaption, juce::dontSendNotification);

    // Steady band knobs stay compact in every arrangement. Only the impulsive band knobs switch
    // style, in showImpulsiveBandKnobsLarge.
    for (auto* knob : steadyBandKnobs())
        knob->setLookAndFeel (&knob->compactLookAndFeel);

    // The four masters get the large style, one decimal place and a caption above.
    for (auto* knob : { &instatMaxRedKnob, &instatSensitivityKnob, &statMaxRedKnob, &statSensitivityKnob })
    {
        knob->nameLabel.setFont (juce::Font (masterCaptionHeight, juce::Font::plain));
        knob->setNumDecimalPlacesToDisplay (1);
        knob->setLookAndFeel (&knob->knobLookAndFeel);
        captionAbove (*knob);
    }

    auto& state = processor.parameters;
    // Each attachment looks its parameter up by the component ID set earlier, and keeps knob and
    // parameter in step both ways.
    const auto attach = [&state] (MorvaneKnob& knob) { return std::make_unique<Attachment> (state, knob.getComponentID(), knob); };

    instatSensitivityAttachment = attach (instatSensitivityKnob);
    statMaxRedAttachment = attach (statMaxRedKnob);
    statSensitivityAttachment = attach (statSensitivityKnob);
    instatMaxRedAttachment = attach (instatMaxRedKnob);
    instatSensitivityLowAttachment = attach (instatSensitivityLowKnob);
    statMaxRedLowAttachment = attach (statMaxRedLowKnob);
    statSensitivityLowAttachment = attach (statSensitivityLowKnob);
    instatMaxRedLowAttachment = attach (instatMaxRedLowKnob);
    instatSensitivityMidAttachment = attach (instatSensitivityMidKnob);
    statMaxRedMidAttachment = attach (statMaxRedMidKnob);
    statSensitivityMidAttachment = attach (statSensitivityMidKnob);
    instatMaxRedMidAttachment = attach (instatMaxRedMidKnob);
    instatSensitivityHighAttachment = attach (instatSensitivityHighKnob);
    statMaxRedHighAttachment = attach (statMaxRedHighKnob);
    statSensitivityHighAttachment = attach (statSensitivityHighKnob);
    instatMaxRedHighAttachment = attach (instatMaxRedHighKnob);

    // Installed after the attachments, so building them sends nothing anywhere; the range is
    // computed once below.
    for (auto* knob : masterKnobs())
    {
        const auto id = knob->getComponentID();
        // The ID is captured by value. The bands follow the master only once the drag ends, not
        // while it moves.
        knob->onDragEnd = [this, id] { linkBands (id); };
    }
    // Only maximum reductions feed the curve range, so the sensitivity knobs get no onValueChange.
    for (auto* knob : { &statMaxRedKnob, &instatMaxRedKnob, &statMaxRedLowKnob, &instatMaxRedLowKnob, &statMaxRedMidKnob,
                        &instatMaxRedMidKnob, &statMaxRedHighKnob, &instatMaxRedHighKnob })
        knob->onValueChange = [this] { updateCurveRange(); };

    const auto headingFont = juce::Font (headingHeight, juce::Font::bold);
    setUpLabel (stabilizationLabel, "Stabilization", white, headingFont, juce::Justification::centred);
    setUpLabel (noiseReductionLabel, "Noise Reduction", white, headingFont, juce::Justification::centred);
    const auto rowFont = juce::Font (rowLabelHeight, juce::Font::plain);
    setUpLabel (statReductionLabel, "Reduction:", white, rowFont, juce::Justification::left);
    setUpLabel (instatReductionLabel, "Reduction:", white, rowFont, juce::Justification::left);
    setUpLabel (statSensitivityLabel, "Sensitivity:", white, rowFont, juce::Justification::left);
    setUpLabel (instatSensitivityLabel, "Sensitivity:", white, rowFont, juce::Justification::left);

    // The broadband arrangement first; the mode check below moves to the one in force before the
    // panel is ever painted.
    showImpulsiveBandKnobsLarge (true);
    // Both flags start false, so this shows the broadband, non-expert arrangement.
    showArrangement();

    startTimer (timerIntervalMs);
    // Needed on its own: if both modes are still off, the timerCallback below returns early
    // without computing the range.
    updateCurveRange();
    // Runs one poll at once, so a panel built in spectral or expert mode is rearranged without
    // waiting 100 ms.
    timerCallback();
}

// The remaining attachments go with the members. They are declared after the knobs, so they are
// destroyed before them.
ControlsComponent::~ControlsComponent()
{
    statSensitivityAttachment.reset();
    instatSensitivityAttachment.reset();
    statMaxRedAttachment.reset();
    instatMaxRedAttachment.reset();
}

float ControlsComponent::curveRangeFor (std::initializer_list<double> maxReductionsDb)
{
    // Starts at one neper, so zero or negative reductions, or an empty list, give 1 - 13 + 1 =
    // -11. For 20 and 40 dB: 40 × 0.1151 = 4.605 nepers, and the range is 4.605 - 13 + 1 = -7.395.
    auto deepest = minimumRangeNepers;
    for (const auto decibels : maxReductionsDb)
        deepest = std::max (deepest, decibels * nepersPerDecibel);
    return (float) (deepest + viewTop + minimumRangeNepers);
}

void ControlsComponent::updateCurveRange()
{
    // Only the knobs that drive the engine in the current mode decide how deep the curve may go.
    curveRange = layoutSpectral ? curveRangeFor ({ instatMaxRedLowKnob.getValue(), statMaxRedLowKnob.getValue(),
                                                   instatMaxRedMidKnob.getValue(), statMaxRedMidKnob.getValue(),
                                                   instatMaxRedHighKnob.getValue(), statMaxRedHighKnob.getValue() })
                                : curveRangeFor ({ instatMaxRedKnob.getValue(), statMaxRedKnob.getValue() });
    // The range is stored even without a callback, so getCurveRange still reports it.
    if (onCurveRange != nullptr)
        onCurveRange (curveRange);
}

// The band IDs are the master ID plus a suffix: an ID "x" gives "x_low", "x_mid" and "x_high". The
// jasserts only stop debug builds; in release a missing parameter is skipped by the null check.
void ControlsComponent::linkBands (const juce::String& masterId)
{
    auto& state = processor.parameters;
    auto* master = state.getParameter (masterId);
    jassert (master != nullptr);

    for (const auto* suffix : { "_low", "_mid", "_high" })
    {
        auto* band = state.getParameter (masterId + suffix);
        jassert (band != nullptr);
        // Master and bands share their range, so the normalised value carries over exactly.
        const auto value = master->getValue();
        // A band that already equals the master gets no write, so it sends no empty gesture to the
        // host.
        if (band == nullptr || band->getValue() == value)
            continue;

        // Hosts record automation only inside a gesture.
        band->beginChangeGesture();
        band->setValueNotifyingHost (value);
        band->endChangeGesture();
    }
}

// Runs every 100 ms. It does nothing unless a mode parameter differs from the arrangement on
// screen.
void ControlsComponent::timerCallback()
{
    auto& state = processor.parameters;
    const auto spectral = isOn (state, ParameterIds::spectralMode);
    if (spectral == layoutSpectral && isOn (state, ParameterIds::expertMode) == layoutExpert)
        return;

    layoutSpectral = spectral;
    layoutExpert = isOn (state, ParameterIds::expertMode);
    // Visibility comes first, then placement. repaint redraws the divider lines for the new
    // arrangement.
    showArrangement();
    resized();
    repaint();
    // The mode decides which maximum reductions count, so the range must follow every switch.
    updateCurveRange();
}

// Broadband shows only the impulsive masters. Broadband expert adds the steady masters and both
// headings. Spectral shows the six impulsive band knobs, large, under the Low/Mid/High labels.
// Spectral expert shows all twelve band knobs, compact, with row labels and headings.
void ControlsComponent::showArrangement()
{
    const auto spectral = layoutSpectral, expert = layoutExpert;
    showAll ({ &stabilizationLabel, &noiseReductionLabel }, expert);
    showAll ({ &instatMaxRedKnob, &instatSensitivityKnob }, ! spectral);
    showAll ({ &statMaxRedKnob, &statSensitivityKnob }, ! spectral && expert);
    showAll (impulsiveBandKnobs(), spectral);
    showAll (steadyBandKnobs(), spectral && expert);
    showAll (rowLabels(), spectral && expert);
    showAll (bandLabels(), spectral && ! expert);

    // Hidden in the broadband arrangements, the band knobs keep the style they had.
    if (spectral)
        showImpulsiveBandKnobsLarge (! expert);
}

// Large restores the caption by ID and attaches it above the knob again. Compact swaps the style
// and empties the caption.
void ControlsComponent::showImpulsiveBandKnobsLarge (bool large)
{
    for (auto* knob : impulsiveBandKnobs())
    {
        if (large)
        {
            const auto isMaxReduction = knob->getComponentID().contains ("max_red");
            knob->nameLabel.setText (isMaxReduction ? maxReductionCaption : sensitivityCaption, juce::dontSendNotification);
            knob->setLookAndFeel (&knob->knobLookAndFeel);
            captionAbove (*knob);
        }
        else
        {
            // The caption stays attached but empty, so the compact grid has room for its rows.
            knob->setLookAndFeel (&knob->compactLookAndFeel);
            knob->nameLabel.setText ({}, juce::dontSendNotification);
        }
    }
}

// One layout per arrangement. Both broadband arrangements share layOutBroadband, which branches on
// layoutExpert.
void ControlsComponent::resized()
{
    if (! layoutSpectral)
        layOutBroadband (getWidth(), getHeight());
    else if (! layoutExpert)
        layOutSpectral (getWidth(), getHeight());
    else
        layOutSpectralExpert (getWidth(), getHeight());
}

void ControlsComponent::placeHeadings (int w, int height)
{
    // The ceiling of half, so at odd widths the two headings overlap by a pixel instead of leaving
    // a gap. For w = 501, the left heading covers 0–251 and the right covers 250–501. The max
    // guards a negative width.
    const auto half = std::max (0, w - w / 2);
    stabilizationLabel.setBounds (0, 0, half, height);
    noiseReductionLabel.setBounds (w / 2, 0, half, height);
}

void ControlsComponent::layOutBroadband (int w, int h)
{
    const auto half = std::max (0, w - w / 2);
    // The headings are placed even while hidden in the non-expert arrangement.
    placeHeadings (w, 26);

    // Capped at h, so cellHeight cannot go negative.
    const auto top = std::min (h, layoutExpert ? 32 : 20);
    const auto cellHeight = h - top;
    const auto kw = broadbandKnobWidth, kh = broadbandKnobHeight;

    // Each pair: a 20-pixel margin on the left, 20 on the right, two overlapping cells between.
    const auto placePair = [&] (MorvaneKnob& first, MorvaneKnob& second, int x, int width, int height)
    {
        const auto margin = std::min (width, 20);
        // For width 400: pairWidth 360, step 180, cellWidth 180. A 100-wide knob then lands 40 px
        // into each cell, at x + 60 and x + 240.
        const auto pairWidth = std::max (0, width - margin - 20);
        const auto step = pairWidth / 2;
        const auto cellWidth = pairWidth - step;
        centreIn (first, x + margin, top, cellWidth, height, kw, kh);
        centreIn (second, x + margin + step, top, cellWidth, height, kw, kh);
    };

    // The steady pair always takes the left half, even while hidden.
    placePair (statMaxRedKnob, statSensitivityKnob, 0, half, cellHeight);
    if (layoutExpert)
        placePair (instatMaxRedKnob, instatSensitivityKnob, w / 2, half, cellHeight);
    else
        placePair (instatMaxRedKnob, instatSensitivityKnob, 100, std::max (0, w - 200), std::max (0, cellHeight));
}

void ControlsComponent::layOutSpectral (int w, int h)
{
    placeHeadings (w, 23);

    const auto top = std::min (h, 5);
    const auto cellHeight = h - top;
    const auto labelHeight = std::min (cellHeight, 25);
    // The w - 3 × column pixels left at the right edge stay empty. Paint draws its dividers at
    // these same column edges.
    const auto column = w / 3;
    const auto rightWidth = column / 2;
    // Maximum reduction takes the larger half of each column. For w = 760: column 253, left 127,
    // right 126. A 74-wide knob then sits 26 px into each part.
    const auto leftWidth = column - rightWidth;

    const std::array<std::tuple<juce::Label*, MorvaneKnob*, MorvaneKnob*>, 3> bands { {
        { &lowLabel, &instatMaxRedLowKnob, &instatSensitivityLowKnob },
        { &midLabel, &instatMaxRedMidKnob, &instatSensitivityMidKnob },
        { &highLabel, &instatMaxRedHighKnob, &instatSensitivityHighKnob },
    } };
    for (size_t i = 0; i < bands.size(); ++i)
    {
        const auto& [label, maxReduction, sensitivity] = bands[i];
        const auto x = (int) i * column;
        // The band label takes a strip of up to 25 px at the top of its column, and the two knobs
        // share the height below it.
        label->setBounds (x, top, column, labelHeight);
        const auto knobTop = top + labelHeight;
        const auto knobCellHeight = cellHeight - labelHeight;
        centreIn (*maxReduction, x, knobTop, leftWidth, knobCellHeight, spectralKnobWidth, spectralKnobHeight);
        centreIn (*sensitivity, x + column - rightWidth, knobTop, rightWidth, knobCellHeight, spectralKnobWidth, spectralKnobHeight);
    }
}

void ControlsComponent::layOutSpectralExpert (int w, int h)
{
    const auto half = std::max (0, w - w / 2);
    placeHeadings (w, 23);

    const auto top = std::min (h, 30);
    const auto cellHeight = h - top;
    const auto upperHalf = cellHeight / 2;
    const auto lowerHalf = cellHeight - upperHalf;
    // Each half holds a row-label column, then a three-column grid with a 5-pixel right margin.
    // Steady knobs go in the left half and impulsive knobs in the right half.
    constexpr int rowLabelWidth = 68;

    // The labels stay at the half's left edge, in the label column. Their heights are capped at
    // zero for very short panels.
    statReductionLabel.setBounds (2, top, rowLabelWidth, std::max (0, lowerHalf - 25));
    statSensitivityLabel.setBounds (2, top + upperHalf, rowLabelWidth, std::max (0, lowerHalf - 15));
    instatReductionLabel.setBounds (w / 2 + 2, top, rowLabelWidth, std::max (0, lowerHalf - 25));
    instatSensitivityLabel.setBounds (w / 2 + 2, top + upperHalf, rowLabelWidth, std::max (0, lowerHalf - 15));

    const auto labelColumn = std::min (half, 70);
    const auto grid = std::max (0, half - labelColumn - 5);
    const auto third = (int) (grid / 3.0);
    const auto twoThirds = (int) (2 * grid / 3.0);
    // Offsets and widths use truncated thirds, and neighbouring cells may overlap by a pixel. For
    // half = 380: grid 305, giving columns {0, 102}, {101, 103} and {203, 102}.
    const std::array<std::pair<int, int>, 3> columns { {
        { 0, grid - twoThirds },
        { third, std::max (0, grid - 2 * third) },
        { twoThirds, grid - twoThirds },
    } };

    // Rows split at half the panel height, not half the cell height. For h = 200: maximum
    // reduction spans 30–100, and sensitivity spans 110–200, starting 20 px above that split.
    const auto maxReductionHeight = std::max (0, cellHeight - h / 2);
    const auto sensitivityTop = top + h / 2 - 20;
    const auto sensitivityHeight = std::max (0, cellHeight + 20 - h / 2);

    const auto placeHalf = [&] (int x0, std::array<MorvaneKnob*, 3> maxReductions, std::array<MorvaneKnob*, 3> sensitivities)
    {
        for (size_t i = 0; i < columns.size(); ++i)
        {
            const auto [offset, width] = columns[i];
            centreIn (*maxReductions[i], x0 + offset, top, width, maxReductionHeight, expertKnobWidth, expertKnobHeight);
            centreIn (*sensitivities[i], x0 + offset, sensitivityTop, width, sensitivityHeight, expertKnobWidth, expertKnobHeight);
        }
    };
    placeHalf (labelColumn, { &statMaxRedLowKnob, &statMaxRedMidKnob, &statMaxRedHighKnob },
               { &statSensitivityLowKnob, &statSensitivityMidKnob, &statSensitivityHighKnob });
    placeHalf (w / 2 + labelColumn, { &instatMaxRedLowKnob, &instatMaxRedMidKnob, &instatMaxRedHighKnob },
               { &instatSensitivityLowKnob, &instatSensitivityMidKnob, &instatSensitivityHighKnob });
}

// Draws the outline, one centre divider in both expert arrangements, two column dividers in plain
// spectral mode, and none in plain broadband mode.
void ControlsComponent::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    g.setColour (juce::Colour (lineColour));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    if (layoutExpert)
    {
        g.drawLine ((float) (getWidth() / 2), 1.0f, (float) (getWidth() / 2), h - 1.0f);
    }
    else if (layoutSpectral)
    {
        const auto column = getWidth() / 3;
        g.drawLine ((float) column, 1.0f, (float) column, h - 1.0f);
        g.drawLine ((float) (2 * column), 1.0f, (float) (2 * column), h - 1.0f);
    }
}

// Each accessor returns a fresh array of member pointers, one per group that showArrangement shows
// or hides together. The master order here only affects the order onDragEnd is installed.
std::array<MorvaneKnob*, 4> ControlsComponent::masterKnobs()
{
    return { &instatSensitivityKnob, &statMaxRedKnob, &statSensitivityKnob, &instatMaxRedKnob };
}

std::array<MorvaneKnob*, 6> ControlsComponent::impulsiveBandKnobs()
{
    return { &instatMaxRedLowKnob, &instatSensitivityLowKnob, &instatMaxRedMidKnob,
             &instatSensitivityMidKnob, &instatMaxRedHighKnob, &instatSensitivityHighKnob };
}

std::array<MorvaneKnob*, 6> ControlsComponent::steadyBandKnobs()
{
    return { &statMaxRedLowKnob, &statSensitivityLowKnob, &statMaxRedMidKnob,
             &statSensitivityMidKnob, &statMaxRedHighKnob, &statSensitivityHighKnob };
}

std::array<juce::Label*, 4> ControlsComponent::rowLabels()
{
    return { &statReductionLabel, &statSensitivityLabel, &instatReductionLabel, &instatSensitivityLabel };
}

std::array<juce::Label*, 3> ControlsComponent::bandLabels()
{
    return { &lowLabel, &midLabel, &highLabel };
}
