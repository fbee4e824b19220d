#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace testing_support
{
/** Models of the server's "ok" list, as (name, file path or address) pairs. */
using ListedModels = std::vector<std::pair<juce::String, juce::String>>;

/**
    The loopback model server of tools/testserver, started for one test: 127.0.0.1, a free port,
    and it ends with the test (killed here, and by itself when this process goes away).
*/
class LoopbackServer
{
public:
    explicit LoopbackServer (const ListedModels& listed = {});
    ~LoopbackServer();

    bool isRunning() const noexcept { return port > 0; }

    /** "http://127.0.0.1:PORT" followed by a path. */
    juce::String address (const juce::String& path = {}) const;

    /** The address of a model file served in one of the server's modes, e.g. "len", "nolen". */
    juce::String fileAddress (const juce::String& mode, const juce::String& name, int size, const juce::String& extraQuery = {}) const;

private:
    juce::ChildProcess process;
    juce::TemporaryFile listFile;
    int port = 0;
};
} // namespace testing_support
