/*
 * Tests the model selector: the combo box listing the default entry followed by the installed
 * files, the models window it opens over its host, and what closing that window loads. A
 * SelectorHost holds the selector, collects in chosen the paths the selector asks to load, and
 * reports the box's shown text. settle runs the message loop long enough for the asynchronous
 * changes to land. The tests follow the window through getModelsWindow and SafePointer to see when
 * it is gone.
 */
#include <gtest/gtest.h>

#include "models/ModelManager.h"
#include "models/ModelSelectorComponent.h"
#include "models/ModelTestSupport.h"
#include "models/ModelsFolder.h"
#include "models/SelectorHost.h"

using testing_support::clickOn;
using testing_support::ScopedModelsHome;
using testing_support::SelectorHost;

namespace
{
void settle()
{
    // Long enough for the selector's asynchronous change and the table's first tick.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
}

// Pairs each item's text with its id, so both order and numbering are compared.
juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i) + "#" + juce::String (box.getItemId (i)));
    return items;
}

// Returns the row index of a name in the manager's list, or -1 when the name is absent.
int rowOf (const ModelManager& manager, const juce::String& name)
{
    for (size_t i = 0; i < manager.models.size(); ++i)
        if (manager.models[i]->name == name)
            return (int) i;
    return -1;
}
} // namespace

TEST (ModelSelector, ListsDefaultThenTheInstalledModelsAndLoadsNothingOnOpening)
{
    {
        const ScopedModelsHome home;
        SelectorHost host;
        settle();
        // With no installed files, the box holds only default, with id 1 and selected.
        EXPECT_EQ (itemsOf (host.selector->comboBox), juce::StringArray ({ "default#1" }));
        EXPECT_EQ (host.selector->comboBox.getSelectedId(), 1);
        EXPECT_TRUE (home.modelsFolder().isDirectory());   // created for downloads and "local folder"
        EXPECT_TRUE (host.chosen.isEmpty());
    }
    {
        const ScopedModelsHome home;
        for (const auto* name : { "a", "b", "c" })
            home.addFile (juce::String (name) + ".mrvz2", "x");
        juce::StringArray expected { "default#1" };
        int id = 2;
        // The expected ids follow findModelFiles' order from 2, so the test makes no assumption
        // about how files are sorted.
        for (const auto& file : ModelsFolder::findModelFiles())
            expected.add (file.getFileNameWithoutExtension() + "#" + juce::String (id++));

        const auto b = home.modelsFolder().getChildFile ("b.mrvz2").getFullPathName();
        SelectorHost host ("BASE_MODEL", b);
        settle();
        EXPECT_EQ (itemsOf (host.selector->comboBox), expected);
        EXPECT_EQ (host.shownText(), "b");
        // Showing a model at start must not load it.
        EXPECT_TRUE (host.chosen.isEmpty());

        // A path that is not listed clears the selection to id 0 and still loads nothing.
        host.selector->selectModel ("/not/listed.mrvz2");
        EXPECT_EQ (host.selector->comboBox.getSelectedId(), 0);
        settle();
        EXPECT_TRUE (host.chosen.isEmpty());
    }
}

TEST (ModelSelector, ClosingTheModelsWindowReloadsWhatIsShown)
{
    const ScopedModelsHome home;
    const auto a = home.addFile ("a.mrvz2", "x").getFullPathName();
    const auto gone = home.addFile ("gone.mrvz2", "x").getFullPathName();

    const struct
    {
        const char* description;
        juce::String shown;
        bool deleteShownFile;
        juce::StringArray chosen;
        juce::String shownAfter;
    } cases[] = {
        { "default shown", "BASE_MODEL", false, { "BASE_MODEL" }, "default" },
        { "a model shown", a, false, { a }, "a" },
        { "nothing shown", "/not/listed", false, {}, "default" },
        { "shown model deleted meanwhile", gone, true, { "BASE_MODEL" }, "" },
    };
    // Closing loads whatever is shown. Default loads BASE_MODEL, a file loads its path, and an
    // unlisted path loads nothing. A file deleted while the window was open falls back to
    // BASE_MODEL and leaves the box showing no text.
    for (const auto& c : cases)
    {
        SelectorHost host ("BASE_MODEL", c.shown);
        host.selector->showModelsWindow();
        auto* window = host.selector->getModelsWindow();
        ASSERT_NE (window, nullptr);
        if (c.deleteShownFile)
            juce::File (c.shown).deleteFile();

        window->getManager().closeButton.triggerClick();
        settle();
        EXPECT_EQ (host.selector->getModelsWindow(), nullptr) << c.description;
        // Once the window is gone, the host's only remaining child is the selector.
        EXPECT_EQ (host.getNumChildComponents(), 1) << c.description;
        EXPECT_EQ (host.chosen, c.chosen) << c.description;
        EXPECT_EQ (host.shownText(), c.shownAfter) << c.description;
    }
}

