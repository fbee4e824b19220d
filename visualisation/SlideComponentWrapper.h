#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Shows one of its pages at a time inside a 2 px frame and moves to the next or previous page
    when the mouse is dragged sideways by more than dragThreshold pixels, on the frame or on a page.
    Pages are not owned; the wrapper stops listening to them when it goes.
*/
class SlideComponentWrapper : public juce::Component
{
public:
    SlideComponentWrapper() = default;
    ~SlideComponentWrapper() override;

    /** Appends a page as a visible child and listens to its drags; call showPage afterwards. */
    void addPage (juce::Component* page);

    /** Shows one page; a negative index shows the last, an index past the end wraps to the front. */
    void showPage (int index);

    int getCurrentPage() const noexcept { return currentPage; }
    int getNumPages() const noexcept { return pages.size(); }

    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int frameInset = 2;
    static constexpr juce::uint32 frameColour = 0x66ffffff;

private:
    juce::Rectangle<int> pageBounds() const;

    // Safe pointers, so a page that goes first is simply skipped when the wrapper lets go of its pages.
    juce::Array<juce::Component::SafePointer<juce::Component>> pages;
    int currentPage = 0;
    int dragOffset = 0;   // drag distance already spent on page switches, either direction
    int dragThreshold = 100;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlideComponentWrapper)
};
