// `check --fix` on any UTF-8 text, and the fix applier on any set of fixes.
//
// The input is a source text, optionally followed by a NUL and a script of made-up fixes.
// - The findings of the text, less those its `noqa` comments suppress, are fixed as
//   `check --fix` fixes them (with and without unsafe fixes): when the text parsed, the
//   fixed text parses too, and fixing that changes nothing more.
// - The script's fixes go to apply_fixes directly: it must take only fixes that may go in,
//   none that overlap, every one that overlaps nothing taken, and splice exactly their edits.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "config/config.hpp"
#include "config/selector.hpp"
#include "diagnostics/fix.hpp"
#include "fuzz_support.hpp"
#include "lint/engine.hpp"
#include "lint/registry.hpp"
#include "lint/suppression.hpp"
#include "python/python.hpp"

namespace {

using tw::Diagnostic;
using tw::Edit;
using tw::Fix;
using tw::TextRange;

// The text after one `--fix` run, or nothing when it does not parse.
std::optional<std::string> fix_once(const std::string& text, bool unsafe) {
  static const tw::Registry registry = tw::Registry::shipped();
  static const tw::Selector selector = [] {
    tw::Config config;
    config.preview = true;
    return std::move(config.prepare()).value();
  }();
  static const std::string_view path = "module.py";
  auto module = tw::py::parse_module(text);
  if (!module) return std::nullopt;
  std::vector<Diagnostic> findings =
      tw::lint_module(registry, selector.config(), selector.for_path(path), path, *module);
  const auto suppressions = tw::Suppressions::parse(text, module->tokens());
  std::erase_if(findings, [&](const Diagnostic& d) { return suppressions.suppresses(d); });
  return tw::apply_fixes(text, findings, unsafe).new_text;
}

void check_fix_round_trip(std::string_view source) {
  const std::string original(source);
  for (bool unsafe : {false, true}) {
    const std::optional<std::string> once = fix_once(original, unsafe);
    if (!once) return;  // the input does not parse: nothing is fixed
    if (*once == original) continue;
    const std::optional<std::string> twice = fix_once(*once, unsafe);
    if (!twice) tw::fuzz::fail("the fixes turned a file that parsed into one that does not");
    if (*twice != *once) tw::fuzz::fail("a second --fix run changed the text again");
  }
}

// Reads made-up findings from `script`, a byte at a time: per finding an edit count (0..3;
// 3 means no fix), a flag byte (bit 0: unsafe), then per edit a start and an end (one byte
// each, scaled to reach a little past the text) and a content length (0..3) and content.
struct ScriptReader {
  std::string_view script;
  size_t at = 0;
  uint8_t next() { return at < script.size() ? static_cast<uint8_t>(script[at++]) : 0; }
  bool done() const { return at >= script.size(); }
};

std::vector<Diagnostic> read_findings(std::string_view script, size_t text_size) {
  ScriptReader in{script};
  std::vector<Diagnostic> findings;
  const auto offset = [&](uint8_t byte) {
    return static_cast<uint32_t>(byte * (text_size + 8) / 255);
  };
  while (!in.done() && findings.size() < 64) {
    Diagnostic d{.code = "TWK010", .message = "m", .fix = std::nullopt, .range = {}};
    const uint8_t edits = in.next() % 4;
    const bool unsafe = in.next() & 1;
    if (edits < 3) {
      Fix fix{{}, unsafe};
      for (uint8_t i = 0; i < edits; ++i) {
        Edit e;
        e.range.start = offset(in.next());
        e.range.end = offset(in.next());
        const uint8_t length = in.next() % 4;
        for (uint8_t k = 0; k < length; ++k) e.content += static_cast<char>('A' + in.next() % 26);
        fix.edits.push_back(std::move(e));
      }
      d.fix = std::move(fix);
    }
    findings.push_back(std::move(d));
  }
  return findings;
}

bool may_go_in(const Diagnostic& d, bool unsafe_allowed, size_t text_size) {
  if (!d.fix || d.fix->edits.empty() || (d.fix->unsafe && !unsafe_allowed)) return false;
  std::vector<TextRange> ranges;
  for (const Edit& e : d.fix->edits) {
    if (e.range.start > e.range.end || e.range.start > text_size) return false;
    ranges.push_back(e.range);
  }
  std::sort(ranges.begin(), ranges.end(), [](TextRange a, TextRange b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  for (size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].start < ranges[i - 1].end) return false;
  }
  return true;
}

TextRange span_of(const Fix& fix) {
  TextRange span = fix.edits.front().range;
  for (const Edit& e : fix.edits) {
    span.start = std::min(span.start, e.range.start);
    span.end = std::max(span.end, e.range.end);
  }
  return span;
}

void check_apply_fixes(std::string_view text, std::string_view script, bool unsafe_allowed) {
  const std::vector<Diagnostic> findings = read_findings(script, text.size());
  const tw::FixResult result = tw::apply_fixes(text, findings, unsafe_allowed);

  std::vector<bool> taken(findings.size(), false);
  for (size_t index : result.fixed) {
    if (index >= findings.size() || taken[index]) tw::fuzz::fail("a fix taken twice or unknown");
    if (!may_go_in(findings[index], unsafe_allowed, text.size())) {
      tw::fuzz::fail("a fix that may not go in was applied");
    }
    taken[index] = true;
  }
  // Whatever was left out overlaps a fix that went in, so it had to wait.
  for (size_t i = 0; i < findings.size(); ++i) {
    if (taken[i] || !may_go_in(findings[i], unsafe_allowed, text.size())) continue;
    const TextRange left_out = span_of(*findings[i].fix);
    const bool blocked = std::any_of(result.fixed.begin(), result.fixed.end(), [&](size_t j) {
      const TextRange in = span_of(*findings[j].fix);
      return in.start <= left_out.start && left_out.start < in.end;
    });
    if (!blocked) tw::fuzz::fail("a fix that overlaps nothing applied was left out");
  }

  // The edits that went in, spliced naively in order; at one offset insertions come first, in
  // the order their fixes were taken.
  std::vector<const Edit*> edits;
  for (size_t index : result.fixed) {
    for (const Edit& e : findings[index].fix->edits) edits.push_back(&e);
  }
  std::stable_sort(edits.begin(), edits.end(), [](const Edit* a, const Edit* b) {
    return a->range.start != b->range.start ? a->range.start < b->range.start
                                            : a->range.end < b->range.end;
  });
  std::string expected;
  size_t copied = 0;
  for (const Edit* e : edits) {
    if (e->range.start < copied) tw::fuzz::fail("two edits that went in overlap");
    expected.append(text.substr(copied, e->range.start - copied));
    expected += e->content;
    copied = std::min<size_t>(e->range.end, text.size());
  }
  expected.append(text.substr(copied));
  if (result.new_text != expected) tw::fuzz::fail("the fixed text is not the edits spliced in");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [source, script] = tw::fuzz::split_at_nul(tw::fuzz::as_text(data, size));
  if (!tw::is_valid_utf8(source)) return -1;
  check_fix_round_trip(source);
  for (bool unsafe : {false, true}) check_apply_fixes(source, script, unsafe);
  return 0;
}
