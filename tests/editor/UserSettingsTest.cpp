/*
 * Checks how the editor keeps per-user settings in an XML properties file: restoring the UI scale
 * and signal view, delaying and merging writes, and refusing damaged or hostile files. Each test
 * or case runs under its own ScopedEditorHome. It then writes a settings file, either through
 * home.writeSettings or as raw bytes, builds a processor and editor, and reads the desktop scale,
 * toggle states and stored values back. Writes are seen through file existence, modification times
 * and the message loop, because saving waits for a delay or for the editor or settings object to
 * be destroyed.
 */
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "editor/UserSettings.h"
#include "editor/UserSettingsFile.h"
#include "plugin/LunaroAudioProcessor.h"
#include "support/TestSignals.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::runMessagesUntil;
using testing_support::ScopedEditorHome;

namespace
{
// The editor's scale takes effect as the desktop-wide factor, so tests read the scale here rather
// than from component sizes.
float globalScale()
{
    return juce::Desktop::getInstance().getGlobalScaleFactor();
}

// Returns the val attribute of the first VALUE child whose name matches key. The two
// angle-bracketed markers set an unparsable or missing file apart from a file that lacks the key,
// since no test stores either text.
juce::String storedValue (const char* key)
{
    auto xml = juce::parseXML (UserSettings::file());
    if (xml == nullptr)
        return "<no file>";
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == key)
            return value->getStringAttribute ("val");
    return "<no value>";
}

// Concatenates n copies of s; an n of 0 or less gives an empty string. Used to build thousands of
// nested open and close tags.
std::string repeated (const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

/** A settings file holding many keys, "ui_scaling" = "2x" among them. */
std::string manyKeys (int count)
{
    // ui_scaling comes first and k1 … k(count-1) follow, so manyKeys (n) holds exactly n VALUE
    // elements; manyKeys (3), for example, holds ui_scaling, k1 and k2.
    std::string text = "<PROPERTIES><VALUE name=\"ui_scaling\" val=\"2x\"/>";
    for (int i = 1; i < count; ++i)
        text += "<VALUE name=\"k" + std::to_string (i) + "\" val=\"v\"/>";
    return text + "</PROPERTIES>";
}

/** A settings file as juce::PropertiesFile writes it in another of its forms. */
std::string juceFileOfForm (juce::PropertiesFile::StorageFormat format)
{
    // A real juce::PropertiesFile writes the scaling value with the app's own options but another
    // storage format, so the bytes are genuine output of that form.
    const auto file = juce::File::createTempFile ("settings");
    auto options = UserSettings::options();
    options.storageFormat = format;
    {
        // properties saves its pending value when it is destroyed at the end of this scope, which
        // must happen before the bytes are loaded below.
        juce::PropertiesFile properties (file, options);
        properties.setValue (UserSettings::scalingKey, UserSettings::scaling2x);
    }
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    file.deleteFile();
    // Copies by size rather than as a C string, so null bytes in the binary forms are kept.
    return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
}
} // namespace

TEST (UserSettings, IsQueloraDotSettingsInTheMorvaneFolderOfTheApplicationData)
{
    const ScopedEditorHome home;
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Morvane")
                              .getChildFile ("Quelora.settings");
    EXPECT_EQ (UserSettings::file(), expected);
    // The 3000 ms saving delay is the one the two-click test below measures against.
    EXPECT_EQ (UserSettings::options().millisecondsBeforeSaving, 3000);
}

TEST (UserSettings, RestoresTheStoredScaleAndIgnoresUnknownTexts)
{
    struct Case
    {
        const char* stored;   // nullptr: no file at all
        float scale;
        bool buttonOn;
    };
    // Only the exact text "2x" turns scaling on. "1x", unknown text, empty text and a different
    // case all give scale 1 with the button off, and the 2x scale leaves the editor's own width at
    // 550.
    const Case cases[] = {
        { nullptr, 1.0f, false },
        { "2x", 2.0f, true },
        { "1x", 1.0f, false },
        { "3x", 1.0f, false },
        { "", 1.0f, false },
        { "2X", 1.0f, false },
    };
    for (const auto& c : cases)
    {
        // A fresh home for each case, so no case sees another's file.
        const ScopedEditorHome home;
        if (c.stored != nullptr)
            home.writeSettings ({ { UserSettings::scalingKey, c.stored } });
        // Read before the editor exists, so any write during or after its life would change this
        // time.
        const auto before = UserSettings::file().getLastModificationTime();

        auto processor = testing_support::makeProcessor();
        {
            LunaroAudioProcessorEditor editor (*processor);
            EditorTestAccess a (editor);
            EXPECT_EQ (globalScale(), c.scale) << (c.stored ? c.stored : "no file");
            EXPECT_EQ (a.scaleButton().getToggleState(), c.buttonOn) << (c.stored ? c.stored : "no file");
            EXPECT_EQ (editor.getWidth(), 550);
        }
        // Restoring is no change: closing the window writes nothing.
        EXPECT_EQ (UserSettings::file().existsAsFile(), c.stored != nullptr);
        EXPECT_EQ (UserSettings::file().getLastModificationTime(), before);
    }
}

