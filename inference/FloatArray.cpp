/*
 * Turns a stored float array into a vector of floats. It accepts either a JSON list of numbers or
 * a list of strings that together form one base64 text of little-endian float32 bytes.
 * decodeFloatArray checks the list's kind and, for strings, hands the whole list to
 * decodeBase64Pieces. That function decodes across piece boundaries through a byte lookup table
 * built at compile time. Every malformed input ends in a ModelError, never a partial result.
 */
#include "inference/FloatArray.h"

#include "inference/Model.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace quelora::inference
{

namespace
{
    constexpr int invalidDigit = -1;
    constexpr int paddingDigit = -2;

    // Maps each byte value to its base64 digit, paddingDigit for '=' and invalidDigit for
    // everything else, so the decoder classifies a character with one table read.
    constexpr std::array<int, 256> makeDigitTable()
    {
        std::array<int, 256> table {};
        for (auto& entry : table)
            entry = invalidDigit;
        constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            table[static_cast<unsigned char> (alphabet[i])] = i;
        table[static_cast<unsigned char> ('=')] = paddingDigit;
        return table;
    }

    constexpr auto digitTable = makeDigitTable();

    // The pieces are consecutive slices of one base64 text, so they are decoded as one stream of
    // digits; padding may only close the whole text.
    std::vector<float> decodeBase64Pieces (const nlohmann::json& pieces)
    {
        std::size_t digitCount = 0;
        for (const auto& piece : pieces)
            digitCount += piece.get_ref<const std::string&>().size();

        std::vector<std::uint8_t> bytes;
        // Three bytes per full group of four digits; only an estimate, since padding and a
        // trailing partial group change the count.
        bytes.reserve (digitCount / 4 * 3);

        std::uint32_t group = 0;
        int groupDigits = 0;
        int paddingSeen = 0;

        for (const auto& piece : pieces)
        {
            for (const char c : piece.get_ref<const std::string&>())
            {
                const int digit = digitTable[static_cast<unsigned char> (c)];
                if (digit == invalidDigit)
                    throw ModelError ("invalid base64 character in float array");
                if (digit == paddingDigit)
                {
                    ++paddingSeen;
                    // Padding may only follow two or three data digits and may not carry a group
                    // past four. After "AA", one or two '=' are accepted and a third is refused;
                    // after a single digit any '=' is refused.
                    if (groupDigits + paddingSeen > 4 || groupDigits < 2)
                        throw ModelError ("misplaced base64 padding in float array");
                    continue;
                }
                // Once padding has started, only more padding may follow, even in a later piece.
                if (paddingSeen > 0)
                    throw ModelError ("base64 data after padding in float array");
                group = (group << 6) | static_cast<std::uint32_t> (digit);
                if (++groupDigits == 4)
                {
                    bytes.push_back (static_cast<std::uint8_t> (group >> 16));
                    bytes.push_back (static_cast<std::uint8_t> (group >> 8));
                    bytes.push_back (static_cast<std::uint8_t> (group));
                    group = 0;
                    groupDigits = 0;
                }
            }
        }

        if (groupDigits == 1)
            throw ModelError ("truncated base64 data in float array");
        // A partial group is accepted with or without padding. Its digits are shifted as if the
        // missing ones were zero, so two digits yield one byte and three yield two. Six digits
        // give 3 + 1 = 4 bytes, one float.
        if (groupDigits > 0)
        {
            if (paddingSeen > 0 && groupDigits + paddingSeen != 4)
                throw ModelError ("misplaced base64 padding in float array");
            group <<= 6 * (4 - groupDigits);
            bytes.push_back (static_cast<std::uint8_t> (group >> 16));
            if (groupDigits == 3)
                bytes.push_back (static_cast<std::uint8_t> (group >> 8));
        }
        else if (paddingSeen > 0)
            throw ModelError ("misplaced base64 padding in float array");

        // Eight digits, for example, decode to 6 bytes and are refused here.
        if (bytes.size() % sizeof (float) != 0)
            throw ModelError ("float array of " + std::to_string (bytes.size()) + " bytes is not a whole number of float32 values");

        std::vector<float> values (bytes.size() / sizeof (float));
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            // Bytes are assembled little-endian into an integer before the copy, so the result
            // does not depend on the host's byte order.
            const auto* b = bytes.data() + 4 * i;
            const std::uint32_t bits = static_cast<std::uint32_t> (b[0]) | (static_cast<std::uint32_t> (b[1]) << 8)
                                     | (static_cast<std::uint32_t> (b[2]) << 16) | (static_cast<std::uint32_t> (b[3]) << 24);
            std::memcpy (&values[i], &bits, sizeof (float));
        }
        return values;
    }
} // namespace

std::vector<float> decodeFloatArray (const nlohmann::json& value)
{
    if (! value.is_array())
        throw ModelError ("float array expected");

    // An empty list is read as no values, of neither kind.
    if (value.empty())
        return {};

    // The first element decides the kind; every other element must match it.
    if (value.front().is_string())
    {
        for (const auto& piece : value)
            if (! piece.is_string())
                throw ModelError ("float array mixes strings and numbers");
        return decodeBase64Pieces (value);
    }

    std::vector<float> values;
    values.reserve (value.size());
    for (const auto& number : value)
    {
        if (! number.is_number())
            throw ModelError ("float array holds a value that is not a number");
        // Each JSON number is converted to float, so doubles are narrowed and integers converted.
        values.push_back (number.get<float>());
    }
    return values;
}

} // namespace quelora::inference
