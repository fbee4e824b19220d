/*
 * Checks where the Models folder lies, which model names and server addresses are accepted, and
 * what the model scan finds. Every test that touches files first creates a ScopedModelsHome, so
 * HOME and the server address come from a temporary folder and not from the user's environment.
 */
#include <gtest/gtest.h>

#include "models/ModelManager.h"
#include "models/ModelServer.h"
#include "models/ModelsFolder.h"
#include "models/ModelTestSupport.h"

#include <algorithm>

using testing_support::ScopedModelsHome;

TEST (ModelsFolder, LiesUnderTheUsersApplicationData)
{
    const ScopedModelsHome home;
    // This relies on ScopedModelsHome, which throws unless the Models folder follows the temporary
    // HOME.
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Morvane/Quelora/Models");
    EXPECT_EQ (ModelsFolder::get(), expected);
}

TEST (ModelsFolder, ServerNamesThatAreNoPlainFileNamesAreRefused)
{
    const ScopedModelsHome home;
    // The safe flag is expected both from isSafeModelName and from whether fileFor returns a file,
    // so the two must agree on every name. The list includes invisible, bidirectional and tag
    // characters, which must be refused, next to accented and CJK names, which must be kept.
    const struct
    {
        const char* name;
        bool safe;
    } cases[] = {
        { "voice", true },      { "Voice 2.1", true },   { "", false },          { ".", false },       { "..", false },
        { "~voice", false },    { "a/b", false },        { "../voice", false },  { "a\\b", false },    { "a:b", false },
        { "what?", false },     { "tab\there", false },  { "line\nbreak", false }, { "voice.", true },
        // Unseen characters, and ones that reorder how the name reads.
        { "evil\u202Egpj.exe", false }, { "zero\u200Bwidth", false }, { "soft\u00ADhyphen", false },
        { "next\u0085line", false },    { "del\x7f", false },         { "line\u2028separator", false },
        { "byte\uFEFFmark", false },    { "iso\u2066late", false },   { "tag\U000E0041", false },
        { "unassigned\U000E0011tag", false },
        { "Stimme \u00FC", true },      { "\u58F0\u97F3", true },     { "caf\u00E9 \u2013 2", true },
    };
    for (const auto& c : cases)
    {
        const auto name = juce::String::fromUTF8 (c.name);
        EXPECT_EQ (ModelsFolder::isSafeModelName (name), c.safe) << c.name;
        const auto file = ModelsFolder::fileFor (name, ".mrvz2");
        EXPECT_EQ (file.has_value(), c.safe) << c.name;
        if (file)
        {
            // An accepted name must land directly in the Models folder, never in a subfolder or
            // outside it.
            EXPECT_EQ (file->getParentDirectory(), ModelsFolder::get()) << c.name;
        }
    }
    // A name longer than a file name may be is changed by createLegalFileName, so refused.
    EXPECT_FALSE (ModelsFolder::isSafeModelName (juce::String::repeatedString ("x", 200)));
}

