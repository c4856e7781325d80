// Coding declarations (PEP 263): the text is always read as UTF-8, but Python refuses to run a
// file whose first two lines name an encoding it does not know.
#pragma once

#include <optional>
#include <string_view>

#include "python/python_error.hpp"

namespace tw::py {

// The error Python reports for the coding declaration of `source`, or nothing when there is no
// declaration or it names a text encoding Python knows.
std::optional<PythonError> check_coding_declaration(std::string_view source);

}  // namespace tw::py
