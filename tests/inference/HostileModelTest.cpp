// Model texts written to break the reader: sizes that wrap around, networks too slow for the audio
// thread, texts that are costly to parse, and loads the caller gives up on.
#include "TestSupport.h"

#include "inference/Limits.h"
#include "inference/Shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <thread>

using quelora::inference::LoadOptions;
using quelora::inference::Model;
using quelora::inference::ModelError;
using Json = nlohmann::json;
using namespace quelora::testing;
namespace inference = quelora::inference;

namespace
{
// Builds one layer entry. The name goes into both the entry and its config. inbound_nodes holds a
// single call listing each input as [name, 0, 0, {}], or is empty for a layer without inputs.
// Repeating a name in inputs repeats the entry, which the Concatenate and Dropout cases use to
// give one layer thousands of inputs.
Json layer (const std::string& name, const std::string& className, Json config, const std::vector<std::string>& inputs)
{
    config["name"] = name;
    Json call = Json::array();
    for (const auto& input : inputs)
        call.push_back ({ input, 0, 0, Json::object() });
    return { { "class_name", className }, { "name", name }, { "config", config }, { "inbound_nodes", inputs.empty() ? Json::array() : Json::array ({ call }) } };
}

Json inputLayer (const std::string& name, const std::vector<long long>& shape)
{
    // A leading null stands for the batch axis, so the shape {4, 1} becomes [null, 4, 1].
    Json batchShape = Json::array ({ nullptr });
    for (auto d : shape)
        batchShape.push_back (d);
    return layer (name, "InputLayer", { { "batch_input_shape", batchShape } }, {});
}

/** A model text with one input and one output. */
Json model (const Json& layers, const std::string& input, const Json& inputShape, const std::string& output, const Json& outputShape,
            const Json& params = Json::object())
{
    // params maps a layer name to its arrays, as in {"conv": {"weights": [...]}}; the layout is
    // channels_last.
    return { { "architecture",
               { { "class_name", "Functional" },
                 { "config", { { "layers", layers }, { "input_layers", { { input, 0, 0 } } }, { "output_layers", { { output, 0, 0 } } } } } } },
             { "image_data_format", "channels_last" },
             { "input_shapes", { inputShape } },
             { "output_shapes", { outputShape } },
             { "trainable_params", params } };
}

Json zeros (std::size_t count) { return Json (std::vector<float> (count, 0.0f)); }

Json conv (int filters, const Json& kernel, const Json& strides, const Json& dilation, const char* padding)
{
    // Linear and without bias, so the cases give only a weights array for these layers.
    return { { "filters", filters }, { "kernel_size", kernel }, { "strides", strides }, { "dilation_rate", dilation },
             { "padding", padding }, { "activation", "linear" }, { "use_bias", false } };
}

Json dense (int units) { return { { "units", units }, { "activation", "linear" }, { "use_bias", false } }; }

Json gru (int units)
{
    return { { "units", units }, { "activation", "tanh" }, { "use_bias", false }, { "stateful", false },
             { "return_sequences", false }, { "return_state", false } };
}

std::string fixtureText (const char* name) { return readTextFile (fixturePath (std::string (name) + ".json")); }

struct Hostile
{
    const char* description;
    // Built only when expectRefused calls it, so the large texts are made inside their own test,
    // not when the case list is first built.
    std::function<std::string()> text;
    std::vector<std::string> expected; // fragments of the refusal
};

std::string describeCase (const char* description)
{
    std::string name;
    for (const char c : std::string (description))
        name += std::isalnum (static_cast<unsigned char> (c)) ? c : '_';
    return name;
}

void expectRefused (const Hostile& hostile, const LoadOptions& options = {})
{
    const auto text = hostile.text();
    try
    {
        Model::fromJson (text, options);
        // Reached only if fromJson returned. A thrown exception other than ModelError leaves the
        // test, and gtest reports it as a failure.
        ADD_FAILURE() << hostile.description << ": the model was accepted";
    }
    catch (const ModelError& e)
    {
        const std::string message = e.what();
        // Every fragment must appear in the message; the failure shows at most its first 300
        // characters.
        for (const auto& fragment : hostile.expected)
            EXPECT_NE (message.find (fragment), std::string::npos)
                << hostile.description << ": \"" << message.substr (0, 300) << "\" lacks \"" << fragment << "\"";
    }
}

//==============================================================================
// Sizes derived from a text's integers: once wrapped, buffers were sized too small and the
// warm-up run wrote past them.
const std::vector<Hostile>& wrappingSizes()
{
    static const std::vector<Hostile> cases {
        { "Conv2D kernel whose patch size wraps to zero",
          [] {
              // Kernel 65536 × 65536 over one channel: 65536 × 65536 = 2^32, which is 0 in 32
              // bits.
              return model ({ inputLayer ("in", { 1, 1, 1 }), layer ("conv", "Conv2D", conv (1, { 65536, 65536 }, { 1, 1 }, { 1, 1 }, "same"), { "in" }) },
                            "in", { 1, 1, 1 }, "conv", { 1, 1, 1 }, { { "conv", { { "weights", Json::array() } } } })
                  .dump();
          },
          { "'conv'", "too large" } },
        { "Conv1D span of kernel times dilation beyond int",
          [] {
              // Span = (kernel - 1) × dilation + 1 = 65535 × 65536 + 1 = 4294901761, the figure
              // the refusal must name; an int tops out at 2147483647.
              return model ({ inputLayer ("in", { 4, 1 }), layer ("conv", "Conv1D", conv (1, { 65536 }, { 65536 }, { 65536 }, "valid"), { "in" }) },
                            "in", { 4, 1 }, "conv", { 1, 1 }, { { "conv", { { "weights", zeros (65536) } } } })
                  .dump();
          },
          { "'conv'", "kernel span 4294901761" } },
        { "Conv1D causal padding of a span beyond int",
          [] {
              // The causal span is (32769 - 1) × 65536 + 1 = 2^31 + 1, one past the largest int.
              return model ({ inputLayer ("in", { 4, 1 }), layer ("conv", "Conv1D", conv (1, { 32769 }, { 1 }, { 65536 }, "causal"), { "in" }) },
                            "in", { 4, 1 }, "conv", { 4, 1 }, { { "conv", { { "weights", zeros (32769) } } } })
                  .dump();
          },
          { "'conv'", "kernel span" } },
        { "Concatenate whose axis sum wraps",
          [] {
              // 4097 inputs of 2^20 rows each sum to 2^32 + 2^20 rows, which wraps in 32 bits to
              // exactly the declared 2^20; the refusal comes earlier, at the input count.
              Json layers = { inputLayer ("in", { 1 << 20, 1 }), layer ("joined", "Concatenate", { { "axis", 1 } }, std::vector<std::string> (4097, "in")) };
              return model (layers, "in", { 1 << 20, 1 }, "joined", { 1 << 20, 1 }).dump();
          },
          { "'joined'", "more than 64 inputs" } },
        { "Cropping1D whose kept length wraps",
          [] {
              // Two crops of 2147483647 from a length of 4; their sum alone is beyond int.
              return model ({ inputLayer ("in", { 4, 1 }), layer ("crop", "Cropping1D", { { "cropping", { 2147483647, 2147483647 } } }, { "in" }) },
                            "in", { 4, 1 }, "crop", { 2, 1 })
                  .dump();
          },
          { "'crop'", "leaves nothing" } },
        { "input layer axis that wraps onto the declared one",
          [] {
              // 4294967304 is 2^32 + 8, so cut to 32 bits it equals the declared 8.
              return model ({ inputLayer ("in", { 4294967304LL }), layer ("a", "Activation", { { "activation", "relu" } }, { "in" }) }, "in", { 8 }, "a", { 8 })
                  .dump();
          },
          { "'in'", "differs from input_shapes" } },
    };
    return cases;
}

class WrappingSizeTest : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P (WrappingSizeTest, IsRefused) { expectRefused (wrappingSizes()[GetParam()]); }

// One test per case, named from its description; the case list is built here at registration, but
// no text is.
INSTANTIATE_TEST_SUITE_P (Hostile, WrappingSizeTest, ::testing::Range<std::size_t> (0, wrappingSizes().size()),
                          [] (const auto& param) { return describeCase (wrappingSizes()[param.param].description); });

//==============================================================================
// Networks within the memory cap that would take far longer per run than the audio thread has.
const std::vector<Hostile>& slowNetworks()
{
    static const std::vector<Hostile> cases {
        { "Conv1D over a long upsampled sequence",
          [] {
              // 5000 steps × 128 × 128 = 81,920,000 products for the convolution alone.
              return model ({ inputLayer ("in", { 1, 128 }), layer ("up", "UpSampling1D", { { "size", 5000 } }, { "in" }),
                              layer ("conv", "Conv1D", conv (128, { 1 }, { 1 }, { 1 }, "valid"), { "up" }) },
                            "in", { 1, 128 }, "conv", { 5000, 128 }, { { "conv", { { "weights", zeros (128 * 128) } } } })
                  .dump();
          },
          { "'conv'", "multiply-adds per run" } },
        { "Dense over many rows",
          [] {
              // 4096 rows × 256 × 256 = 268,435,456 products.
              return model ({ inputLayer ("in", { 4096, 256 }), layer ("dense", "Dense", dense (256), { "in" }) }, "in", { 4096, 256 }, "dense",
                            { 4096, 256 }, { { "dense", { { "weights", zeros (256 * 256) } } } })
                  .dump();
          },
          { "'dense'", "multiply-adds per run" } },
        { "GRU over a long sequence",
          [] {
              // 2000 steps, each with 128 × 384 input and 128 × 384 recurrent weights: 2000 ×
              // 98,304 = 196,608,000 products.
              return model ({ inputLayer ("in", { 2000, 128 }), layer ("gru", "GRU", gru (128), { "in" }) }, "in", { 2000, 128 }, "gru", { 128 },
                            { { "gru", { { "weights", zeros (128 * 384) }, { "recurrent_weights", zeros (128 * 384) } } } })
                  .dump();
          },
          { "'gru'", "multiply-adds per run" } },
        { "TimeDistributed Dense run once per step",
          [] {
              Json wrapper = { { "layer", { { "class_name", "Dense" }, { "config", dense (64) } } } };
              // 4096 steps × 64 × 64 = 16,777,216 products.
              return model ({ inputLayer ("in", { 4096, 64 }), layer ("each", "TimeDistributed", wrapper, { "in" }) }, "in", { 4096, 64 }, "each",
                            { 4096, 64 },
                            { { "each", { { "weights", zeros (64 * 64) }, { "td_input_len", { 2 } }, { "td_output_len", { 2 } } } } })
                  .dump();
          },
          { "'each'", "multiply-adds per run" } },
        { "more stored tests than are run at load",
          [] {
              auto m = Json::parse (fixtureText ("dense"));
              // A copy, not a reference, because push_back below may reallocate the array the
              // element lives in.
              const auto test = m["tests"][0];
              // Grows the list to maxStoredTests + 1 entries. The dense fixture holds 2, so the
              // loop runs from i = 2 up to maxStoredTests and adds maxStoredTests - 1 copies.
              for (std::size_t i = m["tests"].size(); i <= inference::maxStoredTests; ++i)
                  m["tests"].push_back (test);
              return m.dump();
          },
          { "stored tests" } },
    };
    return cases;
}

class SlowNetworkTest : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P (SlowNetworkTest, IsRefused) { expectRefused (slowNetworks()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P (Hostile, SlowNetworkTest, ::testing::Range<std::size_t> (0, slowNetworks().size()),
                          [] (const auto& param) { return describeCase (slowNetworks()[param.param].description); });

unsigned long long loggedFigure (const std::vector<std::string>& lines, const std::string& unit)
{
    // The figure is the run of digits just before the unit, taken from the first line that has
    // one.
    const std::regex figure ("([0-9]+) " + unit);
    std::smatch match;
    for (const auto& line : lines)
        if (std::regex_search (line, match, figure))
            return std::stoull (match[1]);
    // With no such line the result is 0, which also fails the comparisons that follow.
    ADD_FAILURE() << "no figure for " << unit;
    return 0;
}

TEST (HostileModelTest, BuiltInModelIsWellWithinTheCaps)
{
    // The caps are set from the built-in network's figures, so that a network a few times its
    // size still loads: 2.05 M multiply-adds (1.98 M products, 0.07 M values written).
    const auto text = builtinModelText();
    std::vector<std::string> lines;
    LoadOptions options;
    options.log = [&lines] (const std::string& line) { lines.push_back (line); };
    Model::fromJson (text, options);

    const auto work = loggedFigure (lines, "multiply-adds per run");
    // Checks the logged figure stays near the built-in's 2.05 M, then that each cap exceeds 3, 10
    // and 4 times the figure beside it.
    EXPECT_GT (work, 2000000u);
    EXPECT_LT (work, 2200000u);
    EXPECT_LT (work * 3, inference::maxMultiplyAdds);
    EXPECT_LT (loggedFigure (lines, "floats of buffers") * 10, inference::maxPlannedSize);
    EXPECT_LT (text.size() * 4, inference::maxModelTextSize);
}

//==============================================================================
// Texts whose parsing costs far more than their size suggests.
Json dropoutModel (const std::string& name, std::size_t inputs)
{
    // A Dropout layer given copies of the same input, so the input count is set freely.
    return model ({ inputLayer ("in", { 4 }), layer (name, "Dropout", { { "rate", 0.5 } }, std::vector<std::string> (inputs, "in")) }, "in", { 4 }, name,
                  { 4 });
}

// A small model followed by a list of count + 1 copies of item under a key the reader ignores.
std::string withIgnoredList (const std::string& item, int count)
{
    // The dump ends in the object's closing brace; substr drops it so the notes key can go in
    // before a new one.
    auto text = dropoutModel ("d", 1).dump();
    std::string padding = ",\"notes\":[";
    for (int i = 0; i < count; ++i)
        padding += item + ",";
    padding += item + "]}";
    return text.substr (0, text.size() - 1) + padding;
}

const std::vector<Hostile>& costlyTexts()
{
    // The first case's name is 1,048,576 characters on a layer with 2000 inputs. The two padding
    // cases add 1,000,001 empty objects (3 bytes each with their commas, about 3 MB) and 3,000,001
    // digits (about 6 MB).
    static const std::vector<Hostile> cases {
        // The name was copied into a message once per entry: 1 MB x 2000 took seconds, 30 MB x 2 M hours.
        { "long layer name with many inputs", [] { return dropoutModel (std::string (1 << 20, 'n'), 2000).dump(); }, { "longer than 256 characters" } },
        { "layer with thousands of inputs", [] { return dropoutModel ("d", 20000).dump(); }, { "'d'", "more than 64 inputs" } },
        { "thousands of layers",
          [] {
              auto m = dropoutModel ("d", 1);
              auto& layers = m["architecture"]["config"]["layers"];
              // 5000 layers beyond the model's own two make 5002, past the 4096 the refusal names.
              for (int i = 0; i < 5000; ++i)
                  layers.push_back (layer ("x" + std::to_string (i), "Dropout", { { "rate", 0.5 } }, { "in" }));
              return m.dump();
          },
          { "more than 4096 layers" } },
        // Each {} takes about 30 times its text once parsed: 63 MB of them took 2.2 GB.
        { "empty objects under a key the reader ignores", [] { return withIgnoredList ("{}", 1000000); }, { "once parsed" } },
        { "one-digit numbers under a key the reader ignores", [] { return withIgnoredList ("0", 3000000); }, { "once parsed" } },
        { "text beyond the size cap",
          [] {
              auto text = dropoutModel ("d", 1).dump();
              // Padding by the cap itself means the text exceeds it by the whole model's length,
              // whatever that is.
              return text + std::string (inference::maxModelTextSize, ' ');
          },
          { "larger than 32 MB" } },
    };
    return cases;
}

class CostlyTextTest : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P (CostlyTextTest, IsRefused) { expectRefused (costlyTexts()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P (Hostile, CostlyTextTest, ::testing::Range<std::size_t> (0, costlyTexts().size()),
                          [] (const auto& param) { return describeCase (costlyTexts()[param.param].description); });

TEST (HostileModelTest, LargeStringsUnderAnIgnoredKeyStillLoad)
{
    // As much text as the empty objects above, but in a form that costs no more than its size.
    auto text = dropoutModel ("d", 1).dump();
    // 3000 strings of 1000 characters, 1003 bytes each with quotes and comma, come to about 3 MB,
    // the size of the million empty objects.
    std::string padding = ",\"notes\":[";
    for (int i = 0; i < 3000; ++i)
        padding += "\"" + std::string (1000, 'A') + "\",";
    padding += "\"\"]}";
    // The text is closed as in withIgnoredList: the dump's final brace is dropped and restored
    // after the list.
    EXPECT_NO_THROW (Model::fromJson (text.substr (0, text.size() - 1) + padding));
}

//==============================================================================
// A load the caller no longer wants ends early.
void expectStopped (const std::string& text, const std::function<void (std::atomic<bool>&, LoadOptions&)>& arrange)
{
    std::atomic<bool> stop { false };
    LoadOptions options;
    options.stop = &stop;
    // The flag reaches the load through options.stop; arrange may raise it at once or install a
    // log callback that raises it later.
    arrange (stop, options);
    try
    {
        Model::fromJson (text, options);
        ADD_FAILURE() << "the load was not stopped";
    }
    catch (const ModelError& e)
    {
        // The exact message is required, so a refusal for any other reason fails here.
        EXPECT_STREQ (e.what(), "the load was stopped");
    }
}

TEST (HostileModelTest, LoadStopsAtEachStage)
{
    const auto builtin = builtinModelText();
    // Raised before the load starts.
    expectStopped (builtin, [] (std::atomic<bool>& stop, LoadOptions&) { stop = true; });
    // Raised once the layers are built: the warm-up does not run.
    expectStopped (builtin, [] (std::atomic<bool>& stop, LoadOptions& options) { options.log = [&stop] (const std::string&) { stop = true; }; });
    // Raised while the first stored test runs: the second does not.
    std::vector<std::string> lines;
    // The dense fixture stores two tests; the log callback raises the flag on the line starting
    // with "Running test 1".
    expectStopped (fixtureText ("dense"),
                   [&lines] (std::atomic<bool>& stop, LoadOptions& options)
                   {
                       options.log = [&stop, &lines] (const std::string& line)
                       {
                           lines.push_back (line);
                           // rfind from position 0 can only match at the start of the line, which
                           // makes this a prefix test.
                           if (line.rfind ("Running test 1", 0) == 0)
                               stop = true;
                       };
                   });
    // The second test's log line must never appear.
    EXPECT_EQ (std::find (lines.begin(), lines.end(), "Running test 2 of 2"), lines.end());
}

TEST (HostileModelTest, ParsingStopsWhenAsked)
{
    // Not a model, so a parse that ignored the flag would end in another error; it takes far
    // longer to parse than the flag takes to be raised.
    std::string text = "[";
    // 30000 strings of 1003 bytes each, plus the brackets and the last empty string, make
    // 30,090,004 bytes: under the 32 MB size refusal.
    for (int i = 0; i < 30000; ++i)
        text += "\"" + std::string (1000, 'A') + "\",";
    text += "\"\"]";

    std::atomic<bool> stop { false };
    // Raised by the loader thread just before it calls fromJson; the main thread waits for it, so
    // the 5 ms sleep starts only once the load is under way.
    std::atomic<bool> started { false };
    LoadOptions options;
    options.stop = &stop;
    std::string error;
    std::thread loader (
        [&]
        {
            started = true;
            try
            {
                // If fromJson returns, error stays empty and the expectation below fails.
                Model::fromJson (text, options);
            }
            catch (const ModelError& e)
            {
                error = e.what();
            }
        });
    while (! started)
        std::this_thread::yield();
    std::this_thread::sleep_for (std::chrono::milliseconds (5));
    stop = true;
    // join makes the thread's write to error visible here.
    loader.join();
    EXPECT_EQ (error, "the load was stopped");
}

} // namespace
