/*
 * Turns a Keras class name, its config and fully known input shapes into a BuiltLayer. buildLayer
 * rejects any non-positive dimension, then dispatches by name. Computing layers are constructed
 * and packed by computing(), while Reshape, Flatten and Dropout become views that carry only an
 * output shape. TimeDistributed builds its wrapped layer recursively through buildLayer on one
 * step's shape, then either wraps it or, for a view, puts the leading dimension back. Every
 * failure goes through ConfigReader::fail, which throws.
 */
#include "inference/LayerFactory.h"

#include "inference/layers/ActivationLayer.h"
#include "inference/layers/BatchNormLayer.h"
#include "inference/layers/ConcatenateLayer.h"
#include "inference/layers/ConvLayer.h"
#include "inference/layers/Cropping1DLayer.h"
#include "inference/layers/DenseLayer.h"
#include "inference/layers/GruLayer.h"
#include "inference/layers/LayerSupport.h"
#include "inference/layers/TimeDistributedLayer.h"
#include "inference/layers/UpSampling1DLayer.h"

namespace quelora::inference
{

namespace
{
    // Shapes and count are read before the pointer is moved into the result, because the
    // moved-from pointer is null afterwards.
    BuiltLayer computing (std::unique_ptr<Layer> layer)
    {
        BuiltLayer built;
        built.outputShapes = layer->outputShapes();
        built.parameterCount = layer->parameterCount();
        built.layer = std::move (layer);
        return built;
    }

    // A view has no layer and reads no parameters, so its parameterCount stays 0.
    BuiltLayer view (Shape shape)
    {
        BuiltLayer built;
        built.outputShapes = { std::move (shape) };
        return built;
    }

    BuiltLayer buildReshape (const ConfigReader& config, const std::vector<Shape>& inputs)
    {
        requireInputCount (config, inputs, 1);
        auto target = config.getIntList ("target_shape");
        const auto size = shapeSize (inputs.front());
        std::size_t known = 1;
        int unknownAxis = -1;
        // Only the first -1 becomes the inferred axis; any later -1, zero or other negative entry
        // fails as not positive. Checking each entry against size / known keeps the running
        // product from overflowing.
        for (std::size_t i = 0; i < target.size(); ++i)
        {
            if (target[i] == -1 && unknownAxis < 0)
                unknownAxis = static_cast<int> (i);
            else if (target[i] <= 0 || static_cast<std::size_t> (target[i]) > size / known)
                config.fail ("target_shape " + shapeToString (target) + " does not fit input " + shapeToString (inputs.front()));
            else
                known *= static_cast<std::size_t> (target[i]);
        }
        // Example: input [4, 6] of 24 values with target [-1, 8] gives known 8 and fills the axis
        // with 24 / 8 = 3, making [3, 8].
        if (unknownAxis >= 0)
        {
            if (known == 0 || size % known != 0)
                config.fail ("target_shape " + shapeToString (target) + " does not fit input " + shapeToString (inputs.front()));
            target[static_cast<std::size_t> (unknownAxis)] = static_cast<int> (size / known);
        }
        // Catches targets without -1 whose product falls short. For example, [5, 4] against 24
        // values passes each entry check but sizes only 20.
        if (shapeSize (target) != size)
            config.fail ("target_shape " + shapeToString (target) + " does not fit input " + shapeToString (inputs.front()));
        return view (target);
    }

    BuiltLayer buildTimeDistributed (const ConfigReader& config, const std::vector<Shape>& inputs)
    {
        requireInputCount (config, inputs, 1);
        const auto& shape = inputs.front();
        if (shape.size() < 2)
            config.fail ("needs an input of rank 2 or more, got " + shapeToString (shape));

        const auto& wrapped = config.get ("layer");
        const auto inner = config.nested (wrapped);
        const auto innerClass = wrapped.at ("class_name").get<std::string>();
        if (innerClass == "TimeDistributed")
            config.fail ("nested TimeDistributed is not supported");

        // The wrapped layer sees one step's shape: input [10, 32] gives slice [32].
        const Shape slice (shape.begin() + 1, shape.end());
        auto built = buildLayer (innerClass, inner, { slice });
        if (built.outputShapes.size() != 1)
            config.fail ("the wrapped layer must have one output");

        // The converter records the ranks around the wrapper; they must agree with the graph.
        const auto inputLength = config.takeParameter ("td_input_len", 1);
        const auto outputLength = config.takeParameter ("td_output_len", 1);
        const auto outputRank = built.outputShapes.front().size() + 1;
        // With input [10, 32] and a wrapped layer whose output is [16], both recorded lengths must
        // be 2.
        if (inputLength[0] != static_cast<float> (shape.size()) || outputLength[0] != static_cast<float> (outputRank))
            config.fail ("td_input_len/td_output_len do not match the input and output ranks");
        // The two rank values count as read parameters.
        built.parameterCount += 2;

        // A wrapped view needs no runtime step; its output shape gets the step count back in
        // front.
        if (! built.layer)
        {
            auto outShape = built.outputShapes.front();
            outShape.insert (outShape.begin(), shape.front());
            auto result = view (outShape);
            result.parameterCount = built.parameterCount;
            return result;
        }

        // Saved before the inner layer is moved into the wrapper. computing() sets the count from
        // the wrapper itself, and that is replaced here by the full count: the wrapped layer's
        // parameters plus the two rank values.
        auto count = built.parameterCount;
        auto result = computing (std::make_unique<TimeDistributedLayer> (std::move (built.layer), shape.front(), shapeSize (slice)));
        result.parameterCount = count;
        return result;
    }
} // namespace

BuiltLayer buildLayer (const std::string& className, const ConfigReader& config, const std::vector<Shape>& inputs)
{
    // Every dimension must be positive, so no builder below sees a zero or negative extent.
    for (const auto& shape : inputs)
        for (auto d : shape)
            if (d <= 0)
                config.fail ("input shape " + shapeToString (shape) + " is not fully known");

    if (className == "Dense")
        return computing (std::make_unique<DenseLayer> (config, inputs));
    if (className == "Conv1D")
        return computing (std::make_unique<ConvLayer> (config, inputs, 1));
    if (className == "Conv2D")
        return computing (std::make_unique<ConvLayer> (config, inputs, 2));
    if (className == "BatchNormalization")
        return computing (std::make_unique<BatchNormLayer> (config, inputs));
    if (className == "GRU")
        return computing (std::make_unique<GruLayer> (config, inputs));
    if (className == "Concatenate")
        return computing (std::make_unique<ConcatenateLayer> (config, inputs));
    if (className == "Cropping1D")
        return computing (std::make_unique<Cropping1DLayer> (config, inputs));
    if (className == "UpSampling1D")
        return computing (std::make_unique<UpSampling1DLayer> (config, inputs));
    if (className == "Activation")
        return computing (std::make_unique<ActivationLayer> (config, inputs));
    if (className == "TimeDistributed")
        return buildTimeDistributed (config, inputs);
    if (className == "Reshape")
        return buildReshape (config, inputs);
    if (className == "Flatten")
    {
        requireInputCount (config, inputs, 1);
        // Flatten collapses the input to one axis of its total size, leaving the buffer as it is.
        return view (Shape { static_cast<int> (shapeSize (inputs.front())) });
    }
    if (className == "Dropout")
    {
        // Dropout only acts while training.
        requireInputCount (config, inputs, 1);
        // The output is the input's shape and buffer unchanged.
        return view (inputs.front());
    }
    // fail is [[noreturn]], so nothing needs to be returned after it.
    config.fail ("unknown layer type \"" + className + "\"");
}

} // namespace quelora::inference
