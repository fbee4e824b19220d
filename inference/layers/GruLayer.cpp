/*
 * Runs a forward-only GRU over a [steps, features] sequence, optionally from a given start state.
 * The constructor checks the config, loads the input, recurrent and bias weights, and lays the
 * recurrent weights out as gate rows. runBatch projects every step's input at once, then steps
 * through time. At each step it computes the update and reset gates from the state, then the
 * candidate, then the new state. All runs of the batch advance together through shared
 * matrix-vector calls, and run is a batch of one.
 */
#include "inference/layers/GruLayer.h"

#include "inference/layers/EigenTypes.h"
#include "inference/layers/LayerSupport.h"

#include "inference/Limits.h"

#include <cstring>

namespace quelora::inference
{

GruLayer::GruLayer (const ConfigReader& config, const std::vector<Shape>& inputs)
{
    if (inputs.empty() || inputs.size() > 2)
        config.fail ("takes a sequence and optionally an initial state, got " + std::to_string (inputs.size()) + " inputs");
    requireRank (config, inputs[0], 2);

    if (config.getBool ("stateful"))
        config.fail ("stateful GRU is not supported");
    if (config.has ("go_backwards") && config.getBool ("go_backwards"))
        config.fail ("go_backwards is not supported");

    // Three gates' worth of every size must stay within the tensor range (and 3 * units within int).
    units = config.getInt ("units");
    if (units <= 0 || static_cast<std::size_t> (units) > maxTensorSize / 3)
        config.fail ("\"units\" must be positive and at most " + std::to_string (maxTensorSize / 3));
    activation = readActivation (config, "activation");
    // Keras 2 defaults, applied when an older text leaves the keys out.
    recurrentActivation = config.has ("recurrent_activation") ? readActivation (config, "recurrent_activation") : Activation::hardSigmoid;
    resetAfter = config.has ("reset_after") ? config.getBool ("reset_after") : false;
    const bool useBias = config.getBool ("use_bias");
    multiply = chooseMatrixProduct();
    multiplyVector = chooseMatrixVectorProduct();
    multiplyVectors = chooseMatrixVectorsProduct();
    returnSequences = config.getBool ("return_sequences");
    returnState = config.getBool ("return_state");

    steps = inputs[0][0];
    features = inputs[0][1];
    if (steps <= 0)
        config.fail ("the sequence has no steps");

    hasInitialState = inputs.size() == 2;
    // The optional second input must be a plain [units] vector.
    if (hasInitialState && inputs[1] != Shape { units })
        config.fail ("initial state " + shapeToString (inputs[1]) + " does not fit " + std::to_string (units) + " units");

    const auto u = static_cast<std::size_t> (units);
    if (saturatingMul (static_cast<std::uint64_t> (features), 3 * u) > maxTensorSize || saturatingMul (u, 3 * u) > maxTensorSize)
        config.fail (std::to_string (units) + " units over " + std::to_string (features) + " features is too large");
    weights = config.takeParameter ("weights", static_cast<std::size_t> (features) * 3 * u);
    // Stored as [units, 3 units] and transposed to [3 units, units], so each gate's rows multiply
    // the state in matrix-vector form.
    recurrentWeights = transposed (config.takeParameter ("recurrent_weights", u * 3 * u), units, 3 * units);
    // A single step uses the matrix-vector path, which needs the [3 units, features] layout.
    if (steps == 1)
        weights = transposed (weights, features, 3 * units);
    if (useBias)
        bias = config.takeParameter ("bias", (resetAfter ? 2 : 1) * 3 * u);

    outputs.push_back (returnSequences ? Shape { steps, units } : Shape { units });
    if (returnState)
        outputs.push_back (Shape { units });
}

// For example, 4 steps of 8 units need 4 * 24 floats for the input projections, then 24 for the
// recurrent projection, 8 for the state and 8 for the reset state: 136 in all.
std::size_t GruLayer::scratchSize() const
{
    const auto u = static_cast<std::size_t> (units);
    // input projections of all steps, recurrent projection, state, reset state
    return static_cast<std::size_t> (saturatingAdd (saturatingMul (static_cast<std::uint64_t> (steps), 3 * u), 5 * u));
}

std::uint64_t GruLayer::multiplyAdds() const
{
    // Per step: the input projection and the recurrent one, three gates each.
    const auto u = static_cast<std::uint64_t> (units);
    // For example, 4 steps, 8 features and 8 units give 4 * 24 * 16 = 1536.
    return saturatingMul (static_cast<std::uint64_t> (steps), saturatingMul (3 * u, static_cast<std::uint64_t> (features) + u));
}

void GruLayer::run (const float* const* in, float* const* out, float* scratch) const noexcept
{
    const Run single { in, out, scratch };
    runBatch (&single, 1);
}

void GruLayer::runBatch (const Run* runs, std::size_t count) const noexcept
{
    const auto u = idx (units);
    const auto gates = 3 * u;
    const auto n = idx (steps);
    const int batch = static_cast<int> (count);

    // Each run's scratch: input projections of all steps, recurrent projection, state, reset state.
    float* inputProjection[maxBatch] {};
    float* recurrentProjection[maxBatch] {};
    float* state[maxBatch] {};
    float* resetState[maxBatch] {};
    const float* sequence[maxBatch] {};
    for (std::size_t i = 0; i < count; ++i)
    {
        inputProjection[i] = runs[i].scratch;
        // The layout follows scratchSize: the input projections take steps * 3 units floats, the
        // recurrent projection 3 units, then the state and the reset state units each.
        recurrentProjection[i] = inputProjection[i] + n * gates;
        state[i] = recurrentProjection[i] + gates;
        resetState[i] = state[i] + u;
        sequence[i] = runs[i].in[0];

        Eigen::Map<Vector> h (state[i], u);
        if (hasInitialState)
            h = Eigen::Map<const Vector> (runs[i].in[1], u);
        else
            h.setZero();
    }

    // Input projections of all steps at once: [steps, features] x [features, 3u].
    if (steps == 1)
        multiplyVectors (weights.data(), 3 * units, features, features, sequence, inputProjection, batch);
    else
        for (std::size_t i = 0; i < count; ++i)
            multiply (sequence[i], steps, features, features, weights.data(), 3 * units, 3 * units, inputProjection[i]);

    // The input bias (the first 3 units) is added to every step's projection ahead of time.
    if (! bias.empty())
        for (std::size_t i = 0; i < count; ++i)
            Eigen::Map<RowMatrix> (inputProjection[i], n, gates).rowwise() += Eigen::Map<const RowVector> (bias.data(), gates);

    const float* recurrent = recurrentWeights.data(); // [3u, u]: gate rows z, r, h
    const bool recurrentBias = resetAfter && ! bias.empty();
    const float* const* states = state;
    const float* const* resetStates = resetState;
    float* candidateProjection[maxBatch] {};
    for (std::size_t i = 0; i < count; ++i)
        candidateProjection[i] = recurrentProjection[i] + 2 * u;

    for (Eigen::Index t = 0; t < n; ++t)
    {
        // With reset_after, all three gate projections of the state are taken now. Otherwise only
        // z and r are, because the candidate's projection needs r * h first.
        if (resetAfter)
            multiplyVectors (recurrent, 3 * units, units, units, states, recurrentProjection, batch);
        else
            multiplyVectors (recurrent, 2 * units, units, units, states, recurrentProjection, batch);

        for (std::size_t i = 0; i < count; ++i)
        {
            float* xp = inputProjection[i] + t * gates;
            Eigen::Map<Vector> xz (xp, u), xr (xp + u, u);
            Eigen::Map<Vector> hp (recurrentProjection[i], gates);
            // The recurrent half of the bias is added only under reset_after, where it sits inside
            // the reset product.
            if (recurrentBias)
                hp += Eigen::Map<const Vector> (bias.data() + gates, gates);
            xz += hp.segment (0, u);
            xr += hp.segment (u, u);
            applyActivation (recurrentActivation, xz.data(), static_cast<std::size_t> (u), static_cast<std::size_t> (u));
            applyActivation (recurrentActivation, xr.data(), static_cast<std::size_t> (u), static_cast<std::size_t> (u));
            // Without reset_after, the reset gate scales the state before that state is projected.
            if (! resetAfter)
                Eigen::Map<Vector> (resetState[i], u).array() = xr.array() * Eigen::Map<const Vector> (state[i], u).array();
        }

        // The candidate rows start 2 * units * units floats into the recurrent weights. The
        // product lands in the third block of the recurrent projection.
        if (! resetAfter)
            multiplyVectors (recurrent + 2 * u * u, units, units, units, resetStates, candidateProjection, batch);

        for (std::size_t i = 0; i < count; ++i)
        {
            float* xp = inputProjection[i] + t * gates;
            Eigen::Map<Vector> xz (xp, u), xr (xp + u, u), xh (xp + 2 * u, u);
            Eigen::Map<Vector> hp (recurrentProjection[i], gates);
            Eigen::Map<Vector> h (state[i], u);
            // reset_after applies r to the already projected state; otherwise the projection of r
            // * h is added.
            if (resetAfter)
                xh.array() += xr.array() * hp.segment (2 * u, u).array();
            else
                xh += hp.segment (2 * u, u);
            applyActivation (activation, xh.data(), static_cast<std::size_t> (u), static_cast<std::size_t> (u));

            // New state: z keeps that share of the old state, and 1 - z lets in the candidate.
            h.array() = xz.array() * h.array() + (1.0f - xz.array()) * xh.array();

            // Each step writes its state at row t of the sequence output.
            if (returnSequences)
                Eigen::Map<Vector> (runs[i].out[0] + t * u, u) = h;
        }
    }

    // Without return_sequences, only the final state is written. return_state also copies it to
    // the second output.
    for (std::size_t i = 0; i < count; ++i)
    {
        const Eigen::Map<const Vector> h (state[i], u);
        if (! returnSequences)
            Eigen::Map<Vector> (runs[i].out[0], u) = h;
        if (returnState)
            Eigen::Map<Vector> (runs[i].out[1], u) = h;
    }
}

} // namespace quelora::inference
