/*
 * Reads a layer's Keras configuration and its parameter arrays with checked types, turning every
 * mismatch into a ModelError that names the layer and its class. The typed getters all go through
 * get, which fails on a missing key. takeParameter decodes a float array, checks its length and
 * adds it to the shared value counter. nested builds a reader for a wrapped layer that shares the
 * parameters, counter and stop flag.
 */
#include "inference/ConfigReader.h"

#include "inference/FloatArray.h"
#include "inference/Limits.h"
#include "inference/Model.h"
#include "inference/StopCheck.h"

#include <cmath>
#include <limits>

namespace quelora::inference
{

ConfigReader::ConfigReader (const nlohmann::json& configJson, const nlohmann::json* parameterJson, std::string layerName, std::string className,
                            std::size_t* counter, const std::atomic<bool>* stopFlag)
    : config (configJson), parameters (parameterJson), name (std::move (layerName)), type (std::move (className)), valueCounter (counter),
      stop (stopFlag)
{
    // Checked once here, so every getter can treat config as an object.
    if (! config.is_object())
        fail ("\"config\" is not an object");
}

void ConfigReader::fail (const std::string& reason) const
{
    throw ModelError ("layer '" + name + "' (" + type + "): " + reason);
}

bool ConfigReader::has (const char* key) const
{
    // A key set to null counts as absent here, though get still returns it and the typed getters
    // then fail on it.
    return config.contains (key) && ! config.at (key).is_null();
}

const nlohmann::json& ConfigReader::get (const char* key) const
{
    if (! config.contains (key))
        fail (std::string ("missing config key \"") + key + "\"");
    return config.at (key);
}

int ConfigReader::getInt (const char* key) const
{
    const auto& value = get (key);
    if (value.is_number_integer())
    {
        const auto v = value.get<long long>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            fail (std::string ("config key \"") + key + "\" is out of range");
        return static_cast<int> (v);
    }
    if (value.is_number_float())
    {
        const auto v = value.get<double>();
        // A whole float such as 3.0 is accepted as 3; 3.5 fails, as does any value of 1e9 or more
        // in size.
        if (std::floor (v) == v && std::abs (v) < 1e9)
            return static_cast<int> (v);
    }
    fail (std::string ("config key \"") + key + "\" is not an integer");
}

double ConfigReader::getNumber (const char* key) const
{
    const auto& value = get (key);
    if (! value.is_number())
        fail (std::string ("config key \"") + key + "\" is not a number");
    return value.get<double>();
}

bool ConfigReader::getBool (const char* key) const
{
    const auto& value = get (key);
    if (! value.is_boolean())
        fail (std::string ("config key \"") + key + "\" is not a boolean");
    return value.get<bool>();
}

std::string ConfigReader::getString (const char* key) const
{
    const auto& value = get (key);
    if (! value.is_string())
        fail (std::string ("config key \"") + key + "\" is not a string");
    return value.get<std::string>();
}

std::vector<int> ConfigReader::getIntList (const char* key) const
{
    const auto& value = get (key);
    // A lone integer is read as a list of one, so "axis": 2 and "axis": [2] read alike; unlike
    // getInt, list items written as floats fail.
    if (value.is_number_integer())
        return { getInt (key) };
    if (! value.is_array())
        fail (std::string ("config key \"") + key + "\" is not a list of integers");
    // Every such list describes axes of a tensor.
    if (value.size() > maxRank)
        fail (std::string ("config key \"") + key + "\" has more than " + std::to_string (maxRank) + " values");
    std::vector<int> list;
    for (const auto& item : value)
    {
        if (! item.is_number_integer())
            fail (std::string ("config key \"") + key + "\" is not a list of integers");
        const auto v = item.get<long long>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            fail (std::string ("config key \"") + key + "\" is out of range");
        list.push_back (static_cast<int> (v));
    }
    return list;
}

int ConfigReader::getAxis (const char* key, std::size_t rank) const
{
    auto list = getIntList (key);
    if (list.size() != 1)
        fail (std::string ("config key \"") + key + "\" must name exactly one axis");
    const int r = static_cast<int> (rank);
    // Negative axes count back from the end and positive ones count from 1, so axis 0 fails.
    // Example: with rank 3, -1 gives 2 and 1 gives 0.
    const int axis = list.front() < 0 ? list.front() + r : list.front() - 1;
    if (axis < 0 || axis >= r)
        fail ("axis " + std::to_string (list.front()) + " does not fit an input of rank " + std::to_string (rank));
    return axis;
}

bool ConfigReader::hasParameter (const char* key) const
{
    return parameters != nullptr && parameters->is_object() && parameters->contains (key);
}

std::vector<float> ConfigReader::takeParameter (const char* key, std::size_t expectedSize) const
{
    if (! hasParameter (key))
        fail (std::string ("missing parameter \"") + key + "\"");
    // Checked before decoding, so a stop request ends loading between parameters.
    throwIfStopped (stop);
    std::vector<float> values;
    try
    {
        values = decodeFloatArray (parameters->at (key));
    }
    catch (const ModelError& e)
    {
        // A decoding error is thrown again with the key and the layer's name in front.
        fail (std::string ("parameter \"") + key + "\": " + e.what());
    }
    if (values.size() != expectedSize)
        fail (std::string ("parameter \"") + key + "\" holds " + std::to_string (values.size()) + " values, expected "
              + std::to_string (expectedSize));
    // Counted only after the size check, so the total holds only values actually returned.
    if (valueCounter != nullptr)
        *valueCounter += values.size();
    return values;
}

ConfigReader ConfigReader::nested (const nlohmann::json& layerJson) const
{
    if (! layerJson.is_object() || ! layerJson.contains ("class_name") || ! layerJson.at ("class_name").is_string())
        fail ("the wrapped layer has no \"class_name\"");
    if (layerJson.at ("class_name").get_ref<const std::string&>().size() > maxNameLength)
        fail ("the wrapped layer's class name is longer than " + std::to_string (maxNameLength) + " characters");
    if (! layerJson.contains ("config"))
        fail ("the wrapped layer has no \"config\"");
    // The name stays the outer layer's, and the type becomes "Outer of Inner", so errors from the
    // wrapped layer show both classes.
    return ConfigReader (layerJson.at ("config"), parameters, name, type + " of " + layerJson.at ("class_name").get<std::string>(), valueCounter,
                         stop);
}

} // namespace quelora::inference
