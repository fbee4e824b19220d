#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/**
    Where the model server lives and how the plug-in talks to it.

    The address is a build setting (QUELORA_MODEL_SERVER, empty by default: no request is made)
    that the environment variable of the same name overrides, so tests can point the plug-in at a
    loopback server. Only https addresses are used, and plain http only to this machine.
*/
namespace ModelServer
{
inline constexpr const char* addressVariable = "QUELORA_MODEL_SERVER";
inline constexpr const char* modelListPath = "/algorithms/models";
inline constexpr const char* productName = "Quelora2";
/** No connection, and no stalled read, holds a request or a download longer than this. */
inline constexpr int timeoutMs = 10000;
inline constexpr int maxRedirects = 5;
inline constexpr int httpOk = 200;

/** The server's base address: the environment's, else the build's; empty when none is set. */
juce::String address();

/** The model-list address (base + "/algorithms/models"), or empty when no usable server is set. */
juce::String modelListAddress();

/** https anywhere; http only to 127.0.0.1, ::1 or localhost; nothing else (no file://, no user part). */
bool isAcceptableAddress (const juce::String& address);

/** A string that identifies this machine without revealing its raw identifiers (may be empty). */
juce::String machineIdentifier();

/**
    Opens a GET (or, with postParameters, a POST) and follows up to maxRedirects redirects itself,
    checking every address on the way. Returns a connected stream whose status is 200, or null.
    registerStream is called with each stream before it connects and with null when it is no
    longer in use, so another thread can cancel it.
*/
std::unique_ptr<juce::WebInputStream> open (const juce::String& address,
                                            const juce::StringPairArray* postParameters,
                                            const std::function<void (juce::WebInputStream*)>& registerStream,
                                            const std::function<bool()>& shouldStop);
} // namespace ModelServer
