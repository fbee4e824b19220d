/*
 * Turns a model's JSON text into a runnable network and runs it. GraphBuilder checks the top-level
 * keys, registers every layer, then walks the graph depth-first from the inputs and outputs, so
 * layers are built in dependency order and memory and multiply-adds are counted against caps as
 * each is built. plan() gives every tensor its own aligned region of one arena, with views sharing
 * their source's region and scratch placed after, and records for each step its pointers and the
 * model inputs its result depends on. A ModelImpl runner copies inputs into its arena, runs the
 * steps in order and copies outputs out. Runners made by shareWeights share the layers but not the
 * arena, and predictBatch steps such runners together, computing a step once when their inputs
 * agree.
 */
#include "inference/Model.h"

#include "inference/ConfigReader.h"
#include "inference/FloatArray.h"
#include "inference/JsonReader.h"
#include "inference/LayerFactory.h"
#include "inference/Limits.h"
#include "inference/StopCheck.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace quelora::inference
{

namespace
{
    using Json = nlohmann::json;

    // Buffers start on cache-line boundaries so vector loads never straddle two lines needlessly.
    constexpr std::size_t alignmentBytes = 64;
    // 16 when floats are 4 bytes; every planned region is a whole number of these, so each starts
    // on a 64-byte boundary.
    constexpr std::size_t alignmentFloats = alignmentBytes / sizeof (float);

    // Rounds a float count up to a whole cache line, e.g. 17 -> (17 + 15) / 16 * 16 = 32, 16 stays
    // 16 and 0 stays 0; reservePlanned checks a count against maxPlannedSize before rounding it,
    // so the addition does not wrap there.
    std::size_t alignUp (std::size_t floats) { return (floats + alignmentFloats - 1) / alignmentFloats * alignmentFloats; }

    // Deleter for the arena, which comes from std::aligned_alloc and so must be released with
    // std::free rather than delete.
    struct AlignedFree
    {
        void operator() (float* p) const noexcept { std::free (p); }
    };

    // A value that is not an object counts as lacking every key, so a list or a number where an
    // object is expected gives the same "missing key" error naming where.
    const Json& requireKey (const Json& object, const char* key, const std::string& where)
    {
        if (! object.is_object() || ! object.contains (key))
            throw ModelError (where + ": missing key \"" + key + "\"");
        return object.at (key);
    }

    // Short text for error messages; containers are not printed, as a hostile text may nest them deeply.
    std::string describe (const Json& value)
    {
        if (value.is_array())
            return "a list of " + std::to_string (value.size()) + " items";
        if (value.is_object())
            return "an object";
        // Longer scalars keep 61 characters plus "...", so a 100-character dump prints as exactly
        // 64 characters.
        constexpr std::size_t maxLength = 64;
        const auto text = value.dump();
        return text.size() > maxLength ? text.substr (0, maxLength - 3) + "..." : text;
    }

    // Each axis must be an integer from 1 to maxTensorSize and there may be at most maxRank axes;
    // isPlausibleShape then judges the shape as a whole.
    Shape readShape (const Json& value, const std::string& where)
    {
        if (! value.is_array())
            throw ModelError (where + ": shape expected");
        if (value.size() > maxRank)
            throw ModelError (where + ": shape of more than " + std::to_string (maxRank) + " axes");
        Shape shape;
        for (const auto& d : value)
        {
            // Each axis is compared as a long long before get<int> narrows it, so a negative, zero
            // or huge axis is refused instead of being converted.
            if (! d.is_number_integer() || d.get<long long>() <= 0 || d.get<long long>() > static_cast<long long> (maxTensorSize))
                throw ModelError (where + ": invalid shape (" + describe (d) + " as an axis)");
            shape.push_back (d.get<int>());
        }
        if (! isPlausibleShape (shape))
            throw ModelError (where + ": shape " + shapeToString (shape) + " is too large");
        return shape;
    }

    // Nine significant digits tell any two different floats apart, so a failed stored test never
    // prints the same number for the value got and the value expected.
    std::string formatFloat (float v)
    {
        std::ostringstream text;
        text.precision (9);
        text << v;
        return text.str();
    }
} // namespace

// One runner of a network: the shapes, names and sizes of its inputs and outputs, the steps in run
// order with pointers into its own arena, and the layers, which it may share with other runners.
class ModelImpl
{
public:
    // One layer call: in and out point at tensors in the arena, scratch at the layer's private
    // working area, and outSizes gives the float count of each output so predictTogether can copy
    // a result from one runner to another.
    struct Step
    {
        const Layer* layer = nullptr;
        std::vector<const float*> in;
        std::vector<float*> out;
        float* scratch = nullptr;
        // Defaults to every bit, which no sameInputs mask can cover; plan() replaces it with the
        // real dependencies.
        std::uint64_t inputsUsed = ~std::uint64_t { 0 };   // bit i: the step's result depends on model input i
        std::vector<std::size_t> outSizes;
    };

    // Runners whose inputs agree bit for bit on everything a step depends on get the same result
    // from it: it is computed once and copied. Input i of a model is bit i of a mask.
    static constexpr std::size_t maxTrackedInputs = 64;

    using Layers = std::vector<std::unique_ptr<Layer>>;

    std::vector<Shape> inputShapes, outputShapes;
    std::vector<std::string> inputNames, outputNames;
    std::vector<std::size_t> inputSizes, outputSizes;
    std::vector<float*> inputBuffers;
    std::vector<const float*> outputBuffers;
    // The weights: read-only once built, shared by every runner made from the same parse.
    std::shared_ptr<Layers> layers = std::make_shared<Layers>();
    std::vector<Step> steps;
    // Holds every tensor and every scratch area; all pointers in steps, inputBuffers and
    // outputBuffers point into it, and sibling() rebuilds them from their offsets into it.
    std::unique_ptr<float, AlignedFree> arena;
    // The planned size before allocateArena's minimum is applied; a sibling allocates an arena of
    // the same count.
    std::size_t arenaFloats = 0;
    // Counts every entry in the architecture's layers list, including input layers, views and
    // layers no output needs, not only the steps.
    std::size_t layerCount = 0;
    std::size_t parameterCount = 0;
    std::uint64_t multiplyAdds = 0; // counted as maxMultiplyAdds counts them
    // Copied from the top-level "hash" when it is a string, otherwise left empty.
    std::string hash;

    // Allocates at least one cache line, so even a tiny plan gets a block; since every plan size
    // is a multiple of 16 floats the byte count is a multiple of 64, as aligned_alloc requires.
    // The block is zeroed, so padding and untouched scratch start at 0. Failure throws
    // std::bad_alloc, which fromJson reports as a ModelError.
    static std::unique_ptr<float, AlignedFree> allocateArena (std::size_t floats)
    {
        const auto bytes = std::max (floats, alignmentFloats) * sizeof (float);
        std::unique_ptr<float, AlignedFree> memory (static_cast<float*> (std::aligned_alloc (alignmentBytes, bytes)));
        if (! memory)
            throw std::bad_alloc();
        std::memset (memory.get(), 0, bytes);
        return memory;
    }

    /** A runner of the same layers with a buffer plan like this one's in an arena of its own. */
    std::unique_ptr<ModelImpl> sibling() const
    {
        // Buffers, names and counts are copied, but the arena is new and zeroed, so inputs from
        // earlier runs of this runner are not carried over.
        auto copy = std::make_unique<ModelImpl>();
        copy->inputShapes = inputShapes;
        copy->outputShapes = outputShapes;
        copy->inputNames = inputNames;
        copy->outputNames = outputNames;
        copy->inputSizes = inputSizes;
        copy->outputSizes = outputSizes;
        // Copies the shared pointer, not the layers: both runners call the same Layer objects, and
        // sharesWeightsWith compares exactly this pointer.
        copy->layers = layers;
        copy->arenaFloats = arenaFloats;
        copy->arena = allocateArena (arenaFloats);
        copy->layerCount = layerCount;
        copy->parameterCount = parameterCount;
        copy->multiplyAdds = multiplyAdds;
        copy->hash = hash;

        const float* from = arena.get();
        float* to = copy->arena.get();
        // Rebases a pointer by its offset in the old arena, e.g. from + 320 becomes to + 320; this
        // holds because every pointer the plan stores lies inside the arena, which has the same
        // size in both runners.
        const auto moved = [from, to] (const float* p) { return to + (p - from); };
        for (const auto& step : steps)
        {
            Step s;
            s.layer = step.layer;
            for (const float* p : step.in)
                s.in.push_back (moved (p));
            for (const float* p : step.out)
                s.out.push_back (moved (p));
            s.scratch = moved (step.scratch);
            s.inputsUsed = step.inputsUsed;
            s.outSizes = step.outSizes;
            copy->steps.push_back (std::move (s));
        }
        for (const float* p : inputBuffers)
            copy->inputBuffers.push_back (moved (p));
        for (const float* p : outputBuffers)
            copy->outputBuffers.push_back (moved (p));
        return copy;
    }

    // inputs[i] must hold inputSizes[i] floats and outputs[i] room for outputSizes[i]; the steps
    // are in dependency order, so each one reads tensors its predecessors have already written.
    void predict (const float* const* inputs, float* const* outputs) noexcept
    {
        // Steps read fixed arena addresses, so the caller's inputs are copied in rather than
        // pointed at.
        for (std::size_t i = 0; i < inputBuffers.size(); ++i)
            std::memcpy (inputBuffers[i], inputs[i], inputSizes[i] * sizeof (float));
        for (const auto& step : steps)
            step.layer->run (step.in.data(), step.out.data(), step.scratch);
        for (std::size_t i = 0; i < outputBuffers.size(); ++i)
            std::memcpy (outputs[i], outputBuffers[i], outputSizes[i] * sizeof (float));
    }

    /** Which model inputs two runners hold bit for bit the same (bit i for input i). */
    std::uint64_t sameInputs (const ModelImpl& other) const noexcept
    {
        // With more than 64 inputs no mask can describe them, so no input is reported the same and
        // predictTogether computes every step for every runner.
        if (inputBuffers.size() > maxTrackedInputs)
            return 0;
        std::uint64_t same = 0;
        // A byte comparison: 0.0f and -0.0f count as different, and two NaNs with the same bits
        // count as equal.
        for (std::size_t i = 0; i < inputBuffers.size(); ++i)
            if (std::memcmp (inputBuffers[i], other.inputBuffers[i], inputSizes[i] * sizeof (float)) == 0)
                same |= std::uint64_t { 1 } << i;
        return same;
    }

    /** Runners of the same layers (at most Layer::maxBatch) step through the network together. */
    static void predictTogether (ModelImpl* const* runners, std::size_t count, const float* const* const* inputs,
                                 float* const* const* outputs) noexcept
    {
        for (std::size_t r = 0; r < count; ++r)
            for (std::size_t i = 0; i < runners[r]->inputBuffers.size(); ++i)
                std::memcpy (runners[r]->inputBuffers[i], inputs[r][i], runners[r]->inputSizes[i] * sizeof (float));

        // The bands of one frame see the same spectrum: every step that depends only on inputs
        // they share runs once.
        std::uint64_t same[Layer::maxBatch][Layer::maxBatch] {};
        // Only pairs q < r are filled, as a runner can copy only from one that comes before it.
        for (std::size_t r = 1; r < count; ++r)
            for (std::size_t q = 0; q < r; ++q)
                same[r][q] = runners[r]->sameInputs (*runners[q]);

        const auto& first = *runners[0];
        Layer::Run runs[Layer::maxBatch] {};
        std::size_t copyFrom[Layer::maxBatch] {};
        // For each step, runner r copies from the first earlier runner whose matching inputs cover
        // all the step needs; the others form the batch. Example with inputs A (bit 0) and B (bit
        // 1): runners 0 and 1 share A but differ in B, and runner 2 differs in A. For a step
        // needing only A (mask 01), same[1][0] & 01 == 01, so runner 1 copies from 0 while runners
        // 0 and 2 run.
        for (std::size_t s = 0; s < first.steps.size(); ++s)
        {
            const auto needed = first.steps[s].inputsUsed;
            std::size_t computed = 0;
            for (std::size_t r = 0; r < count; ++r)
            {
                copyFrom[r] = r;
                for (std::size_t q = 0; q < r; ++q)
                    if ((same[r][q] & needed) == needed)
                    {
                        copyFrom[r] = q;
                        break;
                    }
                if (copyFrom[r] == r)
                {
                    const auto& step = runners[r]->steps[s];
                    runs[computed++] = { step.in.data(), step.out.data(), step.scratch };
                }
            }
            // Runner 0 never finds an earlier runner, so computed is at least 1.
            first.steps[s].layer->runBatch (runs, computed);

            // The copies go in ascending r, so a source q that itself copied from an earlier
            // runner already holds the result when r reads it; a runner that copies leaves its
            // scratch untouched.
            for (std::size_t r = 0; r < count; ++r)
            {
                if (copyFrom[r] == r)
                    continue;
                const auto& from = runners[copyFrom[r]]->steps[s];
                const auto& to = runners[r]->steps[s];
                for (std::size_t o = 0; o < to.out.size(); ++o)
                    std::memcpy (to.out[o], from.out[o], to.outSizes[o] * sizeof (float));
            }
        }

        for (std::size_t r = 0; r < count; ++r)
            for (std::size_t i = 0; i < runners[r]->outputBuffers.size(); ++i)
                std::memcpy (outputs[r][i], runners[r]->outputBuffers[i], runners[r]->outputSizes[i] * sizeof (float));
    }
};

namespace
{
    /** Reads the architecture into layers in dependency order and plans one arena for all tensors. */
    class GraphBuilder
    {
    public:
        // Keeps references to the parsed text and the options, which must outlive build(); the
        // builder is used once and dropped.
        GraphBuilder (const Json& rootJson, const LoadOptions& loadOptions) : root (rootJson), options (loadOptions) {}

        // Visiting every input first gives each one a tensor and a buffer even when no output
        // depends on it; resolving the outputs then builds whatever they need, and layers no
        // output reaches are never built.
        std::unique_ptr<ModelImpl> build()
        {
            model = std::make_unique<ModelImpl>();
            readTopLevel();
            readLayers();

            for (const auto& name : model->inputNames)
                visit (nodeIndex.at (name));
            for (std::size_t i = 0; i < outputRefs.size(); ++i)
                resolveOutput (i);

            plan();
            return std::move (model);
        }

    private:
        // root is the tensor whose region holds the data: the tensor itself, or for a view the
        // root of its input. offset is set in plan().
        struct Tensor
        {
            Shape shape;
            std::size_t root = 0;
            std::size_t offset = 0;
        };

        struct Node
        {
            const Json* json = nullptr;
            std::string name;
            std::string className;
            std::vector<std::pair<std::size_t, std::size_t>> inbound; // (node, output index)
            int state = 0;                                            // 0 not built, 1 being built, 2 built
            std::vector<std::size_t> outputs;                         // tensor ids
        };

        // A built layer with the ids of the tensors it reads and writes, kept until plan() can
        // turn the ids into arena pointers.
        struct PendingStep
        {
            std::unique_ptr<Layer> layer;
            std::vector<std::size_t> inputs, outputs;
        };

        // An entry from output_layers, resolved only once the named layer has been built.
        struct OutputRef
        {
            std::string layer;
            std::size_t tensorIndex = 0;
        };

        // Only channels_last data is accepted. trainableParams points into root and is read later
        // by buildNode. When options name required shapes, the declared input and output shapes
        // must match them exactly.
        void readTopLevel()
        {
            if (! root.is_object())
                throw ModelError ("the model text is not a JSON object");

            const auto& format = requireKey (root, "image_data_format", "model");
            if (! format.is_string() || format.get<std::string>() != "channels_last")
                throw ModelError ("model: image_data_format " + describe (format) + " is not supported (only channels_last)");

            trainableParams = &requireKey (root, "trainable_params", "model");
            if (! trainableParams->is_object())
                throw ModelError ("model: \"trainable_params\" is not an object");

            declaredInputShapes = readShapeList (requireKey (root, "input_shapes", "model"), "model input_shapes");
            declaredOutputShapes = readShapeList (requireKey (root, "output_shapes", "model"), "model output_shapes");
            requireShapes (declaredInputShapes, options.requiredInputShapes, "inputs");
            requireShapes (declaredOutputShapes, options.requiredOutputShapes, "outputs");

            if (root.contains ("hash") && root.at ("hash").is_string())
                model->hash = root.at ("hash").get<std::string>();
        }

        // The count is capped before any shape is read, so an oversized list is refused without
        // reading its entries.
        static std::vector<Shape> readShapeList (const Json& list, const std::string& where)
        {
            if (list.is_array() && list.size() > maxModelInputs)
                throw ModelError (where + ": more than " + std::to_string (maxModelInputs) + " shapes");
            std::vector<Shape> shapes;
            for (const auto& shape : list)
                shapes.push_back (readShape (shape, where));
            return shapes;
        }

        // An empty requirement accepts any shapes; otherwise the count, the order and every axis
        // must be equal, and the error lists both sides, e.g. "[1,64][1,64] where [1,128] are
        // needed" as shapeToString prints them.
        static void requireShapes (const std::vector<Shape>& declared, const std::vector<Shape>& required, const char* what)
        {
            if (required.empty() || declared == required)
                return;
            std::string have, want;
            for (const auto& s : declared)
                have += shapeToString (s);
            for (const auto& s : required)
                want += shapeToString (s);
            throw ModelError (std::string ("model: ") + what + " " + have + " where " + want + " are needed");
        }

        // Counted as tensors are added, so that a text planning more than the cap is refused
        // before the next layer is even built.
        void reservePlanned (std::size_t floats, const std::string& where)
        {
            // Checked before adding, so that a size near the top of the range cannot wrap the sum.
            if (floats > maxPlannedSize || alignUp (floats) > maxPlannedSize - plannedFloats)
                throw ModelError (where + ": the model needs more than " + std::to_string (maxPlannedSize * sizeof (float) >> 20)
                                  + " MB for its tensors");
            // Counts the rounded size, as plan() lays out regions, so a 10-float tensor reserves
            // 16.
            plannedFloats += alignUp (floats);
        }

        // Counted like the memory, so that a network too slow for the audio thread is refused
        // before its next layer is built (and long before it is run).
        void reserveWork (std::uint64_t work, const std::string& where)
        {
            // The total becomes model->multiplyAdds in plan(), so the logged figure is the one
            // checked against maxMultiplyAdds.
            plannedWork = saturatingAdd (plannedWork, work);
            if (plannedWork > maxMultiplyAdds)
                throw ModelError (where + ": the model needs more than " + std::to_string (maxMultiplyAdds)
                                  + " multiply-adds per run");
        }

        // Returns a reference into the parsed JSON, valid while root lives; callers copy it into
        // the node.
        static const std::string& readName (const Json& value, const std::string& where, const char* what)
        {
            if (! value.is_string())
                throw ModelError (where + ": " + what + " is not a string");
            const auto& name = value.get_ref<const std::string&>();
            if (name.size() > maxNameLength)
                throw ModelError (where + ": " + what + " is longer than " + std::to_string (maxNameLength) + " characters");
            return name;
        }

        // Two passes: every name is registered before any inbound_nodes entry is read, so a layer
        // may refer to one listed after it. Names must be unique, as nodeIndex maps each one to
        // one node.
        void readLayers()
        {
            const auto& architecture = requireKey (root, "architecture", "model");
            const auto& className = requireKey (architecture, "class_name", "architecture");
            if (! className.is_string() || (className.get<std::string>() != "Functional" && className.get<std::string>() != "Model"))
                throw ModelError ("architecture: class " + describe (className) + " is not supported (a functional model is needed)");
            const auto& config = requireKey (architecture, "config", "architecture");
            const auto& layers = requireKey (config, "layers", "architecture");
            if (! layers.is_array())
                throw ModelError ("architecture: \"layers\" is not a list");
            if (layers.size() > maxLayerCount)
                throw ModelError ("architecture: more than " + std::to_string (maxLayerCount) + " layers");

            for (const auto& layer : layers)
            {
                Node node;
                node.json = &layer;
                node.name = readName (requireKey (layer, "name", "architecture layer"), "architecture", "a layer name");
                const auto where = "layer '" + node.name + "'";
                node.className = readName (requireKey (layer, "class_name", where), where, "\"class_name\"");
                if (nodeIndex.count (node.name) > 0)
                    throw ModelError ("layer '" + node.name + "': the name is used twice");
                nodeIndex[node.name] = nodes.size();
                nodes.push_back (std::move (node));
            }
            model->layerCount = nodes.size();

            for (auto& node : nodes)
                readInbound (node);

            // Both lists are capped before either is read.
            for (const char* key : { "input_layers", "output_layers" })
            {
                const auto& list = requireKey (config, key, "architecture");
                if (list.is_array() && list.size() > maxModelInputs)
                    throw ModelError (std::string ("architecture: more than ") + std::to_string (maxModelInputs) + " " + key);
            }

            // The order of input_layers is the order of predict's inputs; inputPosition maps each
            // name to its index in declaredInputShapes.
            for (const auto& entry : requireKey (config, "input_layers", "architecture"))
            {
                const auto ref = readLayerRef (entry, "input_layers");
                const auto& node = nodes[ref.first];
                if (node.className != "InputLayer")
                    throw ModelError ("layer '" + node.name + "' is listed as a model input but is a " + node.className);
                inputPosition[node.name] = model->inputNames.size();
                model->inputNames.push_back (node.name);
            }
            if (model->inputNames.size() != declaredInputShapes.size())
                throw ModelError ("model: " + std::to_string (model->inputNames.size()) + " input layers but "
                                  + std::to_string (declaredInputShapes.size()) + " input_shapes");

            // The tensor index is not checked here, since the layer's output count is known only
            // once it is built.
            for (const auto& entry : requireKey (config, "output_layers", "architecture"))
            {
                const auto ref = readLayerRef (entry, "output_layers");
                outputRefs.push_back ({ nodes[ref.first].name, ref.second });
            }
            if (outputRefs.empty())
                throw ModelError ("architecture: the model has no outputs");
        }

        // Reads an entry [layer name, call index, tensor index, ...]; elements after the third are
        // ignored. Example: ["dense", 0, 1] gives (index of "dense", 1), while a call index other
        // than 0 is refused.
        std::pair<std::size_t, std::size_t> readLayerRef (const Json& entry, const std::string& where)
        {
            if (! entry.is_array() || entry.size() < 3 || ! entry[0].is_string() || ! entry[1].is_number_integer() || ! entry[2].is_number_integer())
                throw ModelError ("architecture: malformed " + where + " entry (" + describe (entry) + ")");
            const auto& name = entry[0].get_ref<const std::string&>();
            const auto found = nodeIndex.find (name);
            if (found == nodeIndex.end())
                throw ModelError ("architecture: " + where + " names unknown layer '" + name + "'");
            if (entry[1].get<long long>() != 0)
                throw ModelError ("layer '" + name + "': only the first call of a layer is supported (shared layers are not)");
            const auto tensorIndex = entry[2].get<long long>();
            if (tensorIndex < 0)
                throw ModelError ("architecture: " + where + " entry for '" + name + "' has a negative tensor index");
            return { found->second, static_cast<std::size_t> (tensorIndex) };
        }

        // inbound_nodes must be present and a list even on an InputLayer, whose contents are then
        // ignored. Any other layer needs exactly one call, whose entries name its inputs in order.
        // A stop request is checked once per layer.
        void readInbound (Node& node)
        {
            const std::string where = "layer '" + node.name + "' (" + node.className + ")";
            const auto& inbound = requireKey (*node.json, "inbound_nodes", where);
            if (! inbound.is_array())
                throw ModelError (where + ": \"inbound_nodes\" is not a list");
            if (node.className == "InputLayer")
                return;
            throwIfStopped (options.stop);
            if (inbound.empty())
                throw ModelError (where + ": the layer has no inputs");
            if (inbound.size() > 1)
                throw ModelError (where + ": the layer is called more than once (shared layers are not supported)");
            const auto& call = inbound.front();
            if (! call.is_array())
                throw ModelError (where + ": unsupported inbound node format");
            if (call.size() > maxLayerInputs)
                throw ModelError (where + ": more than " + std::to_string (maxLayerInputs) + " inputs");
            const auto entryWhere = "inbound_nodes of '" + node.name + "'";
            for (const auto& entry : call)
                node.inbound.push_back (readLayerRef (entry, entryWhere));
        }

        // A new tensor is its own root, with its offset set in plan().
        std::size_t addTensor (Shape shape)
        {
            const auto id = tensors.size();
            tensors.push_back ({ std::move (shape), id, 0 });
            return id;
        }

        // The shape declared in input_shapes is the one used; the layer's own batch_input_shape or
        // batch_shape, when present, must agree with it. The first element is the batch axis and
        // is skipped, and any non-integer axis makes the shape unknown and unchecked. Example with
        // declared [128,2]: [null,128,2] passes, [null,64,2] is refused and [null,null,2] is not
        // compared.
        Shape inputLayerShape (const Node& node)
        {
            const auto position = inputPosition.find (node.name);
            if (position == inputPosition.end())
                throw ModelError ("layer '" + node.name + "' (InputLayer): not listed in input_layers");
            const auto& declared = declaredInputShapes[position->second];

            const auto& config = requireKey (*node.json, "config", "layer '" + node.name + "' (InputLayer)");
            for (const char* key : { "batch_input_shape", "batch_shape" })
            {
                if (! config.contains (key) || ! config.at (key).is_array())
                    continue;
                const auto& batchShape = config.at (key);
                if (batchShape.size() > maxRank + 1)
                    throw ModelError ("layer '" + node.name + "' (InputLayer): shape of more than " + std::to_string (maxRank) + " axes");
                // A list holding only the batch axis gives no shape to compare.
                bool known = batchShape.size() > 1;
                Shape shape;
                for (std::size_t i = 1; i < batchShape.size(); ++i)
                {
                    if (! batchShape[i].is_number_integer())
                        known = false;
                    else
                    {
                        // An axis no tensor can have shows as -1 rather than wrapped into range.
                        const auto& d = batchShape[i];
                        const bool fits = d.is_number_unsigned() ? d.get<std::uint64_t>() <= maxTensorSize : d.get<long long>() >= 0;
                        shape.push_back (fits ? static_cast<int> (d.get<long long>()) : -1);
                    }
                }
                if (known && shape != declared)
                    throw ModelError ("layer '" + node.name + "' (InputLayer): shape " + shapeToString (shape) + " differs from input_shapes "
                                      + shapeToString (declared));
            }
            return declared;
        }

        // Depth-first: state 1 marks the nodes on the current path, so meeting one again means a
        // cycle. On an exception depth and state are left as they are, as the builder is then
        // abandoned.
        void visit (std::size_t index)
        {
            auto& node = nodes[index];
            if (node.state == 2)
                return;
            if (node.state == 1)
                throw ModelError ("layer '" + node.name + "': the graph has a cycle");
            if (++depth > maxGraphDepth)
                throw ModelError ("layer '" + node.name + "': the graph is deeper than " + std::to_string (maxGraphDepth) + " layers");
            throwIfStopped (options.stop);
            node.state = 1;

            std::vector<std::size_t> inputTensors;
            for (const auto& [source, tensorIndex] : node.inbound)
            {
                visit (source);
                const auto& sourceNode = nodes[source];
                // Checked after visiting the source, since its output count is known only once it
                // is built.
                if (tensorIndex >= sourceNode.outputs.size())
                    throw ModelError ("layer '" + node.name + "': uses output " + std::to_string (tensorIndex) + " of '" + sourceNode.name
                                      + "', which has " + std::to_string (sourceNode.outputs.size()));
                inputTensors.push_back (sourceNode.outputs[tensorIndex]);
            }

            // A ModelError passes unchanged; an nlohmann exception from building the layer gains
            // the layer's name and class.
            try
            {
                if (node.className == "InputLayer")
                {
                    node.outputs = { addTensor (inputLayerShape (node)) };
                    // An input tensor reserves memory like any layer output but no work.
                    reservePlanned (shapeSize (tensors[node.outputs.front()].shape), "layer '" + node.name + "'");
                }
                else
                    buildNode (node, inputTensors);
            }
            catch (const ModelError&)
            {
                throw;
            }
            catch (const nlohmann::json::exception& e)
            {
                throw ModelError ("layer '" + node.name + "' (" + node.className + "): " + e.what());
            }
            node.state = 2;
            --depth;
        }

        // A layer without trainable_params is built with no parameters. buildLayer gives the
        // layer, its output shapes and its parameter count; a null layer is a view. Every output
        // shape is checked before any memory is reserved.
        void buildNode (Node& node, const std::vector<std::size_t>& inputTensors)
        {
            std::vector<Shape> inputShapes;
            for (auto t : inputTensors)
                inputShapes.push_back (tensors[t].shape);

            const Json* parameters = trainableParams->contains (node.name) ? &trainableParams->at (node.name) : nullptr;
            const auto& config = requireKey (*node.json, "config", "layer '" + node.name + "' (" + node.className + ")");
            const ConfigReader reader (config, parameters, node.name, node.className, nullptr, options.stop);
            auto built = buildLayer (node.className, reader, inputShapes);
            model->parameterCount += built.parameterCount;
            for (const auto& shape : built.outputShapes)
                if (! isPlausibleShape (shape))
                    reader.fail ("output shape " + shapeToString (shape) + " is empty or too large");

            // A view reserves no memory and no work, and takes its input's root, so a view of a
            // view still points at the original region.
            if (! built.layer)
            {
                // A view shares its input's buffer under another shape.
                const auto id = addTensor (built.outputShapes.front());
                tensors[id].root = tensors[inputTensors.front()].root;
                node.outputs = { id };
                return;
            }

            const auto where = "layer '" + node.name + "' (" + node.className + ")";
            // Scratch and output floats are added to the layer's multiply-adds, so a layer that
            // only moves data still counts: 0 multiply-adds, 100 scratch and 256 output floats
            // count as 356.
            std::uint64_t written = built.layer->scratchSize();
            for (const auto& shape : built.outputShapes)
            {
                reservePlanned (shapeSize (shape), where);
                written = saturatingAdd (written, shapeSize (shape));
            }
            reservePlanned (built.layer->scratchSize(), where);
            reserveWork (saturatingAdd (built.layer->multiplyAdds(), written), where);

            PendingStep step;
            step.inputs = inputTensors;
            for (const auto& shape : built.outputShapes)
                step.outputs.push_back (addTensor (shape));
            node.outputs = step.outputs;
            step.layer = std::move (built.layer);
            pending.push_back (std::move (step));
        }

        // Visiting builds the layer and all it depends on. Each output is named after its layer,
        // so two outputs of one layer share a name.
        void resolveOutput (std::size_t i)
        {
            const auto& ref = outputRefs[i];
            const auto index = nodeIndex.at (ref.layer);
            visit (index);
            const auto& node = nodes[index];
            if (ref.tensorIndex >= node.outputs.size())
                throw ModelError ("layer '" + node.name + "': output " + std::to_string (ref.tensorIndex) + " is requested but the layer has "
                                  + std::to_string (node.outputs.size()));
            const auto tensor = node.outputs[ref.tensorIndex];
            outputTensors.push_back (tensor);
            model->outputNames.push_back (ref.layer);
            model->outputShapes.push_back (tensors[tensor].shape);
        }

        // The outputs the layers produce must equal output_shapes in count, order and axes. Then
        // every root tensor gets its own region, in tensor id order, and scratch areas follow.
        // Example: an input of 100 floats, an output of 50 and a view of it get offsets 0, 112 and
        // 112, and the first scratch starts at 176. No two roots share memory, so a step's outputs
        // stay in place between runs and can be copied between runners.
        void plan()
        {
            if (model->outputShapes != declaredOutputShapes)
            {
                std::string computed, declared;
                for (const auto& s : model->outputShapes)
                    computed += shapeToString (s);
                for (const auto& s : declaredOutputShapes)
                    declared += shapeToString (s);
                throw ModelError ("model: the layers produce outputs " + computed + " but output_shapes declares " + declared);
            }

            std::size_t cursor = 0;
            for (std::size_t t = 0; t < tensors.size(); ++t)
                if (tensors[t].root == t)
                {
                    tensors[t].offset = cursor;
                    cursor += alignUp (shapeSize (tensors[t].shape));
                }
            // A view takes its root's offset; roots are resolved in the first pass, and a root's
            // root is itself.
            for (auto& tensor : tensors)
                tensor.offset = tensors[tensor.root].offset;

            std::vector<std::size_t> scratchOffsets;
            for (const auto& step : pending)
            {
                scratchOffsets.push_back (cursor);
                cursor += alignUp (step.layer->scratchSize());
            }

            model->arenaFloats = cursor;
            model->multiplyAdds = plannedWork;
            model->arena = ModelImpl::allocateArena (cursor);
            float* base = model->arena.get();

            // Which model inputs each buffer's contents depend on; steps come in dependency order.
            std::vector<std::uint64_t> dependsOn (tensors.size(), 0);
            for (std::size_t i = 0; i < model->inputNames.size(); ++i)
            {
                const auto tensor = nodes[nodeIndex.at (model->inputNames[i])].outputs.front();
                dependsOn[tensors[tensor].root] = i < ModelImpl::maxTrackedInputs ? std::uint64_t { 1 } << i : ~std::uint64_t { 0 };
            }

            // Steps are in build order, which is dependency order, so a step's inputs already
            // carry their masks. A step's mask is the union of its inputs' masks and its outputs
            // inherit it: reading input 0 and a tensor derived from input 2 gives 0b101.
            for (std::size_t s = 0; s < pending.size(); ++s)
            {
                ModelImpl::Step step;
                step.layer = pending[s].layer.get();
                step.inputsUsed = 0;
                for (auto t : pending[s].inputs)
                {
                    step.in.push_back (base + tensors[t].offset);
                    step.inputsUsed |= dependsOn[tensors[t].root];
                }
                for (auto t : pending[s].outputs)
                {
                    step.out.push_back (base + tensors[t].offset);
                    step.outSizes.push_back (shapeSize (tensors[t].shape));
                    dependsOn[tensors[t].root] = step.inputsUsed;
                }
                step.scratch = base + scratchOffsets[s];
                model->steps.push_back (std::move (step));
                // Ownership moves into the shared layers vector, which keeps the step's raw
                // pointer valid for as long as any runner holds it.
                model->layers->push_back (std::move (pending[s].layer));
            }

            // Filled in input_layers order, matching the order of predict's inputs.
            for (const auto& name : model->inputNames)
            {
                const auto tensor = nodes[nodeIndex.at (name)].outputs.front();
                model->inputShapes.push_back (tensors[tensor].shape);
                model->inputSizes.push_back (shapeSize (tensors[tensor].shape));
                model->inputBuffers.push_back (base + tensors[tensor].offset);
            }
            for (auto tensor : outputTensors)
            {
                model->outputSizes.push_back (shapeSize (tensors[tensor].shape));
                model->outputBuffers.push_back (base + tensors[tensor].offset);
            }
        }

        // Layers are visited recursively; a hostile chain of layers must not exhaust the stack,
        // even a loader thread's small one or one under AddressSanitizer (about 4 KB a level).
        // The plug-in's networks are a few dozen layers deep.
        static constexpr int maxGraphDepth = 256;
        int depth = 0;

        const Json& root;
        const LoadOptions& options;
        std::size_t plannedFloats = 0;
        std::uint64_t plannedWork = 0;
        const Json* trainableParams = nullptr;
        std::unique_ptr<ModelImpl> model;
        std::vector<Shape> declaredInputShapes, declaredOutputShapes;
        std::vector<Node> nodes;
        std::map<std::string, std::size_t> nodeIndex;
        std::map<std::string, std::size_t> inputPosition;
        std::vector<OutputRef> outputRefs;
        std::vector<Tensor> tensors;
        std::vector<PendingStep> pending;
        std::vector<std::size_t> outputTensors;
    };

    // The "shape" key is optional; when present it must equal the model's shape, and the value
    // count must equal the product of the shape's axes. Decoding errors gain where as a prefix.
    std::vector<float> readTestTensor (const Json& tensor, const Shape& expectedShape, const std::string& where)
    {
        if (tensor.contains ("shape"))
        {
            const auto shape = readShape (tensor.at ("shape"), where);
            if (shape != expectedShape)
                throw ModelError (where + ": shape " + shapeToString (shape) + " differs from the model's " + shapeToString (expectedShape));
        }
        std::vector<float> values;
        try
        {
            values = decodeFloatArray (requireKey (tensor, "values", where));
        }
        catch (const ModelError& e)
        {
            throw ModelError (where + ": " + e.what());
        }
        if (values.size() != shapeSize (expectedShape))
            throw ModelError (where + ": " + std::to_string (values.size()) + " values, expected " + std::to_string (shapeSize (expectedShape)));
        return values;
    }

    // Relative and absolute at once: |got - expected| <= tolerance * (1 + |expected|). With a
    // tolerance of 1e-4, expected 100 allows 0.0101 and expected 0 allows 1e-4. A NaN expected
    // needs a NaN, an infinity needs the same infinity, and a NaN got against a finite expected
    // fails.
    bool withinTolerance (float got, float expected, float tolerance)
    {
        if (std::isnan (expected))
            return std::isnan (got);
        if (std::isinf (expected))
            return got == expected;
        return std::abs (got - expected) <= tolerance * (1.0f + std::abs (expected));
    }

    // Every test must give a value list for each model input and output, in model order; the first
    // value outside the tolerance throws with the test, output, index and both values. A stop
    // request is checked before each test.
    void runStoredTests (ModelImpl& model, const Json& tests, const LoadOptions& options)
    {
        if (! tests.is_array())
            throw ModelError ("model: \"tests\" is not a list");
        // Each runs the whole network once; the count keeps a restore from running for minutes.
        if (tests.size() > maxStoredTests)
            throw ModelError ("model: more than " + std::to_string (maxStoredTests) + " stored tests");

        for (std::size_t k = 0; k < tests.size(); ++k)
        {
            if (options.log)
                options.log ("Running test " + std::to_string (k + 1) + " of " + std::to_string (tests.size()));
            throwIfStopped (options.stop);
            const std::string where = "test " + std::to_string (k + 1);
            const auto& test = tests[k];
            const auto& inputs = requireKey (test, "inputs", where);
            const auto& outputs = requireKey (test, "outputs", where);
            if (! inputs.is_array() || inputs.size() != model.inputShapes.size())
                throw ModelError (where + ": needs " + std::to_string (model.inputShapes.size()) + " inputs");
            if (! outputs.is_array() || outputs.size() != model.outputShapes.size())
                throw ModelError (where + ": needs " + std::to_string (model.outputShapes.size()) + " outputs");

            std::vector<std::vector<float>> inputValues, expected, got;
            for (std::size_t i = 0; i < inputs.size(); ++i)
                inputValues.push_back (readTestTensor (inputs[i], model.inputShapes[i], where + " input " + std::to_string (i + 1)));
            for (std::size_t i = 0; i < outputs.size(); ++i)
            {
                expected.push_back (readTestTensor (outputs[i], model.outputShapes[i], where + " output " + std::to_string (i + 1)));
                got.emplace_back (expected.back().size());
            }

            std::vector<const float*> inputPointers;
            std::vector<float*> outputPointers;
            for (auto& v : inputValues)
                inputPointers.push_back (v.data());
            for (auto& v : got)
                outputPointers.push_back (v.data());
            model.predict (inputPointers.data(), outputPointers.data());

            for (std::size_t i = 0; i < got.size(); ++i)
                for (std::size_t j = 0; j < got[i].size(); ++j)
                    if (! withinTolerance (got[i][j], expected[i][j], options.tolerance))
                        throw ModelError (where + ": output " + std::to_string (i + 1) + " ('" + model.outputNames[i] + "') value "
                                          + std::to_string (j) + " is " + formatFloat (got[i][j]) + ", expected "
                                          + formatFloat (expected[i][j]));
        }
    }

    // Runs predict once on all-zero inputs and discards the outputs.
    void warmUp (ModelImpl& model)
    {
        // The first run sets up lazily initialised library state (such as Eigen's cache-size query);
        // doing it here keeps that off the audio thread.
        std::vector<std::vector<float>> inputs, outputs;
        std::vector<const float*> inputPointers;
        std::vector<float*> outputPointers;
        for (auto size : model.inputSizes)
            inputs.emplace_back (size, 0.0f);
        for (auto size : model.outputSizes)
            outputs.emplace_back (size, 0.0f);
        for (auto& v : inputs)
            inputPointers.push_back (v.data());
        for (auto& v : outputs)
            outputPointers.push_back (v.data());
        model.predict (inputPointers.data(), outputPointers.data());
    }
} // namespace

// Parse, build, log, run the stored tests when verify is set and the text has them, warm up, then
// log the time. Errors come out as ModelError: a ModelError is caught first so no later handler
// wraps it, and parse_error comes before the general nlohmann exception, from which it derives.
std::unique_ptr<Model> Model::fromJson (std::string_view jsonText, const LoadOptions& options)
{
    try
    {
        const auto start = std::chrono::steady_clock::now();
        const auto root = readModelJson (jsonText, options.stop);
        auto impl = GraphBuilder (root, options).build();

        if (options.log)
            options.log ("Loaded model: " + std::to_string (impl->layerCount) + " layers, " + std::to_string (impl->parameterCount)
                         + " parameters, " + std::to_string (impl->arenaFloats) + " floats of buffers, " + std::to_string (impl->multiplyAdds)
                         + " multiply-adds per run");

        if (options.verify && root.contains ("tests"))
            runStoredTests (*impl, root.at ("tests"), options);

        throwIfStopped (options.stop);
        warmUp (*impl);
        throwIfStopped (options.stop);

        if (options.log)
        {
            const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            options.log ("Model ready in " + std::to_string (static_cast<int> (elapsed)) + " ms");
        }
        return std::unique_ptr<Model> (new Model (std::move (impl)));
    }
    catch (const ModelError&)
    {
        throw;
    }
    catch (const nlohmann::json::parse_error& e)
    {
        throw ModelError (std::string ("the model text is not valid JSON: ") + e.what());
    }
    catch (const nlohmann::json::exception& e)
    {
        throw ModelError (std::string ("malformed model text: ") + e.what());
    }
    catch (const std::bad_alloc&)
    {
        throw ModelError ("out of memory while loading the model");
    }
    catch (const std::exception& e)
    {
        throw ModelError (std::string ("cannot load the model: ") + e.what());
    }
}

// Models are made only by fromJson and shareWeights, each owning its own runner.
Model::Model (std::unique_ptr<ModelImpl> modelImpl) : impl (std::move (modelImpl)) {}
Model::~Model() = default;

const std::vector<std::vector<int>>& Model::inputShapes() const { return impl->inputShapes; }
const std::vector<std::vector<int>>& Model::outputShapes() const { return impl->outputShapes; }
std::size_t Model::inputCount() const { return impl->inputShapes.size(); }
std::size_t Model::outputCount() const { return impl->outputShapes.size(); }
// at() throws std::out_of_range for an index past the last input or output.
std::size_t Model::inputSize (std::size_t i) const { return impl->inputSizes.at (i); }
std::size_t Model::outputSize (std::size_t i) const { return impl->outputSizes.at (i); }
const std::vector<std::string>& Model::inputNames() const { return impl->inputNames; }
const std::vector<std::string>& Model::outputNames() const { return impl->outputNames; }
std::size_t Model::layerCount() const { return impl->layerCount; }
std::size_t Model::parameterCount() const { return impl->parameterCount; }
const std::string& Model::hash() const { return impl->hash; }

// Writes this runner's arena, so concurrent calls need separate runners from shareWeights.
void Model::predict (const float* const* inputs, float* const* outputs) noexcept
{
    impl->predict (inputs, outputs);
}

// The new model shares the layers but has its own zeroed arena, so it can run alongside this one
// and be batched with it.
std::unique_ptr<Model> Model::shareWeights() const
{
    return std::unique_ptr<Model> (new Model (impl->sibling()));
}

// Compares the shared layer vector by pointer: two loads of the same text do not share, only
// runners made by shareWeights from one load do.
bool Model::sharesWeightsWith (const Model& other) const noexcept
{
    return impl->layers == other.impl->layers;
}

// Works in chunks of Layer::maxBatch models; within a chunk each model not yet grouped gathers the
// later ones that share its weights. Example: a chunk [A1, B1, A2], where the A runners share
// weights, runs as {A1, A2} and then {B1}. Models in different chunks are never batched together.
void Model::predictBatch (Model* const* models, std::size_t count, const float* const* const* inputs, float* const* const* outputs) noexcept
{
    for (std::size_t start = 0; start < count; start += Layer::maxBatch)
    {
        // The last chunk holds the count - start models that remain.
        const auto chunk = std::min (Layer::maxBatch, count - start);
        bool done[Layer::maxBatch] {};
        for (std::size_t i = 0; i < chunk; ++i)
        {
            if (done[i])
                continue;
            ModelImpl* runners[Layer::maxBatch] {};
            const float* const* groupInputs[Layer::maxBatch] {};
            float* const* groupOutputs[Layer::maxBatch] {};
            std::size_t size = 0;
            for (std::size_t j = i; j < chunk; ++j)
            {
                // Starting at j = i always adds model i itself, so each group holds at least one
                // runner.
                if (done[j] || ! models[start + i]->sharesWeightsWith (*models[start + j]))
                    continue;
                done[j] = true;
                runners[size] = models[start + j]->impl.get();
                groupInputs[size] = inputs[start + j];
                groupOutputs[size] = outputs[start + j];
                ++size;
            }
            ModelImpl::predictTogether (runners, size, groupInputs, groupOutputs);
        }
    }
}

} // namespace quelora::inference