TEST (UserSettings, ShowsTheSignalViewShownLast)
{
    struct Case
    {
        const char* stored;   // nullptr: no value
        bool waveform;
    };
    // Only the exact text "waveform" selects the waveform view; no value, "spectrogram" and
    // "Waveform" all show the spectrogram. The timers are checked as well, so the hidden view has
    // no timer running.
    for (const auto& c : { Case { nullptr, false }, Case { "waveform", true }, Case { "spectrogram", false }, Case { "Waveform", false } })
    {
        const ScopedEditorHome home;
        if (c.stored != nullptr)
            home.writeSettings ({ { SignalViewComponent::settingsKey, c.stored } });
        auto processor = testing_support::makeProcessor();
        LunaroAudioProcessorEditor editor (*processor);
        EditorTestAccess a (editor);
        auto& view = a.signalView();
        const auto* name = c.stored != nullptr ? c.stored : "no value";
        EXPECT_EQ (view.waveformView.isVisible(), c.waveform) << name;
        EXPECT_EQ (view.waveformView.isTimerRunning(), c.waveform) << name;
        EXPECT_EQ (view.spectrogramView.isVisible(), ! c.waveform) << name;
        EXPECT_EQ (view.spectrogramView.isTimerRunning(), ! c.waveform) << name;

        // From now on a switch is stored.
        view.showWaveform();
        // Read from the editor's settings object rather than the file, because the file write
        // waits for the saving delay.
        EXPECT_EQ (a.userSettings().getValue (SignalViewComponent::settingsKey), "waveform") << name;
    }
}

// Two clicks within the saving delay cost one write, of the last value, about 3 s after the second click.
TEST (UserSettings, TwoScaleClicksWithinThreeSecondsGiveOneWrite)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    LunaroAudioProcessorEditor editor (*processor);
    EditorTestAccess a (editor);
    const auto file = UserSettings::file();

    // The toggle is awaited through the message loop because triggerClick delivers the click
    // asynchronously.
    a.scaleButton().triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&] { return a.scaleButton().getToggleState(); }, 1000));
    EXPECT_EQ (globalScale(), 2.0f);
    // Taken once the toggle is seen, so it is at or after the real moment of the click.
    const auto firstClick = juce::Time::getMillisecondCounter();

    // 1500 ms keeps the second click well inside the 3000 ms delay started by the first.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    a.scaleButton().triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&] { return ! a.scaleButton().getToggleState(); }, 1000));
    EXPECT_EQ (globalScale(), 1.0f);
    const auto secondClick = juce::Time::getMillisecondCounter();

    // Past the point where a write after the first click would have happened.
    runMessagesUntil ([&] { return juce::Time::getMillisecondCounter() > firstClick + 3400; }, 5000);
    // With clicks near 0 and 1500 ms, a write timed from the first click would land near 3000 ms
    // and one timed from the second near 4500 ms. At 3400 ms the file must therefore still be
    // absent.
    EXPECT_FALSE (file.existsAsFile()) << "written before 3 s had passed since the last change";

    ASSERT_TRUE (runMessagesUntil ([&] { return file.existsAsFile(); }, 3000));
    // 2900 rather than 3000 leaves room for timer granularity and for secondClick having been read
    // only after the toggle was seen.
    EXPECT_GE (juce::Time::getMillisecondCounter() - secondClick, 2900u);
    // The second click turned scaling off again, so the single write holds the last value, "1x".
    EXPECT_EQ (storedValue (UserSettings::scalingKey), "1x");
}

TEST (UserSettings, APendingChangeIsWrittenWhenTheWindowCloses)
{
    const ScopedEditorHome home;
    auto processor = testing_support::makeProcessor();
    {
        LunaroAudioProcessorEditor editor (*processor);
        // The change is pending while the editor lives; destroying it at the end of this scope is
        // what writes the file.
        editor.setUIScale (2.0f);
        EXPECT_FALSE (UserSettings::file().existsAsFile());
    }
    EXPECT_EQ (storedValue (UserSettings::scalingKey), "2x");
}

