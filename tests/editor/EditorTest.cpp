/*
 * Tests the plug-in editor itself. They cover creation through the processor with the shared
 * look-and-feel and a fixed 550 × 460 size, the stacking order, texts and fixed layout of its
 * children, and the sample sinks it installs and removes. They also check that closing clears
 * every band solo, deletes open dialogs and, when the processor goes first, deletes the editor as
 * well. Other tests cover how buttons write their parameters, how control IDs map to host
 * parameter indices, the about corner's hit area, the painted background and logo, and the logo
 * cache. Most tests build the editor directly and reach its private children through
 * EditorTestAccess. Each test sets up a ScopedEditorHome first.
 */
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "editor/UserSettings.h"
#include "engine/ParameterIds.h"
#include "lookandfeel/Rendering.h"
#include "lookandfeel/MorvaneLookandFeel.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

#include <memory>

using testing_support::ScopedEditorHome;

namespace
{
// Opens a scope on the sink and reports whether it came out active. The tests read an active scope
// as the editor having installed that sink.
bool sinkIsSet (SampleSink& sink)
{
    const SampleSink::Scope scope (sink, true);
    return scope.isActive();
}

// The unique_ptr owns the editor. Callers must call editorBeingDeleted before resetting it, as the
// first test does. The dynamic_cast gives null if the processor made a different type of editor.
std::unique_ptr<LunaroAudioProcessorEditor> openEditor (LunaroAudioProcessor& processor)
{
    auto* editor = dynamic_cast<LunaroAudioProcessorEditor*> (processor.createEditorIfNeeded());
    return std::unique_ptr<LunaroAudioProcessorEditor> (editor);
}
} // namespace

TEST (Editor, CreateEditorMakesTheWindowWithTheSharedLookAndFeel)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    auto editor = openEditor (*processor);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (processor->getActiveEditor(), editor.get());
    // While the editor exists, the default look-and-feel is a MorvaneLookandFeel.
    EXPECT_NE (dynamic_cast<MorvaneLookandFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (editor->getWidth(), 550);
    EXPECT_EQ (editor->getHeight(), 460);
    EXPECT_FALSE (editor->isResizable());
    processor->editorBeingDeleted (editor.get());
    editor.reset();

}

TEST (Editor, BuildsItsChildrenInStackingOrderWithTheirTexts)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    LunaroAudioProcessorEditor editor (*processor);
    EditorTestAccess a (editor);

    // Later children are drawn on top. The overlay comes second to last, so only the scale button
    // sits above the veil.
    const std::vector<juce::Component*> expected { &a.makeUpGain(), &a.controls(), &a.settingsButton(), &a.spectralModeButton(),
                                                   &a.onlyNoiseButton(), &a.bypassButton(), &a.settingsLabel(),
                                                   &a.bypassLabel(), &a.onlyNoiseLabel(), &a.spectralModeLabel(),
                                                   &a.signalView(), &a.title(), &a.slideWrapper(), &a.overlay(), &a.scaleButton() };
    EXPECT_EQ (testing_support::childrenOf (editor), expected);
    // Every child is visible except the overlay, which stays hidden until an about window opens.
    for (auto* child : expected)
        EXPECT_EQ (child->isVisible(), child != &a.overlay());

    EXPECT_EQ (a.title().getText(), "Quelora");
    EXPECT_EQ (a.bypassLabel().getText(), "Bypass");
    EXPECT_EQ (a.onlyNoiseLabel().getText(), "Difference");
    EXPECT_EQ (a.settingsLabel().getText(), "Settings");
    EXPECT_EQ (a.spectralModeLabel().getText(), "Spectral Focus");
    for (auto* label : { &a.bypassLabel(), &a.onlyNoiseLabel(), &a.settingsLabel(), &a.spectralModeLabel() })
    {
        EXPECT_EQ (label->getFont().getHeight(), 12.0f);
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    }
    EXPECT_EQ (a.settingsButton().getName(), "settings");
    EXPECT_NE (a.settingsButton().getNormalImage(), nullptr);
    EXPECT_NE (a.settingsButton().getOverImage(), nullptr);
    EXPECT_NE (a.settingsButton().getDownImage(), nullptr);
    for (auto* button : { &a.bypassButton(), &a.onlyNoiseButton(), &a.spectralModeButton() })
    {
        EXPECT_NE (button->lookAndFeel.offDrawable, nullptr);
        EXPECT_NE (button->lookAndFeel.onDrawable, nullptr);
    }
    // The OpenGL context renders the whole editor.
    EXPECT_EQ (a.openGLContext().getTargetComponent(), &editor);

    // The gain curve is the wrapper's page and reads engine 0's gain frames.
    EXPECT_EQ (a.gainVisualizer().getParentComponent(), &a.slideWrapper());
    EXPECT_EQ (a.slideWrapper().getNumPages(), 1);
    EXPECT_FALSE (a.gainVisualizer().getGainCurve().empty());
    EXPECT_FALSE (a.scaleButton().getToggleState());
}

