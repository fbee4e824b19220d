/*
 * Builds the about panel: a two-line version label, a five-line notice and two hyperlinks, all in
 * one plain 12-point font, placed by resized on a grid of line-height rows. The support link opens
 * a mail draft whose subject carries the version, so the constructor needs the version string.
 */
#include "editor/AboutSection.h"

namespace
{
constexpr const char* notice = "Removes impulsive and steady noise\n"
                               "from speech with a small neural\n"
                               "network that runs on this computer.\n"
                               "Licensed under the GNU GPL 3.0;\n"
                               "built with JUCE.";
} // namespace

AboutSection::AboutSection (const juce::String& version)
    : supportLink (supportAddress,
                   juce::URL (juce::String ("mailto:") + supportAddress).withParameter ("subject", "Quelora Version:" + version)),
      webLink (webHost, juce::URL (webAddress))
{
    addAndMakeVisible (versionLabel);
    addAndMakeVisible (supportLink);
    addAndMakeVisible (noticeLabel);
    addAndMakeVisible (webLink);

    const auto font = juce::Font ((float) fontSize, juce::Font::plain);
    versionLabel.setFont (font);
    noticeLabel.setFont (font);
    supportLink.setFont (font, false, juce::Justification::left);
    webLink.setFont (font, false, juce::Justification::left);

    versionLabel.setText ("Morvane Quelora\nVersion: " + version, juce::dontSendNotification);
    noticeLabel.setText (notice, juce::dontSendNotification);
}

AboutSection::~AboutSection() = default;

void AboutSection::resized()
{
    // Rows count in lineHeight from topMargin: the version takes rows 0–1, the notice rows 3–7,
    // and the links rows 9 and 10. With 12 and 10, the last link sits at y = 130.
    const auto width = getWidth() - 20;
    versionLabel.setBounds (10, topMargin, width, 2 * lineHeight);
    noticeLabel.setBounds (10, 3 * lineHeight + topMargin, width, 5 * lineHeight);
    supportLink.setBounds (15, 9 * lineHeight + topMargin, width, lineHeight);
    webLink.setBounds (15, 10 * lineHeight + topMargin, width, lineHeight);
}
