/*
 * Hands the installed callable to audio blocks through a counted Scope, and lets set() swap it in
 * atomically, freeing the old one only once the in-flight count falls to zero.
 */
#include "engine/SampleSink.h"

#include <thread>

SampleSink::~SampleSink()
{
    clear();
}

void SampleSink::set (std::function<void (float)> callable)
{
    auto* replacement = callable ? new std::function<void (float)> (std::move (callable)) : nullptr;
    auto* previous = current.exchange (replacement);

    // A block that loaded the previous callable counted itself in before loading it.
    while (callsInFlight.load() != 0)
        std::this_thread::yield();

    delete previous;
}

SampleSink::Scope::Scope (SampleSink& s, bool wanted) noexcept : sink (s), counted (wanted)
{
    // An uncounted scope keeps callable null, so isActive() is false and every call does nothing.
    if (! counted)
        return;
    sink.callsInFlight.fetch_add (1);
    callable = sink.current.load();
}

SampleSink::Scope::~Scope() noexcept
{
    if (counted)
        sink.callsInFlight.fetch_sub (1);
}