TEST (Editor, PlacesEveryChildOnTheBaseSize)
{
    struct Row
    {
        const char* name;
        // A pointer to the Layout rectangle that each row checks.
        juce::Rectangle<int> LunaroAudioProcessorEditor::Layout::*field;
        juce::Rectangle<int> bounds;
    };
    using L = LunaroAudioProcessorEditor::Layout;
    const Row table[] = {
        { "title", &L::title, { 56, 39, 180, 30 } },
        { "slideWrapper", &L::slideWrapper, { 10, 70, 460, 150 } },
        { "signalView", &L::signalView, { 10, 225, 460, 100 } },
        { "bypassLabel", &L::bypassLabel, { 491, 23, 56, 13 } },
        { "onlyNoiseLabel", &L::onlyNoiseLabel, { 438, 23, 58, 13 } },
        { "settingsLabel", &L::settingsLabel, { 385, 23, 56, 13 } },
        { "spectralModeLabel", &L::spectralModeLabel, { 311, 23, 80, 13 } },
        { "bypassButton", &L::bypassButton, { 508, 41, 22, 22 } },
        { "onlyNoiseButton", &L::onlyNoiseButton, { 455, 38, 25, 25 } },
        { "settingsButton", &L::settingsButton, { 398, 38, 28, 28 } },
        { "spectralModeButton", &L::spectralModeButton, { 341, 39, 24, 23 } },
        { "makeUpGain", &L::makeUpGain, { 475, 70, 65, 255 } },
        { "controls", &L::controls, { 10, 330, 530, 125 } },
        { "overlay", &L::overlay, { 0, 0, 550, 460 } },
        { "scaleButton", &L::scaleButton, { 2, 0, 105, 13 } },
    };
    // layoutFor gives the base rectangles for a size. The second half of the test checks that the
    // built editor places its children at these same rectangles.
    const auto layout = LunaroAudioProcessorEditor::layoutFor (550, 460);
    for (const auto& row : table)
        EXPECT_EQ (layout.*(row.field), row.bounds) << row.name;

    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    LunaroAudioProcessorEditor editor (*processor);
    EditorTestAccess a (editor);

    // A host that gives the window another size changes nothing inside it.
    for (const auto size : { juce::Point<int> (550, 460), juce::Point<int> (700, 300) })
    {
        editor.setSize (size.x, size.y);
        EXPECT_EQ (a.title().getBounds(), layout.title);
        EXPECT_EQ (a.slideWrapper().getBounds(), layout.slideWrapper);
        EXPECT_EQ (a.signalView().getBounds(), layout.signalView);
        EXPECT_EQ (a.bypassLabel().getBounds(), layout.bypassLabel);
        EXPECT_EQ (a.onlyNoiseLabel().getBounds(), layout.onlyNoiseLabel);
        EXPECT_EQ (a.settingsLabel().getBounds(), layout.settingsLabel);
        EXPECT_EQ (a.spectralModeLabel().getBounds(), layout.spectralModeLabel);
        EXPECT_EQ (a.bypassButton().getBounds(), layout.bypassButton);
        EXPECT_EQ (a.onlyNoiseButton().getBounds(), layout.onlyNoiseButton);
        EXPECT_EQ (a.settingsButton().getBounds(), layout.settingsButton);
        EXPECT_EQ (a.spectralModeButton().getBounds(), layout.spectralModeButton);
        EXPECT_EQ (a.makeUpGain().getBounds(), layout.makeUpGain);
        EXPECT_EQ (a.scaleButton().getBounds(), layout.scaleButton);
    }
    // Inside the make-up block, the meters are 10 × 215.
    EXPECT_EQ (a.makeUpGain().inputMeter.getBounds().getHeight(), 215);
}

