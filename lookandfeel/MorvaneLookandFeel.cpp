/*
 * Sets up the plug-in's dark look. The constructor installs an embedded typeface as the default
 * sans-serif font when it passes EmbeddedFont's checks, then sets the colour scheme. The overrides
 * draw toggle buttons as rounded boxes with a cyan dot, enlarge alert windows, draw popup menu
 * items with text filling the row, and reduce combo boxes to a cyan label with a small white
 * arrow. getIdealPopupMenuItemSize and positionComboBoxText set the geometry that
 * drawPopupMenuItem and drawComboBox then paint into.
 */
#include "lookandfeel/MorvaneLookandFeel.h"

#include "lookandfeel/EmbeddedFont.h"

#include "BinaryData.h"

#include <cmath>

namespace
{
constexpr float toggleTextMaxHeight = 12.0f;
constexpr float toggleFitTextMaxHeight = 15.0f; // wider than the drawn text needs, on purpose
constexpr float toggleHeightRatio = 0.75f;
constexpr float tickToFontRatio = 1.1f;
constexpr float tickBoxX = 4.0f;
constexpr int toggleTextGap = 10;
constexpr float tickCornerSize = 4.0f;
constexpr float tickDotInset = 3.0f;

constexpr int alertWindowGrowth = 10;
constexpr float alertTitleHeight = 17.0f;
constexpr float alertMessageHeight = 14.0f;
constexpr float alertTextHeight = 16.0f;

constexpr int separatorSideInset = 5;
constexpr juce::uint8 separatorAlpha = 0x4c;
constexpr int itemMaxIndent = 5;
constexpr float subMenuArrowRatio = 0.6f;
constexpr int itemTextRightGap = 3;
constexpr float shortcutHeightRatio = 0.75f;
constexpr float shortcutHorizontalScale = 0.95f;
constexpr int separatorIdealWidth = 50;
constexpr int separatorDefaultHeight = 10;

constexpr float comboFontHeight = 14.0f;
constexpr int comboLabelRightGap = 12;
} // namespace

// Passes the font data compiled into BinaryData to the constructor that takes font bytes.
MorvaneLookandFeel::MorvaneLookandFeel()
    : MorvaneLookandFeel (QueloraData::roboto_regular_ttf, (size_t) QueloraData::roboto_regular_ttfSize)
{
}

MorvaneLookandFeel::MorvaneLookandFeel (const void* fontData, size_t fontDataSize)
{
    // If any check fails, the pointer stays null and JUCE's default sans-serif typeface is kept.
    // Holding the reference-counted pointer as a member keeps the typeface alive as long as this
    // look.
    embeddedTypeface = EmbeddedFont::load (fontData, fontDataSize, "Roboto", "Regular");
    if (embeddedTypeface != nullptr)
        setDefaultSansSerifTypeface (embeddedTypeface);

    // Colours set on the look serve every component using it, unless a component sets its own.
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (black));
    setColour (juce::ProgressBar::backgroundColourId, juce::Colour (darkGrey));
    setColour (juce::ProgressBar::foregroundColourId, juce::Colour (cyan));
    setColour (juce::Slider::thumbColourId, juce::Colour (cyan));
    setColour (juce::TextButton::buttonColourId, juce::Colour (black));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (black));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (white));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (cyan));
    setColour (juce::HyperlinkButton::textColourId, juce::Colour (linkBlue));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (black));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (black));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (nearBlack));
    setColour (juce::PopupMenu::textColourId, juce::Colour (white));
    setColour (juce::TableHeaderComponent::textColourId, juce::Colour (white));
    setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (veryDarkGrey));
    setColour (juce::TableHeaderComponent::outlineColourId, juce::Colour (black));
    setColour (juce::TableHeaderComponent::highlightColourId, juce::Colour (black));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (cyan));
}

MorvaneLookandFeel::~MorvaneLookandFeel() = default;

void MorvaneLookandFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto height = (float) button.getHeight();
    // The text height is three quarters of the button height, capped at 12, and the tick box is
    // 10% larger than the text height. Example: a 20-pixel button gives font 12 and a 13.2-pixel
    // box, centred vertically at x 4.
    const auto fontSize = juce::jmin (toggleTextMaxHeight, toggleHeightRatio * height);
    const auto tickWidth = tickToFontRatio * fontSize;

    drawTickBox (g, button, tickBoxX, (height - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);

    // The tick box is already drawn, so only the text dims.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The text is placed from x 0 plus the rounded box width plus 10, not from the box's own x,
    // and keeps 2 pixels clear on the right. A 13.2 box gives textX 23.
    const int textX = juce::roundToInt (tickWidth) + toggleTextGap;
    g.drawFittedText (button.getButtonText(), textX, 0, juce::jmax (0, button.getWidth() - textX - 2), button.getHeight(),
                      juce::Justification::centredLeft, 10);
}

void MorvaneLookandFeel::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    // The new width is the text width rounded up, plus the rounded tick width, plus 14. Example: a
    // 16-pixel-high button gives font 12; with 100.3-pixel text that is 101 + 13 + 14 = 128.
    // Position and height are kept.
    const auto fontSize = juce::jmin (toggleFitTextMaxHeight, toggleHeightRatio * (float) button.getHeight());
    const juce::Font font (fontSize);
    const int width = (int) std::ceil (font.getStringWidthFloat (button.getButtonText()))
                      + juce::roundToInt (tickToFontRatio * fontSize) + 14;
    button.setBounds (button.getX(), button.getY(), width, button.getHeight());
}

void MorvaneLookandFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                      bool ticked, bool, bool, bool)
{
    // The outline uses the tick-disabled colour in every state; the enabled, highlighted and down
    // flags are not read.
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (x, y, w, h, tickCornerSize, 1.0f);

    if (ticked)
    {
        g.setColour (juce::Colour (cyan));
        // The dot is inset 3 pixels on each side, and its size is clamped at zero, so a box 6
        // pixels or narrower shows no dot.
        g.fillEllipse (x + tickDotInset, y + tickDotInset,
                       juce::jmax (0.0f, w - 2.0f * tickDotInset), juce::jmax (0.0f, h - 2.0f * tickDotInset));
    }
}

juce::AlertWindow* MorvaneLookandFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3, juce::AlertWindow::AlertIconType iconType,
                                                          int numButtons, juce::Component* associatedComponent)
{
    // The version-2 layout, given more room above and below the buttons.
    auto* window = juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3,
                                                            iconType, numButtons, associatedComponent);
    // Example: a 300-high window at y 100 becomes 320 high at y 90. Its message keeps its local
    // place while the buttons drop 10, so 10 pixels open between the message and the buttons, and
    // 10 more below them.
    const auto bounds = window->getBounds();
    window->setBounds (bounds.getX(), bounds.getY() - alertWindowGrowth, bounds.getWidth(), bounds.getHeight() + 2 * alertWindowGrowth);

    // Only direct children that are TextButtons are moved.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setBounds (button->getBounds().translated (0, alertWindowGrowth));

    return window;
}

juce::Font MorvaneLookandFeel::getAlertWindowTitleFont() { return juce::Font (alertTitleHeight, juce::Font::bold); }
juce::Font MorvaneLookandFeel::getAlertWindowMessageFont() { return juce::Font (alertMessageHeight); }
juce::Font MorvaneLookandFeel::getAlertWindowFont() { return juce::Font (alertTextHeight); }

void MorvaneLookandFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                            const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        // A separator is a 1-pixel line inset 5 pixels on each side, at about half the item
        // height, in the menu text colour at reduced alpha.
        auto r = area.reduced (separatorSideInset, 0);
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (separatorAlpha));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // A colour supplied by the caller overrides the menu's text colour. Inactive items draw at
    // half alpha, and a highlighted active item uses the highlighted text colour instead.
    const auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // The horizontal indent is one twentieth of the item width, at most 5 pixels. For example, an
    // 80-pixel item is indented by 4 on each side.
    r.reduce (juce::jmin (itemMaxIndent, area.getWidth() / 20), 0);

    // Unlike the version-4 look, the text fills the whole item height.
    auto font = getPopupMenuFont();
    const auto maxFontHeight = (float) r.getHeight();
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // A square as wide as the row height is reserved on the left whether or not an icon or tick is
    // drawn, so item texts line up. An icon adds a further half-height gap.
    auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        // The tick is scaled into the icon square, narrowed by a fifth of its width on each side,
        // keeping its proportions.
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f), true));
    }

    if (hasSubMenu)
    {
        // The arrow is 60% of the unclamped menu font's ascent and takes that many pixels off the
        // right of the text area. It is a chevron whose width is 0.6 of its height, stroked 2
        // pixels thick.
        const auto arrowHeight = subMenuArrowRatio * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowHeight).getX();
        const auto halfHeight = (float) r.getCentreY();

        juce::Path arrow;
        arrow.startNewSubPath (x, halfHeight - arrowHeight * 0.5f);
        arrow.lineTo (x + arrowHeight * 0.6f, halfHeight);
        arrow.lineTo (x, halfHeight + arrowHeight * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (itemTextRightGap);
    // The name and the shortcut share this rectangle: the name is left-aligned on one line, and
    // the shortcut is right-aligned over it.
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = g.getCurrentFont();
        // The shortcut font comes from the possibly clamped item font: 75% of its height and 95%
        // of its width.
        shortcutFont.setHeight (shortcutFont.getHeight() * shortcutHeightRatio);
        shortcutFont.setHorizontalScale (shortcutHorizontalScale);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r.toFloat(), juce::Justification::centredRight, true);
    }
}

void MorvaneLookandFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                    int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // A separator asks for a tenth of the standard height, or 10 pixels when no standard
        // height is given; a standard height of 30 gives 3.
        idealWidth = separatorIdealWidth;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : separatorDefaultHeight;
        return;
    }

    auto font = getPopupMenuFont();
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight)
        font.setHeight ((float) standardMenuItemHeight);

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight());
    // The width is the text width rounded up plus twice the item height, covering the icon square
    // on the left and the gaps and arrow on the right.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

void MorvaneLookandFeel::drawComboBox (juce::Graphics& g, int, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // No box: only a small arrow just right of the selected text, which the label draws.
    const auto text = box.getItemText (box.getSelectedItemIndex());
    // The selected text is measured in the same 14-point font that getComboBoxFont gives the
    // label, so the arrow starts 10 pixels past the end of the text.
    const int textWidth = (int) std::ceil (juce::Font (comboFontHeight).getStringWidthFloat (text));
    // Example: 50-pixel-wide text in a 24-pixel-high box draws a V from (60, 11) to (64, 15) to
    // (68, 11).
    const int centre = height / 2;

    juce::Path arrow;
    arrow.startNewSubPath ((float) (textWidth + 10), (float) (centre - 1));
    arrow.lineTo ((float) (textWidth + 14), (float) (centre + 3));
    arrow.lineTo ((float) (textWidth + 18), (float) (centre - 1));

    g.setColour (juce::Colour (white));
    g.strokePath (arrow, juce::PathStrokeType (1.0f));
}

juce::Font MorvaneLookandFeel::getComboBoxFont (juce::ComboBox&) { return juce::Font (comboFontHeight); }

void MorvaneLookandFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int labelHeight = (int) comboFontHeight;
    // The label fills the bottom 14 pixels of the box, starting 1 pixel in and ending 12 short of
    // the right edge, where the arrow sits.
    label.setBounds (1, box.getHeight() - labelHeight, box.getWidth() - comboLabelRightGap, labelHeight);
    label.setJustificationType (juce::Justification::bottomLeft);
    label.setColour (juce::Label::textColourId, juce::Colour (cyan));
    label.setFont (getComboBoxFont (box));
}
