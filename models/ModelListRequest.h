#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/**
    The model-list request: a POST of product and machine to the server's "/algorithms/models",
    run on a thread of its own so the window never waits for the network. The answer (XML, a
    "Response" root with "url" children naming models by their "name" attribute) reaches the
    callback on the message thread, unless the request has been destroyed meanwhile.
*/
class ModelListRequest : private juce::Thread,
                         private juce::Timer
{
public:
    static constexpr int maxAnswerBytes = 32767;
    /** The whole request, however slowly a server trickles its answer, ends by this time. */
    static constexpr int overallTimeoutMs = 15000;
    /** Longer than any network time-out, so the thread is never killed; a cancelled stream
        returns within one network poll long before. */
    static constexpr int stopTimeoutMs = 15000;

    struct ServerModel
    {
        juce::String name;
        juce::String address;
    };

    /** Receives the server's models; not called when the request failed. */
    using Callback = std::function<void (std::vector<ServerModel>)>;

    /** Starts the request at once. Message thread. */
    ModelListRequest (const juce::String& listAddress, Callback onAnswer);
    ~ModelListRequest() override;

    /** Whether the answer is still outstanding. */
    bool isPending() const noexcept { return isThreadRunning(); }

    /** Reads an answer of at most maxAnswerBytes; nothing when the stream fails, announces 0 or
        more than maxAnswerBytes, or delivers fewer bytes than it announced. */
    static std::optional<std::string> readAnswer (juce::WebInputStream& stream);

    /** The models an answer lists, in document order; empty when the bytes are not a usable
        answer. The answer comes over the network: bytes that are not UTF-8, nest deeply or
        declare a document type or entities are refused unparsed. */
    static std::vector<ServerModel> parseAnswer (std::string_view answer);

private:
    void run() override;
    void timerCallback() override;
    void cancel();

    const juce::String address;
    Callback callback;
    juce::CriticalSection streamLock;
    std::unique_ptr<juce::WebInputStream> webStream;
    juce::WebInputStream* openStream = nullptr;   // the stream in use, under streamLock, for cancel
    juce::WeakReference<ModelListRequest> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModelListRequest)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelListRequest)
};
