#include "lookandfeel/TitleComponent.h"

#include "lookandfeel/EmbeddedFont.h"

#include "BinaryData.h"

TitleComponent::TitleComponent()
    : TitleComponent (QueloraData::montserrat_bold_ttf, (size_t) QueloraData::montserrat_bold_ttfSize)
{
}

TitleComponent::TitleComponent (const void* fontData, size_t fontDataSize)
    : juce::Label ({}, {})
{
    // The label keeps its own typeface object, so a change of the default look-and-feel cannot restyle the title.
    typeface = EmbeddedFont::load (fontData, fontDataSize, "Montserrat", "Bold");
    auto titleFont = typeface != nullptr ? juce::Font (typeface) : juce::Font (textHeight, juce::Font::bold);
    titleFont.setHeight (textHeight);
    setFont (titleFont);
    setColour (juce::Label::textColourId, juce::Colours::white);
}

TitleComponent::~TitleComponent()
{
    typeface = nullptr;
}