TEST (UserSettings, ScalesOtherThanOneAndTwoAreAppliedButNotStored)
{
    const ScopedEditorHome home;
    home.writeSettings ({ { UserSettings::scalingKey, "1x" } });
    auto processor = testing_support::makeProcessor();
    {
        LunaroAudioProcessorEditor editor (*processor);
        EditorTestAccess a (editor);
        // 1.5 reaches the desktop but is neither 1x nor 2x, so the button stays off and nothing
        // new is stored for it.
        editor.setUIScale (1.5f);
        EXPECT_EQ (globalScale(), 1.5f);
        EXPECT_FALSE (a.scaleButton().getToggleState());
        editor.setUIScale (2.0f);
        EXPECT_TRUE (a.scaleButton().getToggleState());
        // Width and height stay at the unscaled 550 × 460 at any scale.
        EXPECT_EQ (editor.getWidth(), 550);
        EXPECT_EQ (editor.getHeight(), 460);
    }
    // Only scales 1 and 2 map to stored texts, so the file ends with the "2x" set after 1.5.
    EXPECT_EQ (storedValue (UserSettings::scalingKey), "2x");
}

// What JUCE's PropertiesFile wrote reads the same, and what is written now is byte for byte what it wrote.
TEST (UserSettings, FilesOfTheEarlierWriterReadAndNewFilesKeepItsForm)
{
    const ScopedEditorHome home;
    // The third key and value contain &, <, >, and both quote marks. Reading must undo the
    // escaping exactly, and writing must redo it exactly.
    home.writeSettings ({ { UserSettings::scalingKey, "2x" }, { SignalViewComponent::settingsKey, "waveform" }, { "other & <key>", "a\"b'c<d>&e" } });
    juce::MemoryBlock earlier;
    ASSERT_TRUE (UserSettings::file().loadFileAsData (earlier));

    UserSettingsFile settings;
    EXPECT_EQ (settings.getAllProperties().size(), 3);
    EXPECT_EQ (settings.getValue (UserSettings::scalingKey), "2x");
    EXPECT_EQ (settings.getValue (SignalViewComponent::settingsKey), "waveform");
    EXPECT_EQ (settings.getValue ("other & <key>"), "a\"b'c<d>&e");
    // A file just read holds no pending change, so nothing would be written back.
    EXPECT_FALSE (settings.needsToBeSaved());

    // toText must give the earlier file's bytes exactly, declaration and escaping included.
    EXPECT_EQ (UserSettingsFile::toText (settings.getAllProperties()), earlier.toString().toStdString());
}

// Files that JUCE's own reader would take "2x" from, or hang, exhaust memory or overflow the stack on.
TEST (UserSettings, AnUnusableFileReadsAsNoSettings)
{
    // Only the size-limit case carries this declaration; the other cases start at their first
    // element.
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
    const std::string good = "<VALUE name=\"ui_scaling\" val=\"2x\"/>";
    // Each case carries a ui_scaling of "2x" in some form. An empty result therefore shows the
    // whole file was dropped, not just its bad part.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "deep nesting in a value", "<PROPERTIES>" + good + "<VALUE name=\"a\">" + repeated ("<a>", 9000) + repeated ("</a>", 9000) + "</VALUE></PROPERTIES>" },
        { "processing instruction in a value", "<PROPERTIES><VALUE name=\"ui_scaling\" val=\"2x\"><a><?x?>t</a></VALUE></PROPERTIES>" },
        { "document type with an entity", "<!DOCTYPE PROPERTIES [<!ENTITY s \"2x\">]><PROPERTIES><VALUE name=\"ui_scaling\" val=\"&s;\"/></PROPERTIES>" },
        { "compressed binary form", juceFileOfForm (juce::PropertiesFile::storeAsCompressedBinary) },
        { "binary form", juceFileOfForm (juce::PropertiesFile::storeAsBinary) },
        { "more keys than the limit", manyKeys (UserSettingsFile::maxKeys + 1) },
        { "larger than the limit", header + "<PROPERTIES>" + good + "<!--" + std::string (UserSettingsFile::maxFileBytes, '-') + "--></PROPERTIES>" },
        { "invalid UTF-8", "<PROPERTIES>" + good + "<VALUE name=\"x\" val=\"\xfb\"/></PROPERTIES>" },
        { "another root", "<Quelora>" + good + "</Quelora>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScopedEditorHome home;
        const auto file = UserSettings::file();
        file.getParentDirectory().createDirectory();
        // replaceWithData writes the bytes unchanged, so the binary forms and the invalid UTF-8
        // byte reach the reader exactly as built.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        UserSettingsFile settings;
        // Zero properties means the "2x" in the same file was dropped too.
        EXPECT_EQ (settings.getAllProperties().size(), 0);
    }

    // An element after text inside a value's element: JUCE's single-line writer, which turns such a
    // value back into text, passed a null line break to strlen there.
    {
        const ScopedEditorHome home;
        UserSettings::file().getParentDirectory().createDirectory();
        // This file is usable: the 2x still reads, and the oddly nested value is kept rather than
        // refused.
        UserSettings::file().replaceWithText ("<PROPERTIES>" + good + "<VALUE name=\"x\"><a><b>t<c/></b></a></VALUE></PROPERTIES>");
        const UserSettingsFile settings;
        EXPECT_EQ (settings.getValue (UserSettings::scalingKey), "2x");
        // x comes back as its element markup in text form.
        EXPECT_TRUE (settings.getValue ("x").startsWith ("<a>"));
    }

    // The limits themselves still read.
    const ScopedEditorHome home;
    UserSettings::file().getParentDirectory().createDirectory();
    // Exactly maxKeys keys, one fewer than the refused case, must still read.
    UserSettings::file().replaceWithText (manyKeys (UserSettingsFile::maxKeys));
    EXPECT_EQ (UserSettingsFile().getValue (UserSettings::scalingKey), "2x");
}

