#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in's process-wide look-and-feel, shared by every instance and window: black with cyan accents,
    drawn in the embedded Roboto Regular. Processors hold it through juce::SharedResourcePointer. */
class MorvaneLookandFeel : public juce::LookAndFeel_V4
{
public:
    /** Uses the embedded Roboto Regular as the default sans-serif typeface. */
    MorvaneLookandFeel();

    /** Uses the given font data instead; when it is not Roboto Regular, JUCE's default typeface stays in use. */
    MorvaneLookandFeel (const void* fontData, size_t fontDataSize);

    ~MorvaneLookandFeel() override;

    /** The typeface made from the embedded font, or null when that font could not be loaded. */
    juce::Typeface::Ptr getEmbeddedTypeface() const { return embeddedTypeface; }

    static constexpr juce::uint32 black = 0xff000000;
    static constexpr juce::uint32 white = 0xffffffff;
    static constexpr juce::uint32 cyan = 0xff00ffff;
    static constexpr juce::uint32 darkGrey = 0xff464646;
    static constexpr juce::uint32 veryDarkGrey = 0xff1e1e1e;
    static constexpr juce::uint32 nearBlack = 0xff141414;
    static constexpr juce::uint32 linkBlue = 0xff00c8e6;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void changeToggleButtonWidthToFitText (juce::ToggleButton&) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2, const juce::String& button3,
                                          juce::AlertWindow::AlertIconType iconType, int numButtons,
                                          juce::Component* associatedComponent) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

private:
    juce::Typeface::Ptr embeddedTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneLookandFeel)
};
