#include "inference/JsonReader.h"

#include "inference/Limits.h"
#include "inference/Model.h"
#include "inference/StopCheck.h"

#include <string>

namespace quelora::inference
{

namespace
{
    using Json = nlohmann::json;

    /**
        Builds the document like nlohmann's own parser does, but adds up what each value will take
        on the heap and gives up (before allocating) once that exceeds the budget. A list of empty
        objects costs some thirty times its text; base64 weights cost about what their text does.
    */
    class BoundedDocumentBuilder
    {
    public:
        // Heap bytes per value with allocator overhead: a slot in a list (counting a vector's
        // spare capacity), an object's or list's own allocation, an object member's tree node.
        static constexpr std::size_t valueBytes = 32;
        static constexpr std::size_t containerBytes = 64;
        static constexpr std::size_t memberBytes = 96;

        enum class Refusal
        {
            none,
            tooLarge,
            stopped
        };

        BoundedDocumentBuilder (Json& result, std::size_t byteBudget, const std::atomic<bool>* stopFlag)
            : document (result), budget (byteBudget), stop (stopFlag)
        {
        }

        Refusal refusal() const { return refused; }

        bool null() { return take (valueBytes) && document.null(); }
        bool boolean (bool value) { return take (valueBytes) && document.boolean (value); }
        bool number_integer (Json::number_integer_t value) { return take (valueBytes) && document.number_integer (value); }
        bool number_unsigned (Json::number_unsigned_t value) { return take (valueBytes) && document.number_unsigned (value); }
        bool number_float (Json::number_float_t value, const Json::string_t& text) { return take (valueBytes) && document.number_float (value, text); }
        bool string (Json::string_t& value) { return take (valueBytes + stringBytes (value.size())) && document.string (value); }
        bool binary (Json::binary_t& value) { return take (valueBytes + stringBytes (value.size())) && document.binary (value); }
        bool start_object (std::size_t count) { return take (valueBytes + containerBytes) && document.start_object (count); }
        bool key (Json::string_t& name) { return take (memberBytes + stringBytes (name.size())) && document.key (name); }
        bool end_object() { return document.end_object(); }
        bool start_array (std::size_t count) { return take (valueBytes + containerBytes) && document.start_array (count); }
        bool end_array() { return document.end_array(); }

        template <class Exception>
        bool parse_error (std::size_t position, const std::string& token, const Exception& error)
        {
            return document.parse_error (position, token, error);
        }

    private:
        static constexpr std::size_t shortStringLength = 15;
        static constexpr std::size_t stringObjectBytes = 48;
        static constexpr std::size_t allocationOverhead = 16;
        static constexpr unsigned stopCheckInterval = 4096;

        static std::size_t stringBytes (std::size_t length)
        {
            return stringObjectBytes + (length > shortStringLength ? length + 1 + allocationOverhead : 0);
        }

        bool take (std::size_t bytes)
        {
            if (++events % stopCheckInterval == 0 && stop != nullptr && stop->load (std::memory_order_relaxed))
            {
                refused = Refusal::stopped;
                return false;
            }
            used += bytes;
            if (used > budget)
            {
                refused = Refusal::tooLarge;
                return false;
            }
            return true;
        }

        nlohmann::detail::json_sax_dom_parser<Json> document;
        const std::size_t budget;
        const std::atomic<bool>* stop;
        std::size_t used = 0;
        unsigned events = 0;
        Refusal refused = Refusal::none;
    };
    /**
        Heap bytes the text will take at least once parsed, from a scan of what lies outside its
        strings: each bracket opens a container and each comma separates one more value. Far
        quicker than parsing, so that a text made of little else is refused before any of it is built.
    */
    std::size_t leastParsedBytes (std::string_view text, const std::atomic<bool>* stop)
    {
        constexpr std::size_t stopCheckInterval = std::size_t { 1 } << 20;
        std::size_t containers = 0, values = 0;
        bool inString = false;
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            if (i % stopCheckInterval == 0)
                throwIfStopped (stop);
            const char c = text[i];
            if (inString)
            {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            }
            else if (c == '"')
                inString = true;
            else if (c == '{' || c == '[')
                ++containers;
            else if (c == ',')
                ++values;
        }
        return containers * (BoundedDocumentBuilder::valueBytes + BoundedDocumentBuilder::containerBytes)
             + values * BoundedDocumentBuilder::valueBytes;
    }
} // namespace

Json readModelJson (std::string_view text, const std::atomic<bool>* stop)
{
    if (text.size() > maxModelTextSize)
        throw ModelError ("the model text is larger than " + std::to_string (maxModelTextSize >> 20) + " MB");
    throwIfStopped (stop);

    // The text is at most maxModelTextSize, so the budget cannot overflow.
    const auto budget = text.size() * maxParseBytesPerTextByte + parseBytesAllowance;
    const auto tooLarge = [budget]
    {
        return ModelError ("the model text would take more than " + std::to_string (budget >> 20)
                           + " MB once parsed (it holds too many small values)");
    };
    if (leastParsedBytes (text, stop) > budget)
        throw tooLarge();

    Json result;
    BoundedDocumentBuilder builder (result, budget, stop);
    if (! Json::sax_parse (text.begin(), text.end(), &builder))
    {
        if (builder.refusal() == BoundedDocumentBuilder::Refusal::stopped)
            throwStopped();
        throw tooLarge();
    }
    return result;
}

} // namespace quelora::inference
