#pragma once

#include "inference/Shape.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>
#include <vector>

namespace quelora::inference
{

/**
    Typed access to one layer's "config" (and its stored parameters) that turns every missing key,
    wrong type or bad size into a ModelError naming the layer.
*/
class ConfigReader
{
public:
    /** valueCounter (optional) accumulates the number of parameter values taken; stop (optional)
        is looked at before each parameter is read (LoadOptions::stop). */
    ConfigReader (const nlohmann::json& config, const nlohmann::json* parameters, std::string layerName, std::string className,
                  std::size_t* valueCounter = nullptr, const std::atomic<bool>* stop = nullptr);

    [[noreturn]] void fail (const std::string& reason) const;

    const std::string& layerName() const { return name; }
    const std::string& className() const { return type; }

    bool has (const char* key) const;
    const nlohmann::json& get (const char* key) const;
    int getInt (const char* key) const;
    double getNumber (const char* key) const;
    bool getBool (const char* key) const;
    std::string getString (const char* key) const;
    /** A list of ints; a single int is read as a list of one. */
    std::vector<int> getIntList (const char* key) const;
    /** A Keras axis (counting the batch dimension, or negative) as an index into a shape of the given rank. */
    int getAxis (const char* key, std::size_t rank) const;

    bool hasParameter (const char* key) const;
    /** The stored parameter array, which must hold exactly expectedSize values. */
    std::vector<float> takeParameter (const char* key, std::size_t expectedSize) const;

    /** Reader for a nested layer (TimeDistributed) that shares this layer's name and parameters. */
    ConfigReader nested (const nlohmann::json& layerJson) const;

private:
    const nlohmann::json& config;
    const nlohmann::json* parameters;
    std::string name;
    std::string type;
    std::size_t* valueCounter;
    const std::atomic<bool>* stop;
};

} // namespace quelora::inference
