// The parser: a token stream to a module's statement list.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "python/arena.hpp"
#include "python/ast.hpp"
#include "python/python_error.hpp"
#include "python/token.hpp"

namespace tw::py {

// The tallest expression tree the parser builds. Python accepts 1,000-term operator chains and
// real generated code nests ~600 deep; deeper input is rejected with a syntax error, so every
// recursive walker can rely on this bound (a default RecursiveVisitor walks a tree of this
// height within an 8 MB stack, sanitizers included).
inline constexpr uint32_t kMaxNestingDepth = 3000;

// Parses the tokens of `source` (as produced by tokenize) into statements allocated in
// `arena`. Soft keywords that act as keywords are re-labelled in `tokens`.
Expected<StmtList, PythonError> parse_tokens(std::string_view source, std::vector<Token>& tokens,
                                             Arena& arena);

}  // namespace tw::py
