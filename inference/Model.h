#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelora::inference
{

/** Raised for every problem found while reading a model; the message names the layer and the reason. */
class ModelError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** How a model text is read. */
struct LoadOptions
{
    /** Run the test cases stored in the text (if any) and refuse the model when an output differs. */
    bool verify = true;
    /** Allowed difference in the stored tests, relative and absolute: |got - expected| <= tolerance * (1 + |expected|). */
    float tolerance = 1e-4f;
    /** When not empty, the input (output) shapes the text must declare, without the batch
        dimension; a text declaring others is refused before any layer is built. */
    std::vector<std::vector<int>> requiredInputShapes, requiredOutputShapes;
    /** Receives progress lines while loading; nothing is logged when empty. */
    std::function<void (const std::string&)> log;
    /** When set, parsing, building and the stored tests look at it often and, once it is true,
        stop with a ModelError; the caller keeps it alive until fromJson returns. */
    const std::atomic<bool>* stop = nullptr;
};

class ModelImpl;

/**
    A network read from the Keras-derived JSON model format, with every buffer planned at load time.

    predict() is safe for the audio thread: it does not allocate, lock or throw. One thread at a time
    may use an instance; separate instances are independent, also when they share weights.
*/
class Model
{
public:
    /** Parses the text, builds the graph and plans its buffers. Throws ModelError (only). */
    static std::unique_ptr<Model> fromJson (std::string_view jsonText, const LoadOptions& options = {});

    ~Model();
    Model (const Model&) = delete;
    Model& operator= (const Model&) = delete;

    /** Shapes of the inputs and outputs, without the batch dimension. */
    const std::vector<std::vector<int>>& inputShapes() const;
    const std::vector<std::vector<int>>& outputShapes() const;

    std::size_t inputCount() const;
    std::size_t outputCount() const;
    /** Number of floats of input or output i. */
    std::size_t inputSize (std::size_t i) const;
    std::size_t outputSize (std::size_t i) const;

    /** Names of the input layers and of the layers that produce the outputs. */
    const std::vector<std::string>& inputNames() const;
    const std::vector<std::string>& outputNames() const;

    /** Number of layers in the architecture, and of stored parameter values. */
    std::size_t layerCount() const;
    std::size_t parameterCount() const;

    /** The text's "hash" value, empty when it has none. */
    const std::string& hash() const;

    /**
        Runs the network. inputs[i] points to inputSize(i) floats, outputs[i] receives outputSize(i) floats.
        Inputs are read before any output is written, so an output may share memory with an input
        (a recurrent state fed back in place). No heap allocation, no exception, no lock; the same
        inputs always give the same outputs.
    */
    void predict (const float* const* inputs, float* const* outputs) noexcept;

    /**
        Another runner of this network without parsing it again: it shares the weights, which
        nothing writes once loaded, and has buffers of its own, so it keeps its own stream of
        inputs and may run on another thread. Allocates; throws std::bad_alloc only.
    */
    std::unique_ptr<Model> shareWeights() const;

    /** Whether both come from the same parse (one was made from the other by shareWeights()). */
    bool sharesWeightsWith (const Model& other) const noexcept;

    /**
        predict() for several runners, models[i] on inputs[i] and outputs[i]. Runners that share
        weights go through each layer together, so the large layers read each weight once for all
        of them; the others run one after another. Gives what predict() gives for each, within
        float rounding; no allocation, exception or lock. The runners must be distinct.
    */
    static void predictBatch (Model* const* models, std::size_t count, const float* const* const* inputs,
                              float* const* const* outputs) noexcept;

private:
    explicit Model (std::unique_ptr<ModelImpl> impl);
    std::unique_ptr<ModelImpl> impl;
};

} // namespace quelora::inference