TEST (Editor, InstallsTheSampleSinksAndEmptiesThemWhenClosed)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    auto& engine = processor->getEngine (0);
    EXPECT_FALSE (sinkIsSet (engine.inputSampleSink));

    {
        LunaroAudioProcessorEditor editor (*processor);
        EXPECT_TRUE (sinkIsSet (engine.inputSampleSink));
        EXPECT_TRUE (sinkIsSet (engine.outputSampleSink));
    }
    EXPECT_FALSE (sinkIsSet (engine.inputSampleSink));
    EXPECT_FALSE (sinkIsSet (engine.outputSampleSink));

    // Reopening installs them again, and they feed the waveform's two rings.
    LunaroAudioProcessorEditor again (*processor);
    EXPECT_TRUE (sinkIsSet (engine.inputSampleSink));
    EditorTestAccess a (again);
    auto& view = a.signalView().waveformView;
    // Write positions before any audio. Processing must move both, which shows the installed sinks
    // feed the two rings.
    const int inputBefore = view.inputRing.getWriteIndex();
    const int outputBefore = view.outputRing.getWriteIndex();
    processor->prepareToPlay (48000.0, 512);
    // One second of noise at 48 kHz, in 512-sample blocks.
    testing_support::processInBlocks (*processor, { testing_support::noise (48000, 0.1f, 2) }, 512);
    EXPECT_NE (view.inputRing.getWriteIndex(), inputBefore);
    EXPECT_NE (view.outputRing.getWriteIndex(), outputBefore);
    // The output trace is drawn the plug-in latency ahead: 3072 samples in entries of 700.
    EXPECT_EQ (a.signalView().waveformView.latencyOffset, 4);
}

TEST (Editor, ClosingEndsEveryBandSolo)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    {
        // The solos are set while the editor is open. The editor's destruction at the closing
        // brace must clear the processor's three flags and those of all three engines.
        LunaroAudioProcessorEditor editor (*processor);
        processor->soloLow = true;
        processor->soloMid = true;
        processor->soloHigh = true;
        for (int i = 0; i < 3; ++i)
        {
            auto& e = processor->getEngine (i);
            e.soloLow = true;
            e.soloHigh = true;
            e.soloMid = true;
        }
    }
    EXPECT_FALSE (processor->soloLow || processor->soloMid || processor->soloHigh);
    for (int i = 0; i < 3; ++i)
    {
        auto& e = processor->getEngine (i);
        EXPECT_FALSE (e.soloLow || e.soloHigh || e.soloMid) << "engine " << i;
    }
}

TEST (Editor, ClosingDeletesOpenDialogsFirst)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    auto editor = std::make_unique<LunaroAudioProcessorEditor> (*processor);
    EditorTestAccess a (*editor);

    juce::Component::SafePointer<juce::Component> about, settings;
    // Plain components planted as the dialogs. The editor's destructor must delete them, and the
    // SafePointers then read null.
    about = new juce::Component();
    settings = new juce::Component();
    editor->addChildComponent (about.getComponent());
    editor->addChildComponent (settings.getComponent());
    a.aboutWindow() = about.getComponent();
    a.settingsWindow() = settings.getComponent();

    editor.reset();
    EXPECT_EQ (about.getComponent(), nullptr);
    EXPECT_EQ (settings.getComponent(), nullptr);
}

