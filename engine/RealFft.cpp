/*
 * Implements RealFft with one of two engines chosen at build time: FFTW plans over separate
 * aligned time and bin buffers, or JUCE's FFT over one shared buffer. The constructor points
 * timeData and binData into the engine's buffers once; forward() and inverse() then work only on
 * those buffers.
 */
#include "engine/RealFft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#if QUELORA_USE_FFTW
 #include <fftw3.h>

 #include <mutex>
 #include <new>

namespace
{
// FFTW's planner is not thread-safe, and hosts may make instances on several threads.
std::mutex& plannerMutex()
{
    // A function-local static is built on first use, so every engine of any size shares one mutex
    // whatever the order of static initialisation.
    static std::mutex mutex;
    return mutex;
}
} // namespace

struct RealFft::Engine
{
    explicit Engine (int n)
        : time (static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) n))),
          bins (static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * (size_t) (n / 2 + 1))))
    {
        // A throwing constructor runs no destructor, so release() must free whatever part was
        // made.
        if (time == nullptr || bins == nullptr)
        {
            release();
            throw std::bad_alloc();
        }
        // Estimated plans take well under a millisecond; measured ones would take about a second
        // per size and process and gain a few percent.
        const std::lock_guard<std::mutex> lock (plannerMutex());
        // The plans are bound to these buffer addresses, so the buffers must never move after
        // this.
        toBins = fftwf_plan_dft_r2c_1d (n, time, bins, FFTW_ESTIMATE);
        toTime = fftwf_plan_dft_c2r_1d (n, bins, time, FFTW_ESTIMATE);
        if (toBins == nullptr || toTime == nullptr)
        {
            release();
            throw std::bad_alloc();
        }
    }

    ~Engine() { release(); }

    void release()
    {
        {
            const std::lock_guard<std::mutex> lock (plannerMutex());
            if (toBins != nullptr)
                fftwf_destroy_plan (toBins);
            if (toTime != nullptr)
                fftwf_destroy_plan (toTime);
            toBins = toTime = nullptr;
        }
        fftwf_free (time);
        fftwf_free (bins);
        time = nullptr;
        bins = nullptr;
    }

    float* time = nullptr;
    fftwf_complex* bins = nullptr;
    fftwf_plan toBins = nullptr, toTime = nullptr;
};

// size is declared before engine, so it is set first and can size the Engine; order 10 gives 1024
// samples and 513 bins.
RealFft::RealFft (int order) : size (1 << order), engine (std::make_unique<Engine> (size))
{
    timeData = engine->time;
    binData = reinterpret_cast<std::complex<float>*> (engine->bins);
}

void RealFft::forward() noexcept
{
    fftwf_execute (engine->toBins);
}

void RealFft::inverse() noexcept
{
    fftwf_execute (engine->toTime);
    // FFTW's inverse is unscaled, so forward then inverse would give size times the input without
    // this multiply.
    juce::FloatVectorOperations::multiply (timeData, 1.0f / (float) size, size);
}

#else
 #include <juce_dsp/juce_dsp.h>

 #include <vector>

struct RealFft::Engine
{
    explicit Engine (int order) : fft (order), buffer (2 * (size_t) (1 << order), 0.0f) {}

    juce::dsp::FFT fft;
    std::vector<float> buffer;   // JUCE transforms in place on twice the size
};

RealFft::RealFft (int order) : size (1 << order), engine (std::make_unique<Engine> (order))
{
    timeData = engine->buffer.data();
    // Both pointers view one buffer, which is why a transform's input must be written just before
    // it runs.
    binData = reinterpret_cast<std::complex<float>*> (engine->buffer.data());
}

void RealFft::forward() noexcept
{
    engine->fft.performRealOnlyForwardTransform (timeData, true);
}

void RealFft::inverse() noexcept
{
    engine->fft.performRealOnlyInverseTransform (timeData);
}
#endif

// Defined here, where Engine is complete, so the unique_ptr can delete it.
RealFft::~RealFft() = default;
