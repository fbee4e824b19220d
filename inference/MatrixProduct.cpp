/*
 * Provides three matrix products for the layers: matrix times matrix, matrix times one vector, and
 * matrix times several vectors. Each has a portable Eigen version and, on x86 with GCC or Clang,
 * an AVX2/FMA version compiled per function. The choose functions pick one when called. They pick
 * the AVX2 kernels only when the CPU reports both AVX2 and FMA and QUELORA_INFERENCE_KERNELS is
 * not "generic". Matrices are row-major with an explicit distance between rows.
 */
#include "inference/MatrixProduct.h"

#include "inference/layers/EigenTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    #define QUELORA_HAS_AVX2_KERNELS 1
    #include <immintrin.h>
#else
    #define QUELORA_HAS_AVX2_KERNELS 0
#endif

namespace quelora::inference
{

// Computes y (n by f, rows f apart) = x (n by k, rows ldx apart) times b (k by f, rows ldb apart).
// A single row takes Eigen's vector-times-matrix path instead.
void multiplyGeneric (const float* x, int n, int k, int ldx, const float* b, int ldb, int f, float* y) noexcept
{
    using Strided = Eigen::Map<const RowMatrix, 0, Eigen::OuterStride<>>;
    const Strided bMatrix (b, idx (k), idx (f), Eigen::OuterStride<> (idx (ldb)));
    if (n == 1)
        Eigen::Map<RowVector> (y, idx (f)).noalias() = Eigen::Map<const RowVector> (x, idx (k)) * bMatrix;
    else
        Eigen::Map<RowMatrix> (y, idx (n), idx (f)).noalias() = Strided (x, idx (n), idx (k), Eigen::OuterStride<> (idx (ldx))) * bMatrix;
}

// Computes y (rows values) = a (rows by cols, rows lda apart) times x (cols values).
void multiplyVectorGeneric (const float* a, int rows, int cols, int lda, const float* x, float* y) noexcept
{
    using Strided = Eigen::Map<const RowMatrix, 0, Eigen::OuterStride<>>;
    Eigen::Map<Vector> (y, idx (rows)).noalias() = Strided (a, idx (rows), idx (cols), Eigen::OuterStride<> (idx (lda)))
                                                   * Eigen::Map<const Vector> (x, idx (cols));
}

void multiplyVectorsGeneric (const float* a, int rows, int cols, int lda, const float* const* x, float* const* y, int count) noexcept
{
    // Rows in slices that stay in the L1 cache while every vector passes over them. Eigen's
    // product takes rows in groups of eight, so slices starting at multiples of eight give each
    // row exactly the arithmetic of the whole-matrix product.
    constexpr int sliceFloats = 4096;
    constexpr int rowGroup = 8;
    // Examples: cols 256 gives 4096 / 256 = 16 rows per slice. Cols 1000 gives 4, which rounds
    // down to 0 and is raised to 8. Any cols of 4096 or more also gives 8.
    const int sliceRows = std::max (rowGroup, (cols < sliceFloats ? sliceFloats / cols : 1) / rowGroup * rowGroup);
    for (int r = 0; r < rows; r += sliceRows)
    {
        // The last slice takes whatever rows remain, and each vector's result is written at offset
        // r of its own output.
        const int n = rows - r < sliceRows ? rows - r : sliceRows;
        for (int i = 0; i < count; ++i)
            multiplyVectorGeneric (a + static_cast<std::ptrdiff_t> (r) * lda, n, cols, lda, x[i], y[i] + r);
    }
}

#if QUELORA_HAS_AVX2_KERNELS
namespace
{
    // Only these functions are compiled for AVX2/FMA (by attribute, not by flags for the whole file),
    // so nothing shared with the portable code can end up holding AVX instructions.
    #define QUELORA_AVX2_TARGET __attribute__ ((target ("avx2,fma")))
    #if defined(__clang__)
        #define QUELORA_UNROLL _Pragma ("unroll")
    #else
        #define QUELORA_UNROLL _Pragma ("GCC unroll 8")
    #endif

    constexpr int lanes = 8;

