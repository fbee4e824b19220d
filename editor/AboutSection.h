#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The about window's content: product and version, a short notice, and links to the maker's
    support address (with the version in the subject) and web site. */
class AboutSection : public juce::Component
{
public:
    explicit AboutSection (const juce::String& version);
    ~AboutSection() override;

    void resized() override;

    static constexpr const char* supportAddress = "support@morvane.invalid";
    static constexpr const char* webHost = "morvane.invalid";
    static constexpr const char* webAddress = "https://morvane.invalid/";

    juce::Label versionLabel;
    juce::HyperlinkButton supportLink;
    juce::Label noticeLabel;
    juce::HyperlinkButton webLink;

private:
    const int fontSize = 12;
    const int lineHeight = 12;
    const int topMargin = 10;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutSection)
};
