#pragma once

#include "inference/Model.h"

#include <atomic>

namespace quelora::inference
{

/** Ends a load that its caller no longer wants (LoadOptions::stop). */
[[noreturn]] inline void throwStopped()
{
    throw ModelError ("the load was stopped");
}

inline void throwIfStopped (const std::atomic<bool>* stop)
{
    if (stop != nullptr && stop->load (std::memory_order_relaxed))
        throwStopped();
}

} // namespace quelora::inference
