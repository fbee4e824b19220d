#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The product name in the plug-in window's header: white, Montserrat Bold, 25 pixels high. */
class TitleComponent : public juce::Label
{
public:
    /** Uses the embedded Montserrat Bold. */
    TitleComponent();

    /** Uses the given font data instead; when it is not Montserrat Bold, JUCE's default bold font is used. */
    TitleComponent (const void* fontData, size_t fontDataSize);

    ~TitleComponent() override;

    static constexpr float textHeight = 25.0f;

private:
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleComponent)
};
