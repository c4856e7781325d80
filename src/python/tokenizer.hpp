// The Python tokenizer: source text to the token stream the parser and the rules share.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "python/python_error.hpp"
#include "python/token.hpp"

namespace tw::py {

// Tokenizes a whole module. Soft keywords (match, case, type) come out as Name; the parser
// re-labels the ones that act as keywords. The stream ends with EndOfFile.
Expected<std::vector<Token>, PythonError> tokenize(std::string_view source);

}  // namespace tw::py