TEST (UserSettings, AFifoInPlaceOfTheFileNeitherBlocksTheWindowNorIsWrittenInto)
{
    const ScopedEditorHome home;
    const auto file = UserSettings::file();
    file.getParentDirectory().createDirectory();
    // A named pipe at the settings path: a plain blocking open for reading would wait until some
    // writer opened it.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    // Opening on another thread turns a block into a timeout here instead of a hung test.
    auto opened = std::async (std::launch::async, [] { return std::make_unique<UserSettingsFile>(); });
    // Far beyond any read of a small file, far below for ever.
    if (opened.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        ADD_FAILURE() << "opening the settings blocked on the FIFO";
        // A non-blocking open for writing releases a reader stuck in open, so the worker can
        // finish and opened.wait() returns.
        const int writer = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close (writer);
        opened.wait();
    }
    auto settings = opened.get();
    EXPECT_EQ (settings->getAllProperties().size(), 0);

    settings->setValue (UserSettings::scalingKey, UserSettings::scaling2x);
    // The save must put a regular file where the pipe was. lstat inspects the path itself, so a
    // link or FIFO left there would fail the check.
    EXPECT_TRUE (settings->saveIfNeeded());
    struct stat status {};
    ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &status), 0);
    ASSERT_TRUE (S_ISREG (status.st_mode));
    EXPECT_EQ (storedValue (UserSettings::scalingKey), "2x");
}

TEST (UserSettings, WritingReplacesALinkInsteadOfWritingThroughIt)
{
    const ScopedEditorHome home;
    const auto file = UserSettings::file();
    file.getParentDirectory().createDirectory();
    const auto elsewhere = file.getSiblingFile ("elsewhere.txt");
    elsewhere.replaceWithText ("not the settings");
    // Makes the settings path a symbolic link to elsewhere, replacing anything already there.
    ASSERT_TRUE (elsewhere.createSymbolicLink (file, true));

    {
        UserSettingsFile settings;
        // No explicit save is made; the value is written when settings is destroyed at the end of
        // this scope.
        settings.setValue (UserSettings::scalingKey, UserSettings::scaling1x);
    }
    // The link's target keeps its text, and the settings path becomes a regular file holding the
    // new value.
    EXPECT_EQ (elsewhere.loadFileAsString(), "not the settings");
    EXPECT_FALSE (file.isSymbolicLink());
    EXPECT_EQ (storedValue (UserSettings::scalingKey), "1x");
}

// A file the window cannot use gives the defaults, and the next change replaces it with a good one.
TEST (UserSettings, AnUnusableFileMeansTheDefaultsUntilTheNextWrite)
{
    const ScopedEditorHome home;
    const auto file = UserSettings::file();
    file.getParentDirectory().createDirectory();
    // A processing instruction inside a value makes the whole file unusable, so the editor starts
    // at scale 1 despite the "2x" in it.
    file.replaceWithText ("<PROPERTIES><VALUE name=\"ui_scaling\" val=\"2x\"><a><?x?>t</a></VALUE></PROPERTIES>");
    auto processor = testing_support::makeProcessor();
    {
        LunaroAudioProcessorEditor editor (*processor);
        EditorTestAccess a (editor);
        EXPECT_EQ (globalScale(), 1.0f);
        EXPECT_FALSE (a.scaleButton().getToggleState());
        editor.setUIScale (2.0f);
    }
    // The change made after the bad read replaced the file with a good one when the editor closed.
    EXPECT_EQ (storedValue (UserSettings::scalingKey), "2x");
}
