/*
 * Fetches the server's model list on a thread of its own. A flag and a stream cancel, both under
 * streamLock, stop it early, and a timer cuts off a server that answers too slowly. The answer is
 * read up to a size cap and parsed. It is then posted to the message thread, where a weak
 * reference drops it if the request has already been destroyed.
 */
#include "models/ModelListRequest.h"

#include "models/ModelServer.h"

#include "engine/UntrustedText.h"

ModelListRequest::ModelListRequest (const juce::String& listAddress, Callback onAnswer)
    : juce::Thread ("Model list request"), address (listAddress), callback (std::move (onAnswer))
{
    // Made here, on the message thread, which is also the only thread that reads or clears it.
    selfReference = this;
    startThread();
    startTimer (overallTimeoutMs);
}

// The stream is cancelled before the wait, so a blocked read returns within one network poll
// instead of running to stopTimeoutMs.
ModelListRequest::~ModelListRequest()
{
    stopTimer();
    cancel();
    stopThread (stopTimeoutMs);
}

// The open callback checks the exit flag under the same lock. A stream opened just as this runs is
// therefore cancelled either here or in that callback.
void ModelListRequest::cancel()
{
    signalThreadShouldExit();
    const juce::ScopedLock lock (streamLock);
    if (openStream != nullptr)
        openStream->cancel();
}

void ModelListRequest::timerCallback()
{
    // The network time-out only catches a stalled server, not one that trickles.
    stopTimer();
    cancel();
}

// A length of -1 means none was announced, and then up to maxAnswerBytes are read. With 100
// announced, each read asks for at most 100 minus what has arrived, and the loop stops at exactly
// 100.
std::optional<std::string> ModelListRequest::readAnswer (juce::WebInputStream& stream)
{
    if (stream.isError())
        return std::nullopt;

    const auto announced = stream.getTotalLength();
    if (announced == 0 || announced > maxAnswerBytes)
        return std::nullopt;

    juce::HeapBlock<char> buffer ((size_t) maxAnswerBytes, true);
    int count = 0;
    while (! stream.isExhausted() && ! stream.isError() && count < maxAnswerBytes)
    {
        auto wanted = maxAnswerBytes - count;
        if (announced > 0)
            wanted = std::min (wanted, (int) announced - count);
        const auto got = stream.read (buffer + count, wanted);
        if (got < 0 || stream.isError())
            return std::nullopt;
        if (got == 0)
            break;
        count += got;
        if (count == announced)
            break;
    }

    // An error reported after all announced bytes have arrived still counts as a full answer.
    if (stream.isError() && count != announced)
        return std::nullopt;
    if (announced > 0 && count < announced)
        return std::nullopt;
    return std::string (buffer.get(), (size_t) count);
}

std::vector<ModelListRequest::ServerModel> ModelListRequest::parseAnswer (std::string_view answer)
{
    // A list of a few hundred models is two levels deep; the checks also refuse document types
    // and entity declarations, which JUCE's parser would expand without limit.
    static constexpr UntrustedText::XmlLimits limits { (size_t) maxAnswerBytes, 8, 4096, 16 };

    std::vector<ServerModel> models;
    auto root = UntrustedText::parseXml (answer, limits);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("Response"))
        return models;

    // Children not named "url", or without a "name" attribute, are skipped; the address is all of
    // the child's text.
    for (auto* child : root->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("url") || ! child->hasAttribute ("name"))
            continue;
        models.push_back ({ child->getStringAttribute ("name"), child->getAllSubText() });
    }
    return models;
}

void ModelListRequest::run()
{
    juce::StringPairArray form;
    form.set ("product", ModelServer::productName);
    form.set ("mach", ModelServer::machineIdentifier());

    auto stream = ModelServer::open (
        address,
        &form,
        [this] (juce::WebInputStream* s)
        {
            const juce::ScopedLock lock (streamLock);
            openStream = s;
            if (s != nullptr && threadShouldExit())
                s->cancel();
        },
        [this] { return threadShouldExit(); });

    std::optional<std::string> answer;
    if (stream != nullptr)
        answer = readAnswer (*stream);

    {
        // openStream is cleared so that cancel() no longer reaches the stream. The stream moves
        // into webStream and so lives until the request is destroyed.
        const juce::ScopedLock lock (streamLock);
        openStream = nullptr;
        webStream = std::move (stream);
        if (webStream != nullptr)
            webStream->cancel();
    }

    if (! answer || threadShouldExit())
        return;

    auto models = parseAnswer (*answer);
    // The weak reference is read on the message thread: if the request has already been destroyed,
    // the callback is skipped.
    juce::MessageManager::callAsync ([self = selfReference, models = std::move (models)]() mutable
    {
        if (auto* request = self.get())
            if (request->callback)
                request->callback (std::move (models));
    });
}
