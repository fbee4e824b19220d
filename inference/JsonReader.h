#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <string_view>

namespace quelora::inference
{

/**
    Parses a model text, refusing (with ModelError) one longer than maxModelTextSize or one whose
    parsed form would take more memory than the text justifies, before that memory is taken.
    Looks at stop (may be null) as it goes. Syntax errors come out as nlohmann's parse_error.
*/
nlohmann::json readModelJson (std::string_view text, const std::atomic<bool>* stop);

} // namespace quelora::inference
