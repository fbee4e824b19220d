#pragma once

namespace quelora::inference
{

/**
    y[n x f] = x[n x k] * b[k x f], every matrix row-major, rows of x ldx and rows of b ldb floats apart
    (rows of x may overlap: a convolution's patches are windows sliding over its input); y is overwritten.
    Every layer's arithmetic goes through one of these, so the choice of code for the CPU is made once.
*/
using MatrixProduct = void (*) (const float* x, int n, int k, int ldx, const float* b, int ldb, int f, float* y) noexcept;

/**
    y[rows] = a[rows x cols] * x[cols], a row-major with rows lda floats apart; y is overwritten.
    Each row of a is read once, front to back, which suits weights that are streamed from the caches.
*/
using MatrixVectorProduct = void (*) (const float* a, int rows, int cols, int lda, const float* x, float* y) noexcept;

/**
    y[i][rows] = a[rows x cols] * x[i][cols] for i < count (count <= maxProductVectors): the matrix-vector
    product for several vectors in one pass over a, so each row of a is read once for all of them.
    Each y[i] equals what MatrixVectorProduct gives for x[i] within float rounding (bit for bit with the
    AVX2 kernels).
*/
using MatrixVectorsProduct = void (*) (const float* a, int rows, int cols, int lda, const float* const* x, float* const* y,
                                       int count) noexcept;
inline constexpr int maxProductVectors = 4;

/**
    The fastest product this CPU runs: hand-written AVX2/FMA code on x86-64 CPUs that have it, Eigen
    otherwise. Setting the environment variable QUELORA_INFERENCE_KERNELS=generic forces Eigen (tests
    use it to check both).
*/
MatrixProduct chooseMatrixProduct();
MatrixVectorProduct chooseMatrixVectorProduct();
MatrixVectorsProduct chooseMatrixVectorsProduct();

/** The portable product (Eigen, with whatever vector instructions the build allows). */
void multiplyGeneric (const float* x, int n, int k, int ldx, const float* b, int ldb, int f, float* y) noexcept;
void multiplyVectorGeneric (const float* a, int rows, int cols, int lda, const float* x, float* y) noexcept;
void multiplyVectorsGeneric (const float* a, int rows, int cols, int lda, const float* const* x, float* const* y, int count) noexcept;

} // namespace quelora::inference