TEST (Editor, ButtonsFollowAndSetTheirParameters)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    testing_support::setParameter (*processor, ParameterIds::onlyNoise, 1.0f);
    LunaroAudioProcessorEditor editor (*processor);
    EditorTestAccess a (editor);

    EXPECT_TRUE (a.onlyNoiseButton().getToggleState());
    EXPECT_FALSE (a.bypassButton().getToggleState());

    struct Case
    {
        juce::Button* button;
        const char* id;
    };
    // Each button is flipped from its current parameter state. sendNotificationSync makes the
    // parameter write happen before the check on the next line.
    for (const auto& c : { Case { &a.bypassButton(), ParameterIds::bypass }, Case { &a.onlyNoiseButton(), ParameterIds::onlyNoise },
                           Case { &a.spectralModeButton(), ParameterIds::spectralMode } })
    {
        const bool before = processor->parameters.getRawParameterValue (c.id)->load() > 0.5f;
        c.button->setToggleState (! before, juce::sendNotificationSync);
        EXPECT_EQ (processor->parameters.getRawParameterValue (c.id)->load() > 0.5f, ! before) << c.id;
    }
}

TEST (Editor, TellsTheHostWhichParameterAControlDrives)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    LunaroAudioProcessorEditor editor (*processor);
    EditorTestAccess a (editor);

    // Matching is exact: a different case, a trailing space or an empty ID all give −1, and so do
    // the toggle and frequency parameters.
    const std::pair<const char*, int> table[] = {
        { "stat_sensitivity", 0 },         { "instat_sensitivity", 1 },       { "stat_max_red", 2 },
        { "instat_max_red", 3 },           { "makeup_gain", 6 },              { "stat_sensitivity_low", 10 },
        { "instat_sensitivity_low", 11 },  { "stat_max_red_low", 12 },        { "instat_max_red_low", 13 },
        { "stat_sensitivity_mid", 14 },    { "instat_sensitivity_mid", 15 },  { "stat_max_red_mid", 16 },
        { "instat_max_red_mid", 17 },      { "stat_sensitivity_high", 18 },   { "instat_sensitivity_high", 19 },
        { "stat_max_red_high", 20 },       { "instat_max_red_high", 21 },
        // Controls the host does not map through this call, and IDs that are not controls.
        { "bypass", -1 }, { "only_noise", -1 }, { "spectral_mode", -1 }, { "expert_mode", -1 }, { "low_mid_freq", -1 },
        { "link_channels", -1 }, { "", -1 }, { "STAT_SENSITIVITY", -1 }, { "makeup_gain ", -1 },
    };
    for (const auto& [id, index] : table)
    {
        juce::Component control;
        control.setComponentID (id);
        EXPECT_EQ (editor.getControlParameterIndex (control), index) << "'" << id << "'";
    }

    EXPECT_EQ (editor.getControlParameterIndex (a.makeUpGain().makeUpSlider), 6);
    EXPECT_EQ (editor.getControlParameterIndex (a.bypassButton()), -1);
    EXPECT_EQ (editor.getControlParameterIndex (a.spectralModeButton()), -1);
}

