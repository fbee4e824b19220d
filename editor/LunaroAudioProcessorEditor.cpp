#include "editor/LunaroAudioProcessorEditor.h"

#include "editor/AboutWindow.h"
#include "editor/SettingsWindow.h"
#include "editor/UserSettings.h"
#include "engine/ParameterIds.h"
#include "lookandfeel/ImageDownscaling.h"
#include "plugin/LunaroAudioProcessor.h"

#include "BinaryData.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{
std::unique_ptr<juce::Drawable> picture (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

void setUpToggle (ToggleDrawableButton& button, const char* offData, int offSize, const char* onData, int onSize)
{
    const auto off = picture (offData, offSize);
    const auto on = picture (onData, onSize);
    if (off != nullptr && on != nullptr)
        button.setDrawables (*off, *on);
}

void setUpCaption (juce::Label& label, const char* text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (12.0f));
    label.setJustificationType (juce::Justification::centred);
}

// The controls the host may ask about: the knobs and the make-up slider, by their component IDs.
constexpr std::array<const char*, 17> hostControlIds {
    ParameterIds::statSensitivity,     ParameterIds::instatSensitivity,     ParameterIds::statMaxRed,
    ParameterIds::instatMaxRed,        ParameterIds::makeupGain,            ParameterIds::statSensitivityLow,
    ParameterIds::instatSensitivityLow, ParameterIds::statMaxRedLow,        ParameterIds::instatMaxRedLow,
    ParameterIds::statSensitivityMid,  ParameterIds::instatSensitivityMid,  ParameterIds::statMaxRedMid,
    ParameterIds::instatMaxRedMid,     ParameterIds::statSensitivityHigh,   ParameterIds::instatSensitivityHigh,
    ParameterIds::statMaxRedHigh,      ParameterIds::instatMaxRedHigh
};

constexpr int aboutCornerRight = 159;
constexpr int aboutCornerBottom = 69;
} // namespace

