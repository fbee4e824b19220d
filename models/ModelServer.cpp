/*
 * Decides which addresses may be contacted, and opens connections to the server. The base address
 * comes from the environment variable first, then the build setting. The list address strips
 * trailing slashes and rejects a query or fragment before the list path is appended. An address is
 * acceptable when it is https with a usable host, or http to a loopback host, as extracted by
 * hostOf. open makes each hop itself with redirects turned off, checking the address and the stop
 * request before every connection, resolving relative Location headers against the current
 * address, and handing each stream to registerStream so another thread can cancel it.
 */
#include "models/ModelServer.h"

#include <juce_cryptography/juce_cryptography.h>

#ifndef QUELORA_MODEL_SERVER
 // Empty by default, so modelListAddress gives nothing and no request is made.
 #define QUELORA_MODEL_SERVER ""
#endif

namespace ModelServer
{
namespace
{
    bool isLoopbackHost (const juce::String& host)
    {
        // The IPv6 form keeps its brackets because hostOf returns them.
        return host == "127.0.0.1" || host == "[::1]" || host.equalsIgnoreCase ("localhost");
    }

    // The host part of "scheme://host[:port]/...", or empty when the authority is unusable.
    juce::String hostOf (const juce::String& address, int schemeLength)
    {
        const auto rest = address.substring (schemeLength);
        const auto authority = rest.upToFirstOccurrenceOf ("/", false, false)
                                   .upToFirstOccurrenceOf ("?", false, false)
                                   .upToFirstOccurrenceOf ("#", false, false);
        // A user part ("http://127.0.0.1@elsewhere/") would hide the real host.
        if (authority.isEmpty() || authority.containsAnyOf ("@\\ \t\r\n"))
            return {};
        if (authority.startsWithChar ('['))
            return authority.upToFirstOccurrenceOf ("]", true, false);
        return authority.upToFirstOccurrenceOf (":", false, false);
    }

    juce::String redirectTarget (const juce::String& from, const juce::String& location)
    {
        // An absolute Location is used as given; the next hop's address check still applies to it.
        if (location.contains ("://"))
            return location;
        const auto schemeEnd = from.indexOf ("://") + 3;
        const auto pathStart = from.indexOfChar (schemeEnd, '/');
        const auto origin = pathStart < 0 ? from : from.substring (0, pathStart);
        if (location.startsWithChar ('/'))
            return origin + location;
        const auto base = pathStart < 0 ? origin + "/" : from.upToLastOccurrenceOf ("/", true, false);
        return base + location;
    }

    bool isRedirect (int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }
} // namespace

juce::String address()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable (addressVariable, {});
    if (fromEnvironment.isNotEmpty())
        return fromEnvironment;
    return QUELORA_MODEL_SERVER;
}

juce::String modelListAddress()
{
    auto base = address().trim();
    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);
    // The list path is appended after the base, so a query or fragment in the base would swallow
    // it.
    if (base.isEmpty() || base.containsAnyOf ("?#") || ! isAcceptableAddress (base))
        return {};
    return base + modelListPath;
}

bool isAcceptableAddress (const juce::String& candidate)
{
    if (candidate.startsWithIgnoreCase ("https://"))
        return hostOf (candidate, 8).isNotEmpty();
    if (candidate.startsWithIgnoreCase ("http://"))
        return isLoopbackHost (hostOf (candidate, 7));
    return false;
}

juce::String machineIdentifier()
{
    const auto id = juce::SystemStats::getUniqueDeviceID();
    if (id.isEmpty())
        return {};
    // The device id is replaced by its SHA-256 digest in hex; an empty id stays empty.
    return juce::SHA256 (id.toUTF8()).toHexString();
}

std::unique_ptr<juce::WebInputStream> open (const juce::String& initialAddress,
                                            const juce::StringPairArray* postParameters,
                                            const std::function<void (juce::WebInputStream*)>& registerStream,
                                            const std::function<bool()>& shouldStop)
{
    auto current = initialAddress;
    // The first request plus up to maxRedirects redirects; one more redirect ends the loop with
    // null.
    for (int redirect = 0; redirect <= maxRedirects; ++redirect)
    {
        if (! isAcceptableAddress (current) || (shouldStop && shouldStop()))
            return nullptr;

        juce::URL url (current);
        // With the second argument true, the stream sends these URL parameters as a POST body.
        if (postParameters != nullptr)
            for (const auto& key : postParameters->getAllKeys())
                url = url.withParameter (key, (*postParameters)[key]);

        // Redirects are followed here, not by the network library, so that every address on
        // the way is checked (a redirect must not lead to file:// or to plain http elsewhere).
        auto stream = std::make_unique<juce::WebInputStream> (url, postParameters != nullptr);
        stream->withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);

        if (registerStream)
            registerStream (stream.get());
        const bool connected = stream->connect (nullptr) && ! stream->isError();
        // A failed connection reports status 0, which is neither 200 nor a redirect, so it ends
        // with null.
        const auto status = connected ? stream->getStatusCode() : 0;

        // A stop request made during the connect drops even a successful stream.
        if (connected && status == httpOk && ! (shouldStop && shouldStop()))
            return stream;

        const auto location = connected ? stream->getResponseHeaders().getValue ("Location", {}).trim() : juce::String();
        // The stream is unregistered before it is destroyed at the end of this hop.
        if (registerStream)
            registerStream (nullptr);
        if (! isRedirect (status) || location.isEmpty())
            return nullptr;
        current = redirectTarget (current, location);
    }
    return nullptr;
}
} // namespace ModelServer
