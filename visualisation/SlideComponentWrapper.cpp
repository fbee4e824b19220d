/*
 * Holds unowned pages as safe pointers and shows one at a time inside the frame. Sideways drags on
 * the wrapper, or on any page it listens to as a mouse listener, become steps to the previous or
 * next page. dragOffset records the distance already spent so that one long drag can step several
 * pages, and mouseUp clears it.
 */
#include "visualisation/SlideComponentWrapper.h"

SlideComponentWrapper::~SlideComponentWrapper()
{
    // Pages outlive the wrapper in the editor; a page must not call back into a wrapper that has gone.
    for (auto& page : pages)
        if (page != nullptr)
            page->removeMouseListener (this);
}

void SlideComponentWrapper::addPage (juce::Component* page)
{
    jassert (page != nullptr);
    pages.add (page);
    page->addMouseListener (this, false);
    addAndMakeVisible (page);
}

juce::Rectangle<int> SlideComponentWrapper::pageBounds() const
{
    return { frameInset, frameInset,
             juce::jmax (0, getWidth() - 2 * frameInset), juce::jmax (0, getHeight() - 2 * frameInset) };
}

void SlideComponentWrapper::showPage (int index)
{
    const int n = pages.size();
    if (n == 0)
        return;

    if (auto* shown = pages[currentPage].getComponent())
        shown->setVisible (false);
    // With 3 pages, index 3 becomes 0 and any negative index becomes 2.
    const int i = (index >= 0 ? index : n - 1) % n;
    currentPage = i;
    if (auto* page = pages[i].getComponent())
    {
        page->setBounds (pageBounds());
        page->setVisible (true);
    }
}

void SlideComponentWrapper::mouseDrag (const juce::MouseEvent& e)
{
    const int dx = e.getDistanceFromDragStartX();
    // Dragging left steps back: at dx = −101 the previous page shows and the offset becomes 100,
    // so the next step back needs dx below −200.
    if (dx + dragOffset < -dragThreshold)
    {
        showPage (currentPage - 1);
        dragOffset += dragThreshold;
    }
    if (dx - dragOffset > dragThreshold)
    {
        showPage (currentPage + 1);
        dragOffset += dragThreshold;
    }
}

void SlideComponentWrapper::mouseUp (const juce::MouseEvent&)
{
    dragOffset = 0;
}

void SlideComponentWrapper::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colour (frameColour));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void SlideComponentWrapper::resized()
{
    if (! pages.isEmpty())
        if (auto* page = pages[currentPage].getComponent())
            page->setBounds (pageBounds());
}
