/*
 * Runs the Python test server as a child process and passes it the listed models through a
 * temporary JSON file of [name, target] pairs. The server's port comes from the first line it
 * prints, and address and fileAddress build URLs on that port.
 */
#include "models/LoopbackServer.h"

namespace testing_support
{
namespace
{
    constexpr int startTimeoutMs = 10000;
    constexpr int lifetimeSeconds = 300;
} // namespace

LoopbackServer::LoopbackServer (const ListedModels& listed)
{
    juce::var pairs;
    for (const auto& [name, target] : listed)
    {
        juce::var pair;
        pair.append (name);
        pair.append (target);
        pairs.append (pair);
    }
    // With no models, no list file is written and no --list option is passed.
    if (! listed.empty())
        listFile.getFile().replaceWithText (juce::JSON::toString (pairs));

    // The lifetime lets the server end by itself if this process never kills it.
    juce::StringArray command { "/usr/bin/python3", juce::String (QUELORA_SOURCE_DIR) + "/tools/testserver/model_test_server.py",
                                "--lifetime", juce::String (lifetimeSeconds) };
    if (! listed.empty())
        command.addArray ({ "--list", listFile.getFile().getFullPathName() });

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return;

    // The first line is the port.
    juce::String line;
    const auto deadline = juce::Time::getMillisecondCounter() + startTimeoutMs;
    // Reading stops at a newline, at end of output, or after 10 seconds. If the process failed to
    // start or the line is not a number, port stays 0 and isRunning reports false.
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        char c = 0;
        if (process.readProcessOutput (&c, 1) != 1)
            break;
        if (c == '\n')
            break;
        line += c;
    }
    port = line.trim().getIntValue();
}

LoopbackServer::~LoopbackServer()
{
    if (process.isRunning())
        process.kill();
}

juce::String LoopbackServer::address (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

juce::String LoopbackServer::fileAddress (const juce::String& mode, const juce::String& name, int size, const juce::String& extraQuery) const
{
    return address ("/files/" + mode + "/" + juce::URL::addEscapeChars (name, false) + "?size=" + juce::String (size)
                    + (extraQuery.isEmpty() ? juce::String() : "&" + extraQuery));
}
} // namespace testing_support
