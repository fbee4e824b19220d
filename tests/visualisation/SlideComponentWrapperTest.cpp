#include <gtest/gtest.h>

#include "visualisation/GainCurveTestSupport.h"
#include "visualisation/SlideComponentWrapper.h"

using gain_curve_test::mouseEvent;

namespace
{
struct ThreePages
{
    ThreePages()
    {
        wrapper.setSize (200, 100);
        for (auto& p : pages)
            wrapper.addPage (&p);
        wrapper.showPage (0);
    }
    juce::Component pages[3];
    SlideComponentWrapper wrapper;   // after the pages, so it goes first, as in the editor
};
} // namespace

TEST (SlideComponentWrapper, ShowPageWrapsIndicesAndPlacesThePageInsideTheFrame)
{
    const std::pair<int, int> cases[] = { { -1, 2 }, { -5, 2 }, { 3, 0 }, { 7, 1 }, { 1, 1 }, { 0, 0 } };
    for (const auto& [index, expected] : cases)
    {
        ThreePages t;
        t.wrapper.showPage (index);
        EXPECT_EQ (t.wrapper.getCurrentPage(), expected) << index;
        EXPECT_TRUE (t.pages[expected].isVisible()) << index;
        EXPECT_EQ (t.pages[0].isVisible(), expected == 0) << index;   // the page shown before is hidden
        EXPECT_EQ (t.pages[expected].getBounds(), juce::Rectangle<int> (2, 2, 196, 96)) << index;
    }

    ThreePages tiny;
    tiny.wrapper.setSize (3, 40);
    EXPECT_EQ (tiny.pages[0].getBounds(), juce::Rectangle<int> (2, 2, 0, 36));

    SlideComponentWrapper empty;
    empty.setSize (50, 50);
    empty.showPage (3);
    EXPECT_EQ (empty.getCurrentPage(), 0);
    const auto frame = empty.createComponentSnapshot (empty.getLocalBounds());
    EXPECT_EQ (frame.getPixelAt (0, 25).getARGB(), 0xff666666u);    // white at alpha 0x66 over black
    EXPECT_EQ (frame.getPixelAt (49, 25).getARGB(), 0xff666666u);
    EXPECT_EQ (frame.getPixelAt (1, 25).getARGB(), 0xff000000u);
}

// A sideways drag switches a page beyond 100 px each way; what one switch used up counts
// against the other direction until the button goes up.
TEST (SlideComponentWrapper, DraggingSwitchesPagesBeyondTheThreshold)
{
    struct Case
    {
        std::vector<int> distances;   // successive positions of one drag, from its start
        int expectedPage;
    };
    const Case cases[] = {
        { { 100 }, 0 },
        { { 101 }, 1 },
        { { -100 }, 0 },
        { { -101 }, 2 },
        { { 101, 201 }, 2 },
        { { 101, -150 }, 1 },   // back past the start, but not beyond -200
        { { 101, -201 }, 0 },
        { { -101, -150, -201 }, 1 },
    };
    for (const auto& c : cases)
    {
        ThreePages t;
        const juce::Point<int> start (100, 50);
        for (int dx : c.distances)
            t.wrapper.mouseDrag (mouseEvent (t.pages[0], start, start.translated (dx, 0)));
        EXPECT_EQ (t.wrapper.getCurrentPage(), c.expectedPage) << c.distances.back();
        t.wrapper.mouseUp (mouseEvent (t.pages[0], start, start));

        // After the button went up a new drag starts afresh.
        const int before = t.wrapper.getCurrentPage();
        t.wrapper.mouseDrag (mouseEvent (t.pages[0], start, start.translated (101, 0)));
        EXPECT_EQ (t.wrapper.getCurrentPage(), (before + 1) % 3);
    }

    // One page, as in the plug-in window: every switch selects it again.
    juce::Component page;
    SlideComponentWrapper single;
    single.setSize (100, 60);
    single.addPage (&page);
    single.showPage (0);
    single.mouseDrag (mouseEvent (single, { 0, 0 }, { 150, 0 }));
    EXPECT_EQ (single.getCurrentPage(), 0);
    EXPECT_TRUE (page.isVisible());
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (2, 2, 96, 56));
}