LunaroAudioProcessorEditor::LunaroAudioProcessorEditor (LunaroAudioProcessor& p)
    : AudioProcessorEditor (p),
      audioProcessor (p),
      gainVisualizer (p.parameters, { p.soloLow, p.soloMid, p.soloHigh }, { &p.getEngine (0), &p.getEngine (1), &p.getEngine (2) }),
      signalView (p),
      makeUpGain (p),
      controls (p, [this] (float range) { gainVisualizer.rangeMax = range; }),
      valueTreeState (p.parameters)
{
    setSize (baseWidth, baseHeight);

    for (auto* child : std::initializer_list<juce::Component*> { &makeUpGain, &controls, &settingsButton, &spectralModeButton,
                                                                 &onlyNoiseButton, &bypassButton, &settingsLabel, &bypassLabel,
                                                                 &onlyNoiseLabel, &spectralModeLabel, &signalView, &title })
        addAndMakeVisible (child);

    title.setText ("Quelora", juce::dontSendNotification);

    auto& engine = audioProcessor.getEngine (0);
    signalView.spectrogramView.setFrameBuffer (&engine.spectrumFrames);
    // Input and output reach the sinks a fixed number of analysis-rate samples apart, whatever the host rate.
    signalView.waveformView.latencyOffset = juce::roundToInt ((double) SpectralGateEngine::frameLatency / LiveWaveformComponent::samplesPerEntry);

    scaleButton.setLookAndFeel (&scaleButtonLF);
    scaleButton.onClick = [this] { onScaleButtonClicked(); };

    addAndMakeVisible (slideWrapper);
    slideWrapper.addPage (&gainVisualizer);
    slideWrapper.showPage (0);

    logoImage = juce::ImageCache::getFromMemory (QueloraData::logo_png, QueloraData::logo_pngSize);

    {
        const auto normal = picture (QueloraData::settings_gear_normal_svg, QueloraData::settings_gear_normal_svgSize);
        const auto over = picture (QueloraData::settings_gear_over_svg, QueloraData::settings_gear_over_svgSize);
        const auto down = picture (QueloraData::settings_gear_down_svg, QueloraData::settings_gear_down_svgSize);
        settingsButton.setImages (normal.get(), over.get(), down.get());
        settingsButton.onClick = [this] { showSettingsWindow(); };
    }

    setUpToggle (bypassButton, QueloraData::bypass_off_svg, QueloraData::bypass_off_svgSize,
                 QueloraData::bypass_on_svg, QueloraData::bypass_on_svgSize);
    setUpToggle (onlyNoiseButton, QueloraData::difference_off_svg, QueloraData::difference_off_svgSize,
                 QueloraData::difference_on_svg, QueloraData::difference_on_svgSize);
    setUpToggle (spectralModeButton, QueloraData::spectral_focus_off_svg, QueloraData::spectral_focus_off_svgSize,
                 QueloraData::spectral_focus_on_svg, QueloraData::spectral_focus_on_svgSize);

    setUpCaption (bypassLabel, "Bypass");
    setUpCaption (onlyNoiseLabel, "Difference");
    setUpCaption (settingsLabel, "Settings");
    setUpCaption (spectralModeLabel, "Spectral Focus");

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    bypassAttachment = std::make_unique<ButtonAttachment> (audioProcessor.parameters, ParameterIds::bypass, bypassButton);
    onlyNoiseAttachment = std::make_unique<ButtonAttachment> (audioProcessor.parameters, ParameterIds::onlyNoise, onlyNoiseButton);
    spectralModeAttachment = std::make_unique<ButtonAttachment> (audioProcessor.parameters, ParameterIds::spectralMode, spectralModeButton);

    engine.inputSampleSink.set ([this] (float sample) { onInputSample (sample); });
    engine.outputSampleSink.set ([this] (float sample) { onOutputSample (sample); });

    gainVisualizer.setFrameBuffer (engine.gainFrames);

    const auto scaling = userSettings.getValue (UserSettings::scalingKey);
    const auto scale = scaling == UserSettings::scaling1x ? 1.0f : scaling == UserSettings::scaling2x ? 2.0f : 0.0f;
    if (scale > 0.0f && audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_LV2)
        setUIScaleOnceInLv2Window (scale);
    else if (scale > 0.0f)
        setUIScale (scale);

    // The veil covers everything above, the scale button stays clickable over it.
    addChildComponent (overlay);

    // Added last, so it stays clickable above everything else the window holds.
    addAndMakeVisible (scaleButton);

    // Restores the view shown last; from here on every switch is stored.
    signalView.attachSettings (&userSettings);

    openGLContext.attachTo (*getTopLevelComponent());
}

LunaroAudioProcessorEditor::~LunaroAudioProcessorEditor()
{
    // The dialogs reach into this window and the processor; they must not outlive either.
    deleteOpenDialogs();

    // Waits until the audio thread has left any call into this window.
    auto& engine = audioProcessor.getEngine (0);
    engine.inputSampleSink.clear();
    engine.outputSampleSink.clear();

    scaleButton.setLookAndFeel (nullptr);

    // A solo only makes sense while its view is there to undo it.
    audioProcessor.soloLow = false;
    audioProcessor.soloMid = false;
    audioProcessor.soloHigh = false;
    for (int i = 0; i < 3; ++i)
    {
        auto& e = audioProcessor.getEngine (i);
        e.soloLow = false;
        e.soloHigh = false;
        e.soloMid = false;
    }

    bypassAttachment.reset();
    onlyNoiseAttachment.reset();
    spectralModeAttachment.reset();

    // The render thread paints the children: it stops before any of them goes.
    openGLContext.detach();
}

void LunaroAudioProcessorEditor::deleteOpenDialogs()
{
    for (auto* dialog : { &aboutWindow, &settingsWindow })
    {
        std::unique_ptr<juce::Component> open (dialog->getComponent());
        *dialog = nullptr;
    }
}

//==============================================================================
void LunaroAudioProcessorEditor::onInputSample (float sample) noexcept
{
    signalView.waveformView.pushInputSample (sample);
}

void LunaroAudioProcessorEditor::onOutputSample (float sample) noexcept
{
    signalView.waveformView.pushOutputSample (sample);
}

