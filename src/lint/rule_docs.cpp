// Each rule's Markdown documentation, shown by `tarnwick rule`, lives in docs/rules/TWKnnn.md
// with the sections "## What it does", "## Why is this bad?" and "## Example", in that order.
#include "lint/rule_docs.hpp"

#include "lint/rule.hpp"

namespace tw {

std::string_view rule_doc(std::string_view code) {
  for (const EmbeddedRuleDoc& doc : embedded_rule_docs()) {
    if (doc.code == code) return doc.text;
  }
  return {};
}

}  // namespace tw
