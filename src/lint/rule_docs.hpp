// The rule documentation embedded in the binary at build time from docs/rules/TWKnnn.md.
#pragma once

#include <span>
#include <string_view>

namespace tw {

struct EmbeddedRuleDoc {
  std::string_view code;  // "TWK001", from the file name
  std::string_view text;  // the file's Markdown without its final line break
};

// Every embedded document, ordered by code.
std::span<const EmbeddedRuleDoc> embedded_rule_docs();

}  // namespace tw