TEST (ModelSelector, TheWindowCoversTheHostWithTheManagerLaidOutInside)
{
    const ScopedModelsHome home;
    SelectorHost host;
    host.selector->showModelsWindow();
    auto* window = host.selector->getModelsWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getParentComponent(), &host);
    // The window fills the 400 by 300 host, and the manager sits inside it with a one-pixel inset
    // on every side.
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    auto& manager = window->getManager();
    EXPECT_EQ (manager.getBounds(), juce::Rectangle<int> (1, 1, 398, 298));
    EXPECT_EQ (manager.modelList.getBounds(), juce::Rectangle<int> (8, 28, 382, 248));
    EXPECT_EQ (manager.closeButton.getBounds(), juce::Rectangle<int> (376, 8, 14, 14));
    EXPECT_EQ (manager.localFolderButton.getBounds(), juce::Rectangle<int> (7, 10, 40, 13));
    EXPECT_EQ (manager.refreshButton.getBounds(), juce::Rectangle<int> (51, 10, 30, 13));
    EXPECT_EQ (host.selector->comboBox.getBounds(), juce::Rectangle<int> (120, 0, 190, 18));
    EXPECT_EQ (host.selector->managerButton.getBounds(), juce::Rectangle<int> (25, 25, 260, 20));
}

TEST (ModelSelector, ADoubleClickOnAnInstalledModelShowsAndLoadsIt)
{
    const ScopedModelsHome home;
    const auto a = home.addFile ("a.mrvz2", "x").getFullPathName();
    SelectorHost host;
    host.selector->showModelsWindow();
    auto& manager = host.selector->getModelsWindow()->getManager();
    const auto row = rowOf (manager, "a");
    ASSERT_GE (row, 0);

    // A double-click on the name column picks the row just as one on the status column does.
    manager.modelList.cellDoubleClicked (row, ModelListComponent::nameColumn, clickOn (manager.modelList, 2));
    settle();
    EXPECT_EQ (host.selector->getModelsWindow(), nullptr);
    EXPECT_EQ (host.shownText(), "a");
    EXPECT_EQ (host.chosen, juce::StringArray ({ a }));
}

TEST (ModelSelector, AModelDownloadedWhileTheWindowIsOpenCanBePickedAtOnce)
{
    const ScopedModelsHome home;
    SelectorHost host;
    host.selector->showModelsWindow();
    auto& manager = host.selector->getModelsWindow()->getManager();

    // What a finished download leaves: the file in place and its server entry available.
    const auto file = home.addFile ("fresh.mrvz2", "x").getFullPathName();
    // The entry keeps its server address but is available, and picking it must load the local file
    // of that name, not the address.
    manager.models.push_back (std::make_shared<ModelEntry> ("https://127.0.0.1/fresh", "fresh", (int) manager.models.size() + 1, true));

    manager.modelList.cellDoubleClicked ((int) manager.models.size() - 1, ModelListComponent::statusColumn, clickOn (manager.modelList, 2));
    settle();
    EXPECT_EQ (host.shownText(), "fresh");
    EXPECT_EQ (host.chosen, juce::StringArray ({ file }));
}

TEST (ModelSelector, EscapeClosesTheWindowLikeItsCloseButton)
{
    const ScopedModelsHome home;
    SelectorHost host;
    host.selector->showModelsWindow();
    juce::Component::SafePointer<ModelsWindow> window (host.selector->getModelsWindow());
    ASSERT_NE (window, nullptr);

    // For escape, keyPressed must report the key as handled.
    EXPECT_TRUE (static_cast<juce::Component*> (window.getComponent())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    settle();
    EXPECT_EQ (window, nullptr);
    EXPECT_EQ (host.selector->getModelsWindow(), nullptr);
    // Escape loads the shown default, just as the close button does.
    EXPECT_EQ (host.chosen, juce::StringArray ({ "BASE_MODEL" }));

    // The button opens a new window afterwards.
    host.selector->managerButton.triggerClick();
    settle();
    EXPECT_NE (host.selector->getModelsWindow(), nullptr);
}

TEST (ModelSelector, AWindowWithoutListenerDeletesItselfOnEscape)
{
    const ScopedModelsHome home;
    juce::Component parent;
    juce::Component::SafePointer<ModelsWindow> window (new ModelsWindow());
    parent.addChildComponent (window.getComponent());
    // With no selector to tell, closeButtonPressed deletes the window itself, which also removes
    // it from its parent.
    window->closeButtonPressed();
    EXPECT_EQ (window, nullptr);
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST (ModelSelector, DestroyingTheSelectorTakesAnOpenWindowWithIt)
{
    const ScopedModelsHome home;
    SelectorHost host;
    host.selector->showModelsWindow();
    juce::Component::SafePointer<ModelsWindow> window (host.selector->getModelsWindow());
    ASSERT_NE (window, nullptr);

    // Resetting the selector destroys the open window at once, before any message runs. The later
    // settle lets pending messages run with both already gone.
    host.selector.reset();
    EXPECT_EQ (window, nullptr);
    EXPECT_EQ (host.getNumChildComponents(), 0);
    settle();
}
