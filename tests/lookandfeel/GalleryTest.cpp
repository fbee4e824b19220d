// Draws every widget of the look-and-feel in its states, at 1x and at 2x, into one PNG for people to look at.
#include <gtest/gtest.h>

#include "Rendering.h"

#include "lookandfeel/CloseButton.h"
#include "lookandfeel/MorvaneKnob.h"
#include "lookandfeel/MorvaneLookandFeel.h"
#include "lookandfeel/MorvaneMakeUpSliderLF.h"
#include "lookandfeel/ScaleButtonLF.h"
#include "lookandfeel/SwitchButtonLF.h"
#include "lookandfeel/TitleComponent.h"
#include "lookandfeel/ToggleDrawableButton.h"
#include "lookandfeel/ToggleTextButton.h"

#include <deque>

namespace
{
/** Draws popup-menu items straight through the look-and-feel, as an open menu would show them. */
class MenuSample : public juce::Component
{
public:
    // The look's drawPopupMenuItem is called for a stack of rows: ticked, highlighted, inactive,
    // separator, submenu, and one with a shortcut key.
    void paint (juce::Graphics& g) override
    {
        auto& lf = getLookAndFeel();
        g.fillAll (lf.findColour (juce::PopupMenu::backgroundColourId));
        // A null text-colour pointer is passed, leaving the colour choice to the look.
        const juce::Colour* noColour = nullptr;
        int y = 0;
        // Each call draws one row at the running y and then moves y down by the row's height. The
        // heights add up to 14 + 14 + 14 + 10 + 17 + 17 = 86, the height the menu sample gets in
        // Gallery.
        const auto item = [&] (int h, bool separator, bool active, bool highlighted, bool ticked, bool sub, const char* text, const char* key)
        {
            lf.drawPopupMenuItem (g, { 0, y, getWidth(), h }, separator, active, highlighted, ticked, sub, text, key, nullptr, noColour);
            y += h;
        };
        item (14, false, true, false, true, false, "default", "");
        item (14, false, true, true, false, false, "Studio voice", "");
        item (14, false, false, false, false, false, "Not installed", "");
        item (10, true, true, false, false, false, "", "");
        item (17, false, true, false, false, true, "More models", "");
        item (17, false, true, false, false, false, "Open folder", "Ctrl+O");
    }
};

class Gallery : public juce::Component
{
public:
    Gallery()
    {
        // paint fills the whole area black, which matches declaring the component opaque.
        setOpaque (true);
        setSize (800, 260);

        // Row 1: the shared look's controls.
        for (int i = 0; i < 3; ++i)
        {
            // The rows are off and enabled, on and enabled, and on and disabled.
            auto& b = add (toggles, 10, 10 + 22 * i, 130, 20);
            b.setButtonText ("Link channels");
            b.setToggleState (i != 0, juce::dontSendNotification);
            b.setEnabled (i != 2);
        }
        combo.addItem ("default", 1);
        combo.addItem ("Studio voice", 2);
        combo.setSelectedId (2, juce::dontSendNotification);
        addAndMakeVisible (combo);
        combo.setBounds (150, 10, 150, 20);
        addAndMakeVisible (menu);
        menu.setBounds (150, 36, 150, 86);

        // Knobs, large then compact, at three positions.
        for (int i = 0; i < 6; ++i)
        {
            // Knobs sit 62 pixels apart, with values 0, 0.5 and 1 repeated; the last three switch
            // to the compact look their knob owns.
            auto& k = add (knobs, 310 + 62 * i, 10, 60, 84);
            k.setRange (0.0, 1.0);
            k.setValue ((double) (i % 3) * 0.5, juce::dontSendNotification);
            if (i >= 3)
                k.setLookAndFeel (&k.compactLookAndFeel);
        }

        // Text buttons with the knob looks: normal, pressed, compact.
        for (int i = 0; i < 3; ++i)
        {
            auto& b = add (textButtons, 310 + 110 * i, 100, 100, 30);
            b.setButtonText (i == 2 ? "Compact" : "Reset");
            b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff202020));
            // These buttons use the gallery's own look members, which the destructor detaches
            // again.
            b.setLookAndFeel (i == 2 ? static_cast<juce::LookAndFeel*> (&compactLook) : &knobLook);
            if (i == 1)
                b.setState (juce::Button::buttonDown);
        }

