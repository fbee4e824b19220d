#pragma once

#include <cstddef>

namespace quelora::testing
{

/**
    Counts heap allocations made by this process between start() and stop(): every global operator
    new and, on glibc, every malloc-family call (Eigen allocates with malloc, not with new).
    Linking AllocationCounter.cpp replaces those functions for the whole program.
*/
class AllocationCounter
{
public:
    static void start() noexcept;
    /** Stops counting and returns the number of allocations since start(). */
    static std::size_t stop() noexcept;
};

} // namespace quelora::testing
