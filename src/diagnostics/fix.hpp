// Applying the fixes carried by one file's findings (`check --fix`).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostic.hpp"

namespace tw {

struct FixResult {
  std::string new_text;
  // Positions in the input list of the findings whose fixes went in, in acceptance order.
  // Empty when nothing was applied; new_text then equals the input text.
  std::vector<size_t> fixed;
};

// Applies, in one pass, every fix that may be applied and does not overlap a fix accepted
// before it (fixes are taken by the start of their span, then by list position). Unsafe fixes
// go in only with `unsafe_allowed`. A fix is never applied in part: one whose edits overlap each
// other, have an inverted range or start past the end of the text is left out, so its finding
// stays reported. An edit that reaches past the end is cut there.
FixResult apply_fixes(std::string_view text, std::span<const Diagnostic> diagnostics,
                      bool unsafe_allowed);

}  // namespace tw
