/*
 * Counts heap allocations by replacing every global operator new form and, on glibc, malloc,
 * calloc, realloc, memalign, aligned_alloc and posix_memalign. Each of these calls noteAllocation
 * before allocating. noteAllocation adds one to a shared atomic count only while the counting flag
 * is up. start() zeroes the count and raises the flag; stop() lowers it and returns the total. The
 * glibc replacements forward to the __libc_ entry points, and operator new uses the same raw
 * calls, so one new is counted once rather than again through the replaced malloc. Every delete
 * form releases with std::free.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace
{
    std::atomic<bool> counting { false };
    std::atomic<std::size_t> allocations { 0 };

    inline void noteAllocation() noexcept
    {
        // Relaxed ordering is enough here because only the final total matters; start() and stop()
        // use the default sequentially consistent ordering.
        if (counting.load (std::memory_order_relaxed))
            allocations.fetch_add (1, std::memory_order_relaxed);
    }
} // namespace

namespace quelora::testing
{

void AllocationCounter::start() noexcept
{
    // Zeroed before the flag rises, so the total holds only allocations made once counting is on.
    allocations.store (0);
    counting.store (true);
}

std::size_t AllocationCounter::stop() noexcept
{
    counting.store (false);
    return allocations.load();
}

} // namespace quelora::testing

#if defined(__GLIBC__)
extern "C"
{
    // These are glibc's own entry points: calling them instead of malloc and the rest avoids
    // recursing into the replacements below.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
}
    #define QUELORA_RAW_ALLOC(size) __libc_malloc (size)
    #define QUELORA_RAW_ALIGNED_ALLOC(alignment, size) __libc_memalign (alignment, size)
#else
    #define QUELORA_RAW_ALLOC(size) std::malloc (size)
    // aligned_alloc may refuse a size that is not a multiple of the alignment, so the size is
    // rounded up: alignment 64 and size 100 give (100 + 63) / 64 * 64 = 128.
    #define QUELORA_RAW_ALIGNED_ALLOC(alignment, size) std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
#endif

namespace
{
    void* allocate (std::size_t size)
    {
        noteAllocation();
        // A zero-byte request takes one byte, so operator new still returns a distinct non-null
        // pointer.
        if (void* p = QUELORA_RAW_ALLOC (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation();
        if (void* p = QUELORA_RAW_ALIGNED_ALLOC (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