//==============================================================================
LunaroAudioProcessorEditor::Layout LunaroAudioProcessorEditor::layoutFor (int w, int h) noexcept
{
    Layout l;
    l.title = { 56, 39, 180, 30 };
    l.slideWrapper = { 10, 70, w - 90, 150 };
    l.signalView = { 10, 225, w - 90, 100 };
    l.bypassLabel = { w - 59, 23, 56, 13 };
    l.onlyNoiseLabel = { w - 112, 23, 58, 13 };
    l.settingsLabel = { w - 165, 23, 56, 13 };
    l.spectralModeLabel = { w - 239, 23, 80, 13 };
    l.bypassButton = { w - 42, 41, 22, 22 };
    l.onlyNoiseButton = { w - 95, 38, 25, 25 };
    l.settingsButton = { w - 152, 38, 28, 28 };
    l.spectralModeButton = { w - 209, 39, 24, 23 };
    l.makeUpGain = { w - 75, 70, 65, 255 };
    l.controls = { 10, 330, w - 20, h - 335 };
    l.overlay = { 0, 0, w, h };
    l.scaleButton = { 2, 0, 105, 13 };
    return l;
}

void LunaroAudioProcessorEditor::resized()
{
    // The base size, never the current one: a host that sizes the window otherwise gets the same layout.
    const auto l = layoutFor (baseWidth, baseHeight);
    title.setBounds (l.title);
    slideWrapper.setBounds (l.slideWrapper);
    signalView.setBounds (l.signalView);
    bypassLabel.setBounds (l.bypassLabel);
    onlyNoiseLabel.setBounds (l.onlyNoiseLabel);
    settingsLabel.setBounds (l.settingsLabel);
    spectralModeLabel.setBounds (l.spectralModeLabel);
    bypassButton.setBounds (l.bypassButton);
    onlyNoiseButton.setBounds (l.onlyNoiseButton);
    settingsButton.setBounds (l.settingsButton);
    spectralModeButton.setBounds (l.spectralModeButton);
    makeUpGain.setBounds (l.makeUpGain);
    controls.setBounds (l.controls);
    overlay.setBounds (l.overlay);
    scaleButton.setBounds (l.scaleButton);
}

void LunaroAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = (float) baseWidth;
    const auto h = (float) baseHeight;
    g.setGradientFill (juce::ColourGradient (juce::Colour (backgroundCentreColour), w * 0.5f, h * 0.5f - 50.0f,
                                             juce::Colours::black, 0.0f, 0.0f, true));
    g.fillAll();

    g.setColour (juce::Colours::black);
    g.fillRect (0, 0, baseWidth, headerStripHeight);

    const int size = (int) (juce::Desktop::getInstance().getGlobalScaleFactor() * (float) logoSize);
    const auto& logo = logoForSize (size);
    if (logo.isValid())
        g.drawImageWithin (logo, 10, 14, logoSize, logoSize, juce::RectanglePlacement::centred);
}

const juce::Image& LunaroAudioProcessorEditor::logoForSize (int size)
{
    const float displayScale = ImageDownscaling::currentDisplayScale();
    if (cachedLogo.size != size || cachedLogo.displayScale != displayScale)
        cachedLogo = { size, displayScale, downscaleImageForDisplay (logoImage, size, size) };
    return cachedLogo.image;
}

//==============================================================================
bool LunaroAudioProcessorEditor::isInAboutCorner (juce::Point<float> position) noexcept
{
    return juce::roundToInt (position.x) <= aboutCornerRight && juce::roundToInt (position.y) <= aboutCornerBottom;
}

void LunaroAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! isInAboutCorner (e.mouseDownPosition))
    {
        if (aboutWindow != nullptr)
            delete aboutWindow.getComponent();
        return;
    }

    if (aboutWindow != nullptr)
        closeAboutWindow();
    else
        openAboutWindow();
}

void LunaroAudioProcessorEditor::focusGained (FocusChangeType)
{
    if (aboutWindow != nullptr)
        closeAboutWindow();
}

void LunaroAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType cause)
{
    focusGained (cause);
}

