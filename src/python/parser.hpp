// The parser: a token stream to a module's statement list.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "python/arena.hpp"
#include "python/ast.hpp"
#include "python/python_error.hpp"
#include "python/token.hpp"

namespace tw::py {

// The tallest expression tree the parser builds, and the deepest its own recursion goes.
// Python accepts 1,000-term operator chains (it fails near 3,000 with RecursionError) and real
// generated code nests ~600 deep; deeper input is a syntax error, so every recursive walker can
// rely on this bound. Measured in an AddressSanitizer debug build at this height: parsing needs
// at most 2.6 MB of stack (nested lambdas), a default RecursiveVisitor 0.7 MB and the dump
// 2.6 MB, so all fit an 8 MB thread; the program runs its commands on a bigger one.
inline constexpr uint32_t kMaxNestingDepth = 3000;

// Parses the tokens of `source` (as produced by tokenize) into statements allocated in
// `arena`; the top-level statements go to `body`, in source order. Soft keywords that act as
// keywords are re-labelled in `tokens`. Returns the syntax error, if any.
std::optional<PythonError> parse_tokens(std::string_view source, std::vector<Token>& tokens,
                                        Arena& arena, std::vector<Stmt*>& body);

}  // namespace tw::py
