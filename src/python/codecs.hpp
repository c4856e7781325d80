// Coding declarations (PEP 263): the encoding the first two lines of a file declare, and the
// error Python reports for a declaration it cannot honour.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "python/python_error.hpp"

namespace tw::py {

// The error Python reports for the coding declaration of `source`, or nothing when there is no
// declaration or it names a text encoding Python knows.
std::optional<PythonError> check_coding_declaration(std::string_view source);

struct DeclaredEncoding {
  std::string name;  // as written in the declaration
  std::string key;   // Python's normalized codec name; empty for a name Python cannot decode with
};

// The encoding the raw bytes of a file declare, when it is not UTF-8 (by any spelling CPython's
// tokenizer takes as UTF-8) and the file does not start with a UTF-8 byte order mark.
std::optional<DeclaredEncoding> declared_encoding(std::string_view source);

}  // namespace tw::py