    // Sets the lanes whose index is below count: count 3 selects lanes 0, 1 and 2. The mask drives
    // masked loads and stores, so the last partial vector neither reads nor writes past the row
    // end.
    QUELORA_AVX2_TARGET inline __m256i laneMask (int count)
    {
        return _mm256_cmpgt_epi32 (_mm256_set1_epi32 (count), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
    }

    // One block of y: rows rows x vectors 8-float columns, the last vector holding lastCount (1..8) columns.
    template <int rows, int vectors>
    QUELORA_AVX2_TARGET void block (const float* x, int ldx, int k, const float* b, int ldb, float* y, int ldy, int lastCount)
    {
        __m256 sum[rows][vectors];
        QUELORA_UNROLL
        for (int r = 0; r < rows; ++r)
            QUELORA_UNROLL
            for (int v = 0; v < vectors; ++v)
                sum[r][v] = _mm256_setzero_ps();

        const __m256i lastMask = laneMask (lastCount);
        // For each step along k, one row of b is loaded once and multiplied by the broadcast x
        // value of every row in the block. The last vector is masked to lastCount columns.
        for (int i = 0; i < k; ++i)
        {
            const float* bRow = b + static_cast<std::ptrdiff_t> (i) * ldb;
            __m256 bv[vectors];
            QUELORA_UNROLL
            for (int v = 0; v < vectors - 1; ++v)
                bv[v] = _mm256_loadu_ps (bRow + v * lanes);
            bv[vectors - 1] = _mm256_maskload_ps (bRow + (vectors - 1) * lanes, lastMask);

            QUELORA_UNROLL
            for (int r = 0; r < rows; ++r)
            {
                const __m256 xv = _mm256_broadcast_ss (x + static_cast<std::ptrdiff_t> (r) * ldx + i);
                QUELORA_UNROLL
                for (int v = 0; v < vectors; ++v)
                    sum[r][v] = _mm256_fmadd_ps (xv, bv[v], sum[r][v]);
            }
        }

        // Rows of the output are ldy floats apart.
        for (int r = 0; r < rows; ++r)
        {
            float* yRow = y + static_cast<std::ptrdiff_t> (r) * ldy;
            for (int v = 0; v < vectors - 1; ++v)
                _mm256_storeu_ps (yRow + v * lanes, sum[r][v]);
            _mm256_maskstore_ps (yRow + (vectors - 1) * lanes, lastMask, sum[r][vectors - 1]);
        }
    }

    using BlockFunction = void (*) (const float*, int, int, const float*, int, float*, int, int);

    // A single row (matrix times vector): 64 columns at a time keep eight accumulators busy.
    constexpr int vectorBlockColumns = 64;
    constexpr BlockFunction vectorBlocks[] = { block<1, 1>, block<1, 2>, block<1, 3>, block<1, 4>,
                                               block<1, 5>, block<1, 6>, block<1, 7>, block<1, 8> };

    // Several rows: up to 4 rows x 32 columns (at most 12 accumulators, so loads and the broadcast
    // still fit the 16 vector registers); each loaded row of b serves every row of x in the block.
    constexpr int maxBlockVectors = 4;
    constexpr BlockFunction matrixBlocks[4][maxBlockVectors] = { { block<1, 1>, block<1, 2>, block<1, 3>, block<1, 4> },
                                                                 { block<2, 1>, block<2, 2>, block<2, 3>, block<2, 4> },
                                                                 { block<3, 1>, block<3, 2>, block<3, 3>, block<3, 4> },
                                                                 { block<4, 1>, block<4, 2>, block<4, 3>, block<4, 4> } };

    QUELORA_AVX2_TARGET void multiplyAvx2 (const float* x, int n, int k, int ldx, const float* b, int ldb, int f, float* y) noexcept
    {
        if (n == 1)
        {
            // A single row goes in 64-column chunks, the last one narrower. With f = 100, the
            // first chunk has 64 columns, 8 vectors and last count 8. The second has 36 columns, 5
            // vectors and last count 36 - 32 = 4. A one-row block never uses its ldx or ldy
            // argument.
            for (int c = 0; c < f; c += vectorBlockColumns)
            {
                const int columns = f - c < vectorBlockColumns ? f - c : vectorBlockColumns;
                const int vectors = (columns + lanes - 1) / lanes;
                vectorBlocks[vectors - 1] (x, k, k, b + c, ldb, y + c, f, columns - (vectors - 1) * lanes);
            }
            return;
        }

        // Blocks are at most four vectors wide. At full width only 3 rows fit the accumulator
        // limit; narrower blocks take 4 rows. With f = 20, a block is 3 vectors, 24 columns and 4
        // rows, and the single column block has 20 columns with last count 4.
        const int blockVectors = (f + lanes - 1) / lanes < maxBlockVectors ? (f + lanes - 1) / lanes : maxBlockVectors;
        const int blockColumns = blockVectors * lanes;
        const int blockRows = blockVectors == maxBlockVectors ? 3 : 4;
        for (int r = 0; r < n; r += blockRows)
        {
            const int rows = n - r < blockRows ? n - r : blockRows;
            for (int c = 0; c < f; c += blockColumns)
            {
                const int columns = f - c < blockColumns ? f - c : blockColumns;
                const int vectors = (columns + lanes - 1) / lanes;
                // Output rows are taken as f floats apart, so y must be dense.
                matrixBlocks[rows - 1][vectors - 1] (x + static_cast<std::ptrdiff_t> (r) * ldx, ldx, k, b + c, ldb,
                                                     y + static_cast<std::ptrdiff_t> (r) * f + c, f, columns - (vectors - 1) * lanes);
            }
        }
    }

    // Adds the upper and lower 128-bit halves, then the two upper lanes onto the two lower, then
    // the last pair, leaving the total in lane 0.
    QUELORA_AVX2_TARGET inline float horizontalSum (__m256 v)
    {
        const __m128 half = _mm_add_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1));
        const __m128 pairs = _mm_add_ps (half, _mm_movehl_ps (half, half));
        return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 0x55)));
    }

    // rowCount rows of a against x, two accumulators per row to keep the FMA pipes full.
    template <int rowCount>
    QUELORA_AVX2_TARGET void rowBlock (const float* a, int cols, int lda, const float* x, float* y)
    {
        __m256 sum[rowCount][2];
        QUELORA_UNROLL
        for (int r = 0; r < rowCount; ++r)
            sum[r][0] = sum[r][1] = _mm256_setzero_ps();

        int c = 0;
        // The main loop covers 16 columns per step. A tail of under 16 columns goes 8 at a time,
        // masked, into the first accumulator only. With cols 20 there is one full step, then one
        // masked step of 4.
        for (; c + 2 * lanes <= cols; c += 2 * lanes)
        {
            const __m256 x0 = _mm256_loadu_ps (x + c);
            const __m256 x1 = _mm256_loadu_ps (x + c + lanes);
            QUELORA_UNROLL
            for (int r = 0; r < rowCount; ++r)
            {
                const float* row = a + static_cast<std::ptrdiff_t> (r) * lda + c;
                sum[r][0] = _mm256_fmadd_ps (_mm256_loadu_ps (row), x0, sum[r][0]);
                sum[r][1] = _mm256_fmadd_ps (_mm256_loadu_ps (row + lanes), x1, sum[r][1]);
            }
        }
        for (; c < cols; c += lanes)
        {
            const __m256i mask = laneMask (cols - c);
            const __m256 xv = _mm256_maskload_ps (x + c, mask);
            QUELORA_UNROLL
            for (int r = 0; r < rowCount; ++r)
                sum[r][0] = _mm256_fmadd_ps (_mm256_maskload_ps (a + static_cast<std::ptrdiff_t> (r) * lda + c, mask), xv, sum[r][0]);
        }

        QUELORA_UNROLL
        for (int r = 0; r < rowCount; ++r)
            y[r] = horizontalSum (_mm256_add_ps (sum[r][0], sum[r][1]));
    }

    constexpr int rowBlockRows = 4;

    // Four rows at a time, then the leftovers one by one. A row's arithmetic is the same in either
    // block, so its result does not depend on which block it falls in.
    QUELORA_AVX2_TARGET void multiplyVectorAvx2 (const float* a, int rows, int cols, int lda, const float* x, float* y) noexcept
    {
        int r = 0;
        for (; r + rowBlockRows <= rows; r += rowBlockRows)
            rowBlock<rowBlockRows> (a + static_cast<std::ptrdiff_t> (r) * lda, cols, lda, x, y + r);
        for (; r < rows; ++r)
            rowBlock<1> (a + static_cast<std::ptrdiff_t> (r) * lda, cols, lda, x, y + r);
    }

    // One row of a against vectorCount vectors, each with exactly the arithmetic rowBlock does for
    // one row, so the results are the same bit for bit; the row is loaded once for all vectors.
    template <int vectorCount>
    QUELORA_AVX2_TARGET void rowAgainstVectors (const float* row, int cols, const float* const* x, float* const* y, int r)
    {
        __m256 sum[vectorCount][2];
        QUELORA_UNROLL
        for (int v = 0; v < vectorCount; ++v)
            sum[v][0] = sum[v][1] = _mm256_setzero_ps();

        int c = 0;
        for (; c + 2 * lanes <= cols; c += 2 * lanes)
        {
            const __m256 a0 = _mm256_loadu_ps (row + c);
            const __m256 a1 = _mm256_loadu_ps (row + c + lanes);
            QUELORA_UNROLL
            for (int v = 0; v < vectorCount; ++v)
            {
                sum[v][0] = _mm256_fmadd_ps (a0, _mm256_loadu_ps (x[v] + c), sum[v][0]);
                sum[v][1] = _mm256_fmadd_ps (a1, _mm256_loadu_ps (x[v] + c + lanes), sum[v][1]);
            }
        }
        for (; c < cols; c += lanes)
        {
            const __m256i mask = laneMask (cols - c);
            const __m256 av = _mm256_maskload_ps (row + c, mask);
            QUELORA_UNROLL
            for (int v = 0; v < vectorCount; ++v)
                sum[v][0] = _mm256_fmadd_ps (av, _mm256_maskload_ps (x[v] + c, mask), sum[v][0]);
        }

        QUELORA_UNROLL
        for (int v = 0; v < vectorCount; ++v)
            y[v][r] = horizontalSum (_mm256_add_ps (sum[v][0], sum[v][1]));
    }

    // Rows one after another, each read once for all vectorCount vectors.
    template <int vectorCount>
    QUELORA_AVX2_TARGET void matrixAgainstVectors (const float* a, int rows, int cols, int lda, const float* const* x, float* const* y)
    {
        for (int r = 0; r < rows; ++r)
            rowAgainstVectors<vectorCount> (a + static_cast<std::ptrdiff_t> (r) * lda, cols, x, y, r);
    }

    QUELORA_AVX2_TARGET void multiplyVectorsAvx2 (const float* a, int rows, int cols, int lda, const float* const* x, float* const* y,
                                                  int count) noexcept
    {
        // Counts of two to four, matching Layer::maxBatch, get a kernel that loads each row of a
        // once for all vectors. Other counts run one vector at a time, and a count of 0 does
        // nothing.
        switch (count)
        {
            case 1: multiplyVectorAvx2 (a, rows, cols, lda, x[0], y[0]); break;
            case 2: matrixAgainstVectors<2> (a, rows, cols, lda, x, y); break;
            case 3: matrixAgainstVectors<3> (a, rows, cols, lda, x, y); break;
            case 4: matrixAgainstVectors<4> (a, rows, cols, lda, x, y); break;
            default:
                for (int i = 0; i < count; ++i)
                    multiplyVectorAvx2 (a, rows, cols, lda, x[i], y[i]);
                break;
        }
    }

    // __builtin_cpu_init fills in what __builtin_cpu_supports reads. FMA is checked as well,
    // because the kernels rely on fused multiply-add.
    bool cpuHasAvx2()
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }
} // namespace
#endif