        // Make-up slider.
        makeUp.setLookAndFeel (&makeUpLook);
        makeUp.setSliderStyle (juce::Slider::LinearVertical);
        makeUp.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 35, 12);
        makeUp.setTextValueSuffix ("dB");
        makeUp.setRange (-12.0, 12.0, 0.1);
        makeUp.setValue (3.0);
        makeUp.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff000000));
        makeUp.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff303030));
        makeUp.setColour (juce::Slider::trackColourId, juce::Colour (0xff00ffff));
        addAndMakeVisible (makeUp);
        makeUp.setBounds (750, 10, 40, 120);

        // Row 2: scale button in its four faces.
        for (int i = 0; i < 4; ++i)
        {
            // The scale buttons run through off, off hovered, on and on hovered.
            auto& b = add (scaleButtons, 10 + 115 * i, 140, 105, 13);
            b.setLookAndFeel (&scaleLook);
            b.setToggleState (i >= 2, juce::dontSendNotification);
            if (i % 2 == 1)
                b.setState (juce::Button::buttonOver);
        }

        // Switch look: off, off hovered, on, on hovered, disabled.
        for (int i = 0; i < 5; ++i)
        {
            auto& b = add (switches, 10 + 66 * i, 165, 60, 77);
            b.setLookAndFeel (&switchLook);
            b.setToggleState (i == 2 || i == 3, juce::dontSendNotification);
            if (i == 1 || i == 3)
                b.setState (juce::Button::buttonOver);
            b.setEnabled (i != 4);
        }

        // Text toggles: off, hovered, on, disabled on.
        const char* captions[] = { "Waveform", "Spectrogram", "Waveform", "1x" };
        for (int i = 0; i < 4; ++i)
        {
            auto& b = add (textToggles, 470 + 80 * i, 138, 76, 20);
            // Each text toggle owns a look whose text field supplies the caption.
            b.lookAndFeel.text = captions[i];
            b.setToggleState (i >= 2, juce::dontSendNotification);
            if (i == 1)
                b.setState (juce::Button::buttonOver);
            b.setEnabled (i != 3);
        }

        // Picture toggles: each picture off and on, then hovered, pressed and disabled.
        const char* names[] = { "bypass", "difference", "spectral_focus" };
        const int sizes[][2] = { { 22, 22 }, { 25, 25 }, { 24, 23 } };
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < 5; ++i)
            {
                auto& b = add (pictureButtons, 350 + 30 * i, 170 + 32 * p, sizes[p][0], sizes[p][1]);
                const juce::String name (names[p]);
                // The off and on SVGs are loaded by name and passed dereferenced to setDrawables.
                b.setDrawables (*lnf_test::picture ((name + "_off.svg").toRawUTF8()), *lnf_test::picture ((name + "_on.svg").toRawUTF8()));
                b.setToggleState (i % 2 == 1, juce::dontSendNotification);
                if (i == 2)
                    b.setState (juce::Button::buttonOver);
                if (i == 3)
                    b.setState (juce::Button::buttonDown);
                // For each picture the five buttons are off, on, off hovered, on pressed and off
                // disabled.
                b.setEnabled (i != 4);
            }

        addAndMakeVisible (title);
        title.setText ("Quelora", juce::dontSendNotification);
        title.setBounds (540, 170, 180, 30);

        for (int i = 0; i < 3; ++i)
        {
            auto& b = closeButtons.emplace_back ("CloseSettingsWindow");
            addAndMakeVisible (b);
            b.setBounds (550 + 24 * i, 215, 12, 12);
        }
        closeButtons[1].setState (juce::Button::buttonOver);
        closeButtons[2].setState (juce::Button::buttonDown);
    }

    // Only components given one of the gallery's own look members are detached here; knobs, text
    // toggles and picture buttons use looks they own.
    ~Gallery() override
    {
        for (auto& b : textButtons)
            b.setLookAndFeel (nullptr);
        for (auto& b : scaleButtons)
            b.setLookAndFeel (nullptr);
        for (auto& b : switches)
            b.setLookAndFeel (nullptr);
        makeUp.setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    // std::deque is used because emplace_back at the end keeps references to existing elements
    // valid, and those elements are already registered as children.
    template <typename T>
    T& add (std::deque<T>& list, int x, int y, int w, int h)
    {
        auto& c = list.emplace_back();
        addAndMakeVisible (c);
        c.setBounds (x, y, w, h);
        return c;
    }

    MorvaneKnobLookAndFeel knobLook;
    MorvaneKnobCompactLookAndFeel compactLook;
    MorvaneMakeUpSliderLF makeUpLook;
    ScaleButtonLF scaleLook;
    SwitchButtonLF switchLook;

    std::deque<juce::ToggleButton> toggles;
    juce::ComboBox combo;
    MenuSample menu;
    std::deque<MorvaneKnob> knobs;
    std::deque<juce::TextButton> textButtons;
    juce::Slider makeUp;
    std::deque<juce::ToggleButton> scaleButtons;
    std::deque<juce::ToggleButton> switches;
    std::deque<ToggleTextButton> textToggles;
    std::deque<ToggleDrawableButton> pictureButtons;
    TitleComponent title;
    std::deque<CloseButton> closeButtons;
};
} // namespace

TEST (LookAndFeelGallery, DrawsEveryWidgetAtOneAndTwoTimesIntoOnePng)
{
    // This one shared instance becomes the default look for every component that is not given its
    // own.
    juce::SharedResourcePointer<MorvaneLookandFeel> shared;
    juce::LookAndFeel::setDefaultLookAndFeel (&shared.get());

    juce::Image sheet;
    {
        Gallery gallery;
        const auto one = lnf_test::snapshot (gallery, 1.0f);

        // At 2x the window runs with a global scale of 2, which the picture buttons render for.
        juce::Desktop::getInstance().setGlobalScaleFactor (2.0f);
        // The same gallery is captured again while the global scale is 2.
        const auto two = lnf_test::snapshot (gallery, 2.0f);
        // The global scale is reset to 1 so that later tests in the process do not run scaled.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);

        // The sheet stacks the 1x capture above the 2x one with a 10-pixel gap. If the 2x capture
        // is twice the size of an 800x260 gallery, the sheet is 1600 wide and 260 + 520 + 10 = 790
        // high.
        sheet = juce::Image (juce::Image::ARGB, two.getWidth(), one.getHeight() + two.getHeight() + 10, true);
        juce::Graphics g (sheet);
        // The grey fill shows in the gap and to the right of the narrower 1x capture.
        g.fillAll (juce::Colour (0xff404040));
        g.drawImageAt (one, 0, 0);
        g.drawImageAt (two, 0, one.getHeight() + 10);
    }
    // The default look is cleared only after the gallery's scope has ended and its components are
    // gone.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    const auto file = juce::File (QUELORA_BINARY_DIR).getChildFile ("lookandfeel-gallery.png");
    // The old file is removed first because FileOutputStream appends to an existing file, and the
    // size check should only see this run's PNG.
    file.deleteFile();
    {
        // The stream is kept in its own scope so it is closed before the file's size is read.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
    }
    EXPECT_GT (file.getSize(), 0);
}
