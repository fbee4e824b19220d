#pragma once

#include <atomic>
#include <functional>

/**
    A callable that the audio thread feeds with samples and the message thread may replace at
    any time. The audio thread never waits: it marks a block as in flight and calls whatever
    callable is installed. Installing or emptying waits until no block that might still use the
    old callable is in flight, so the owner of the old callable can be destroyed right after.
*/
class SampleSink
{
public:
    SampleSink() = default;
    ~SampleSink();

    SampleSink (const SampleSink&) = delete;
    SampleSink& operator= (const SampleSink&) = delete;

    /** Message thread: installs a callable (an empty one empties the sink). */
    void set (std::function<void (float)> callable);
    void clear() { set (nullptr); }

    /** Audio thread: a scope during which the installed callable may be called. */
    class Scope
    {
    public:
        /** A scope that is not wanted (offline rendering, say) does not count itself in, so an
            installer never waits for it. */
        Scope (SampleSink& s, bool wanted) noexcept;
        ~Scope() noexcept;
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

        bool isActive() const noexcept { return callable != nullptr; }
        void operator() (float sample) const
        {
            if (callable != nullptr)
                (*callable) (sample);
        }

    private:
        SampleSink& sink;
        const bool counted;
        std::function<void (float)>* callable = nullptr;
    };

private:
    std::atomic<std::function<void (float)>*> current { nullptr };
    std::atomic<int> callsInFlight { 0 };
};