TEST (ModelServer, OnlyHttpsAndLoopbackHttpAddressesAreAccepted)
{
    const struct
    {
        const char* address;
        bool accepted;
    } cases[] = {
        { "https://models.example.com/m.mrvz2", true },
        { "HTTPS://models.example.com/m", true },
        { "http://127.0.0.1:8080/m", true },
        { "http://localhost/m", true },
        { "http://[::1]:9/m", true },
        { "http://models.example.com/m", false },
        { "http://10.0.0.1/m", false },
        { "http://127.0.0.1@10.0.0.1/m", false },
        { "http://127.0.0.1.example.com/m", false },
        { "file:///etc/passwd", false },
        { "ftp://127.0.0.1/m", false },
        { "https://", false },
        { "javascript:alert(1)", false },
        { " https://models.example.com/m", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ModelServer::isAcceptableAddress (c.address), c.accepted) << c.address;
}

TEST (ModelServer, TheListAddressComesFromTheEnvironmentAndNeedsAUsableServer)
{
    {
        // The trailing slash of the prefix is not doubled: "prefix/" followed by
        // "algorithms/models".
        const ScopedModelsHome home ("http://127.0.0.1:1234/prefix/");
        EXPECT_EQ (ModelServer::modelListAddress(), "http://127.0.0.1:1234/prefix/algorithms/models");
    }
    {
        // Plain http to a non-loopback host is not usable, so no list address is produced.
        const ScopedModelsHome home ("http://models.example.com");
        EXPECT_EQ (ModelServer::modelListAddress(), "");
    }
}

TEST (ModelManager, ScanListsModelFilesAtAnyDepthWhateverTheCaseOfTheExtension)
{
    const ScopedModelsHome home;
    // The scan must keep matches at any depth, with any case of the extension, and hidden ones. It
    // must skip other extensions, ".mrvz2.temp" download files, and a directory whose name ends in
    // .mrvz2.
    home.addFile ("a.mrvz2", "x");
    home.addFile ("sub/a.mrvz2", "x");
    home.addFile ("C.MRVZ2", "x");
    home.addFile (".hidden.mrvz2", "x");
    home.addFile ("a.txt", "x");
    home.addFile ("a.mrvz2.temp", "x");
    home.modelsFolder().getChildFile ("b.mrvz2").createDirectory();

    ModelManager manager;
    juce::StringArray names;
    for (const auto& entry : manager.models)
    {
        names.add (entry->name);
        EXPECT_TRUE (entry->available.load());
        EXPECT_EQ (entry->progress.load(), -1);
        EXPECT_TRUE (juce::File (entry->path).existsAsFile()) << entry->path;
    }
    // A case-sensitive sort orders by code point, which puts ".hidden" before "C" before "a". The
    // two "a" entries come from the top level and from sub.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ ".hidden", "C", "a", "a" }));
    // Ids are numbered from 1 in list order.
    for (size_t i = 0; i < manager.models.size(); ++i)
        EXPECT_EQ (manager.models[i]->id, (int) i + 1);
}

TEST (ModelManager, WithoutAFolderOrAServerTheListIsEmpty)
{
    const ScopedModelsHome home;
    ModelManager manager;
    EXPECT_TRUE (manager.models.empty());
    EXPECT_FALSE (manager.isFetching());
    // Building a manager must not create the Models folder.
    EXPECT_FALSE (home.modelsFolder().exists());
}

TEST (ModelsFolder, TheScanStaysOutOfLinkedFoldersAndWithinItsDepthAndEntryBounds)
{
    const ScopedModelsHome home;
    const auto folder = home.modelsFolder();
    home.addFile ("top.mrvz2", "x");

    // A link to a folder elsewhere (a link to "/" would make the scan endless) and one back up.
    const juce::TemporaryFile elsewhere;
    ASSERT_TRUE (elsewhere.getFile().getChildFile ("outside.mrvz2").create());
    ASSERT_TRUE (elsewhere.getFile().createSymbolicLink (folder.getChildFile ("elsewhere"), true));
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("loop"), true));
    // A linked model file is still a file in the folder.
    ASSERT_TRUE (elsewhere.getFile().getChildFile ("outside.mrvz2").createSymbolicLink (folder.getChildFile ("linked.mrvz2"), true));

    juce::String deepest;
    // Each step nests the file one folder deeper, so depth n sits inside n "d" folders. The file
    // at maxScanDepth + 1 must be left out.
    for (int depth = 1; depth <= ModelsFolder::maxScanDepth + 1; ++depth)
    {
        deepest += "d/";
        home.addFile (deepest + "depth" + juce::String (depth) + ".mrvz2", "x");
    }

    juce::StringArray names;
    for (const auto& file : ModelsFolder::findModelFiles())
        names.add (file.getFileNameWithoutExtension());
    names.sort (false);
    // "linked" is expected because a linked file counts, while "outside" must not appear because
    // linked folders are not followed.
    juce::StringArray expected { "top", "linked" };
    for (int depth = 1; depth <= ModelsFolder::maxScanDepth; ++depth)
        expected.add ("depth" + juce::String (depth));
    expected.sort (false);
    EXPECT_EQ (names.joinIntoString (" "), expected.joinIntoString (" "));

    // A crowded folder: the scan looks at a bounded number of entries.
    const auto crowded = folder.getChildFile ("crowded");
    ASSERT_TRUE (crowded.createDirectory());
    // These maxScanEntries files, added to the ones already present, push the scan past its entry
    // bound, so it must return fewer files than that bound.
    for (int i = 0; i < ModelsFolder::maxScanEntries; ++i)
        ASSERT_TRUE (crowded.getChildFile ("m" + juce::String (i) + ".mrvz2").create());
    EXPECT_LT (ModelsFolder::findModelFiles().size(), ModelsFolder::maxScanEntries);
}
