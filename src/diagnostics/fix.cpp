#include "diagnostics/fix.hpp"

#include <algorithm>

namespace tw {

namespace {

// Edits of one text ordered by start; at an equal start an insertion comes before the edit that
// replaces bytes there, since the inserted text cannot go after bytes that are removed.
bool edit_before(const Edit* a, const Edit* b) {
  if (a->range.start != b->range.start) return a->range.start < b->range.start;
  return a->range.end < b->range.end;
}

bool is_well_formed(const Fix& fix, size_t text_size) {
  if (fix.edits.empty()) return false;
  std::vector<const Edit*> edits;
  edits.reserve(fix.edits.size());
  for (const Edit& e : fix.edits) {
    // An edit that could not be applied would leave the fix half done while its finding is
    // counted as fixed.
    if (e.range.start > e.range.end || e.range.start > text_size) return false;
    edits.push_back(&e);
  }
  std::stable_sort(edits.begin(), edits.end(), edit_before);
  for (size_t i = 1; i < edits.size(); ++i) {
    if (edits[i]->range.start < edits[i - 1]->range.end) return false;
  }
  return true;
}

bool may_apply(const Diagnostic& d, bool unsafe_allowed, size_t text_size) {
  if (!d.fix) return false;
  if (d.fix->unsafe && !unsafe_allowed) return false;
  return is_well_formed(*d.fix, text_size);
}

struct Candidate {
  size_t index;  // position in the diagnostic list
  TextRange span;
};

TextRange span_of(const Fix& fix) {
  TextRange span = fix.edits.front().range;
  for (const Edit& e : fix.edits) {
    span.start = std::min(span.start, e.range.start);
    span.end = std::max(span.end, e.range.end);
  }
  return span;
}

}  // namespace

FixResult apply_fixes(std::string_view text, std::span<const Diagnostic> diagnostics,
                      bool unsafe_allowed) {
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < diagnostics.size(); ++i) {
    if (may_apply(diagnostics[i], unsafe_allowed, text.size())) {
      candidates.push_back({i, span_of(*diagnostics[i].fix)});
    }
  }
  // Candidates are collected in list order, so a stable sort breaks ties by list position.
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const Candidate& a, const Candidate& b) { return a.span.start < b.span.start; });

  FixResult result;
  std::vector<const Edit*> edits;
  uint32_t last_end = 0;
  for (const Candidate& c : candidates) {
    if (c.span.start < last_end) continue;  // overlaps a fix already accepted
    for (const Edit& e : diagnostics[c.index].fix->edits) edits.push_back(&e);
    result.fixed.push_back(c.index);
    last_end = std::max(last_end, c.span.end);
  }
  if (result.fixed.empty()) {
    result.new_text = std::string(text);
    return result;
  }

  // In this order no edit overlaps the next one, so the new text is built in one forward pass:
  // the untouched bytes before each edit, then its content. Insertions at one offset keep the
  // order in which they were accepted. (Replacing in place, edit by edit, would move the rest
  // of the text each time: quadratic in the number of edits.)
  std::stable_sort(edits.begin(), edits.end(), edit_before);
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;  // bytes of `text` consumed so far
  for (const Edit* e : edits) {
    size_t stop = std::min<size_t>(e->range.end, text.size());
    if (e->range.start > copied) out.append(text.substr(copied, e->range.start - copied));
    out.append(e->content);
    copied = std::max<size_t>(copied, stop);
  }
  out.append(text.substr(copied));
  result.new_text = std::move(out);
  return result;
}

}  // namespace tw