TEST (Editor, AboutCornerTakesPressesUpToPixel159By69)
{
    struct Case
    {
        juce::Point<float> at;
        bool inside;
    };
    // The cases agree with rounding the point to the nearest pixel and accepting x ≤ 159 and y ≤
    // 69. For example, 159.4 rounds to 159 (inside) and 159.6 to 160 (outside), and 69.5 rounds to
    // 70 (outside). No lower bound applies, so (−5, −5) is inside.
    const Case cases[] = {
        { { 159.0f, 69.0f }, true },  { { 0.0f, 0.0f }, true },     { { 160.0f, 0.0f }, false },
        { { 0.0f, 70.0f }, false },   { { 159.4f, 10.0f }, true },  { { 159.6f, 10.0f }, false },
        { { 10.0f, 69.49f }, true },  { { 10.0f, 69.5f }, false },  { { -5.0f, -5.0f }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LunaroAudioProcessorEditor::isInAboutCorner (c.at), c.inside) << c.at.toString();
}

TEST (Editor, APressOutsideTheCornerClosesAnOpenAboutWindow)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    LunaroAudioProcessorEditor editor (*processor);
    EditorTestAccess a (editor);

    // (20, 20) lies inside the corner, so even a corner press leaves no about window open when one
    // is already showing.
    for (const auto at : { juce::Point<float> (300.0f, 300.0f), juce::Point<float> (20.0f, 20.0f) })
    {
        auto* about = new juce::Component();
        editor.addChildComponent (about);
        a.aboutWindow() = about;
        // The event's positions are in editor coordinates, with the editor as both event and
        // original component.
        const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &editor, &editor, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
        editor.mouseDown (press);
        EXPECT_EQ (a.aboutWindow().getComponent(), nullptr) << at.toString();
    }
}

TEST (Editor, PaintsTheRadialBackgroundTheStripAndTheLogo)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    LunaroAudioProcessorEditor editor (*processor);

    // A transparent 550 × 460 image. paint is called directly, so only the editor's own drawing
    // appears, without any children.
    juce::Image image (juce::Image::ARGB, 550, 460, true);
    {
        juce::Graphics g (image);
        editor.paint (g);
    }
    // Brightest at (275, 180), black at the top-left corner's distance and beyond.
    EXPECT_TRUE (lnf_test::near (image.getPixelAt (275, 180), LunaroAudioProcessorEditor::backgroundCentreColour, 1));
    EXPECT_EQ (image.getPixelAt (549, 459).getARGB(), 0xff000000u);
    EXPECT_GT (image.getPixelAt (275, 300).getBrightness(), image.getPixelAt (275, 440).getBrightness());
    EXPECT_EQ (image.getPixelAt (300, 7).getARGB(), 0xff000000u);

    // The logo's cyan ring lies inside (10, 14, 50, 50) and nowhere else.
    int cyanInside = 0, cyanOutside = 0;
    // Scans the top-left 100 × 100 pixels for cyan, using the same test as the snapshot file's
    // counter.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getGreen() > 200 && c.getBlue() > 200 && c.getRed() < 60)
                (juce::Rectangle<int> (10, 14, 50, 50).contains (x, y) ? cyanInside : cyanOutside)++;
        }
    EXPECT_GT (cyanInside, 50);
    EXPECT_EQ (cyanOutside, 0);
}

TEST (Editor, KeepsTheReducedLogoUntilTheScaleChanges)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    LunaroAudioProcessorEditor editor (*processor);

    // The Graphics is destroyed at the end of each call, so each paint is finished before the
    // cache is read.
    const auto paintOnce = [&editor]
    {
        juce::Image image (juce::Image::ARGB, 550, 460, true);
        juce::Graphics g (image);
        editor.paint (g);
    };
    paintOnce();
    const auto first = editor.getCachedLogo();
    ASSERT_TRUE (first.isValid());
    paintOnce();
    // The same pixel data means the cached logo was reused, not reduced again.
    EXPECT_EQ (editor.getCachedLogo().getPixelData(), first.getPixelData()) << "reduced again without need";

    // A new global scale must produce a newly reduced logo on the next paint.
    juce::Desktop::getInstance().setGlobalScaleFactor (2.0f);
    paintOnce();
    EXPECT_NE (editor.getCachedLogo().getPixelData(), first.getPixelData());
}

// The host may destroy the processor while its window is still open; the window must go first, while the
// sinks, flags and parameters it touches still exist.
TEST (Editor, TheProcessorDeletesItsStillOpenEditorFirst)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    // The SafePointer shows whether the editor was deleted without keeping it alive.
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor.getComponent(), nullptr);
    // Gives the closing editor processor state to clear while the processor still exists.
    processor->soloMid = true;
    processor.reset();
    EXPECT_EQ (editor.getComponent(), nullptr);

}
