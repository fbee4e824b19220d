#pragma once

#include <complex>
#include <memory>

/**
    Real transforms of one power-of-two size on buffers the object owns: FFTW in single precision
    where the build has it (planned here, when the object is made, never on the audio thread),
    JUCE's FFT otherwise (Accelerate on macOS).

    forward() turns the size samples in time() into the size / 2 + 1 bins in bins(); inverse()
    turns bins() back into time(), scaled by 1 / size. A transform may overwrite its own input and
    the two buffers may share memory, so write the input right before the transform that reads it.
    Neither transform allocates, locks or throws.
*/
class RealFft
{
public:
    explicit RealFft (int order);
    ~RealFft();

    int getSize() const noexcept { return size; }
    float* time() noexcept { return timeData; }
    std::complex<float>* bins() noexcept { return binData; }

    void forward() noexcept;
    void inverse() noexcept;

private:
    struct Engine;

    int size;
    std::unique_ptr<Engine> engine;
    float* timeData = nullptr;
    std::complex<float>* binData = nullptr;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
};