void LunaroAudioProcessorEditor::openAboutWindow()
{
    aboutWindow = AboutWindow::open (*this, { baseWidth, baseHeight }, JucePlugin_VersionString);
    overlay.showWhileAboutWindowIsOpen();
}

void LunaroAudioProcessorEditor::closeAboutWindow()
{
    delete aboutWindow.getComponent();
}

void LunaroAudioProcessorEditor::showSettingsWindow()
{
    if (settingsWindow != nullptr)
    {
        delete settingsWindow.getComponent();
        return;
    }

    const auto scale = userSettings.getValue (UserSettings::scalingKey) == UserSettings::scaling2x ? 2 : 1;
    settingsWindow = SettingsWindow::open (*this, { baseWidth, baseHeight }, audioProcessor, scale,
                                           [this] (int newScale) { setUIScale ((float) newScale); });
}

//==============================================================================
int LunaroAudioProcessorEditor::getControlParameterIndex (juce::Component& control)
{
    const auto id = control.getComponentID();
    for (const auto* known : hostControlIds)
        if (id == known)
            if (auto* parameter = valueTreeState.getParameter (known))
                return parameter->getParameterIndex();
    return -1;
}

//==============================================================================
void LunaroAudioProcessorEditor::setUIScale (float scale)
{
    if (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_LV2 && getParentComponent() != nullptr)
        setGlobalScaleTellingLv2Host (scale);
    else
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);

    if (scale == 1.0f)
        userSettings.setValue (UserSettings::scalingKey, UserSettings::scaling1x);
    else if (scale == 2.0f)
        userSettings.setValue (UserSettings::scalingKey, UserSettings::scaling2x);

    // The top-level component may have changed since the context was attached; the constructor attaches
    // it only at its very end.
    if (openGLContext.getTargetComponent() != nullptr)
    {
        openGLContext.detach();
        openGLContext.attachTo (*getTopLevelComponent());
    }

    // A new scale makes the native window re-read its physical size as a smaller logical one, and hosts that
    // size their window from the editor (the Standalone among them) then squeeze the editor into it. Asking
    // for the base size again makes them grow the window around the whole editor.
    setSize (baseWidth, baseHeight);
    resized();
    repaint();

    if (scale == 1.0f)
        scaleButton.setToggleState (false, juce::dontSendNotification);
    else if (scale == 2.0f)
        scaleButton.setToggleState (true, juce::dontSendNotification);
}

void LunaroAudioProcessorEditor::setGlobalScaleTellingLv2Host (float scale)
{
    // JUCE's LV2 wrapper asks the host for the editor's size in the wrapper's own units, which the
    // host takes for pixels, and asks only when that size changes: under a global scale the host
    // never hears of the new size. At a global scale of 1 those units are pixels, so the editor
    // stands in its new pixel size while the wrapper asks, and the global scale follows. The
    // wrapper's window keeps its pixel size when the global scale changes; only its units change.
    auto& desktop = juce::Desktop::getInstance();
    const auto hostScale = (float) std::sqrt (std::abs (getTransform().getDeterminant()));
    desktop.setGlobalScaleFactor (1.0f);
    setScaleFactor (hostScale * scale);
    if (getWidth() == baseWidth && getHeight() == baseHeight)
        setSize (baseWidth, baseHeight - 1);   // the wrapper only listens for a change of size
    setSize (baseWidth, baseHeight);
    setScaleFactor (hostScale);
    desktop.setGlobalScaleFactor (scale);
}

void LunaroAudioProcessorEditor::setUIScaleOnceInLv2Window (float scale)
{
    // JUCE's LV2 wrapper asks the host for the size of the editor it has just created in the wrapper's
    // own units. Under a global scale of 2 the host would hear of half the window's pixels, and take a
    // later request for the 1x size as no change, so its window would never shrink again. At a global
    // scale of 1 those units are pixels; the scale follows once the wrapper holds the editor, through
    // the path that tells the host the new size.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<LunaroAudioProcessorEditor> (this), scale]
    {
        if (editor != nullptr)
            editor->setUIScale (scale);
    });
}

void LunaroAudioProcessorEditor::onScaleButtonClicked()
{
    setUIScale (scaleButton.getToggleState() ? 2.0f : 1.0f);
}
