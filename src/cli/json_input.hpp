// Reading JSON documents that users hand the program (tool settings, baselines).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tw::cli {

// Parses `text`; a syntax error comes back with the reader's message. Documents nested deeper
// than any the program writes are refused, as re-serialising them recurses once per level.
Expected<nlohmann::json> parse_json(std::string_view text);

// nlohmann's message of an exception without its id prefix ("[json.exception.type_error.302] ").
std::string reader_message(const char* what);

}  // namespace tw::cli