namespace
{
    // Each choose function calls this separately, so the environment variable and the CPU are read
    // again at each choice.
    bool useAvx2()
    {
        // Setting QUELORA_INFERENCE_KERNELS to "generic" forces the portable kernels even on a CPU
        // with AVX2.
        const char* choice = std::getenv ("QUELORA_INFERENCE_KERNELS");
        if (choice != nullptr && std::strcmp (choice, "generic") == 0)
            return false;
#if QUELORA_HAS_AVX2_KERNELS
        return cpuHasAvx2();
#else
        return false;
#endif
    }
} // namespace

// The AVX2 and generic functions share one signature, so either can be returned as the same
// pointer type.
MatrixProduct chooseMatrixProduct()
{
#if QUELORA_HAS_AVX2_KERNELS
    if (useAvx2())
        return multiplyAvx2;
#endif
    return multiplyGeneric;
}

MatrixVectorProduct chooseMatrixVectorProduct()
{
#if QUELORA_HAS_AVX2_KERNELS
    if (useAvx2())
        return multiplyVectorAvx2;
#endif
    return multiplyVectorGeneric;
}

MatrixVectorsProduct chooseMatrixVectorsProduct()
{
#if QUELORA_HAS_AVX2_KERNELS
    if (useAvx2())
        return multiplyVectorsAvx2;
#endif
    return multiplyVectorsGeneric;
}

} // namespace quelora::inference
