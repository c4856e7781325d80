/*
 * Compiles a glob pattern into a short instruction program and matches paths by simulating every
 * live position at once. The Compiler reads the pattern once and emits Char, Any, Star, Class,
 * Split, Jump and Match steps. It also records whether the pattern is all literal, and its literal
 * prefix and suffix, which matches uses to answer or reject a path before simulating. Programs of
 * at most 64 steps get precomputed bitmask tables, each set of live steps being one uint64. Longer
 * programs go through matches_by_steps, which keeps the live steps in reused vectors.
 */
#include "config/glob.hpp"

#include <bit>

#include "base/utf8.hpp"

namespace tw {

// Tests `c` against each range in turn and inverts the answer for a negated class; e.g. [!a-c]
// contains 'd' but not 'b'.
bool Glob::CharClass::contains(char32_t c) const {
  for (const auto& [from, to] : ranges) {
    if (from <= c && c <= to) return !negated;
  }
  return negated;
}

// Turns the pattern into a Thompson-style program in one left-to-right pass; alternatives are
// emitted as chains of Split steps whose targets are patched when the next `,` or the closing
// `}` is reached, so nesting needs no recursion.
class Glob::Compiler {
 public:
  Compiler(std::string_view pattern, Glob& glob) : text_(pattern), glob_(glob) {}

  // `step` starts out as success and only a character class replaces it, so every other case
  // passes the check below. A `,` or `}` outside any group is an ordinary character: "a,b" matches
  // only that text.
  Expected<void> run() {
    while (pos_ < text_.size()) {
      char32_t c = next();
      Expected<void> step;
      switch (c) {
        case U'*':
          star();
          break;
        case U'?':
          emit_op({Op::Any});
          break;
        case U'[':
          step = char_class();
          break;
        case U'{':
          open_alternation();
          break;
        case U',':
          if (groups_.empty()) {
            literal(c);
          } else {
            next_alternative();
          }
          break;
        case U'}':
          if (groups_.empty()) {
            literal(c);
          } else {
            close_alternation();
          }
          break;
        case U'\\':
          if (pos_ >= text_.size()) return fail("dangling '\\'");
          literal(next());
          break;
        default:
          literal(c);
          break;
      }
      if (!step) return step;
    }
    if (!groups_.empty()) return fail("unclosed alternation; missing '}'");
    // Match ends the program. is_literal_ holds only when every step emitted was a Char, as for
    // "conftest.py", whose matches then compare by equality.
    glob_.program_.push_back({Op::Match});
    glob_.is_literal_ = only_literals_;
    return {};
  }

 private:
  struct Group {
    uint32_t split;               // the Split that opens the branch being compiled
    std::vector<uint32_t> jumps;  // the Jumps that end the finished branches
    bool starts_component;        // a path component starts where the group starts
    bool ends_component = true;   // every finished branch ends at a component start
  };

  // Decodes one UTF-8 character and advances pos_ past it.
  char32_t next() { return decode_utf8(text_, pos_); }
  // Compares one byte, so it is only used with ASCII characters.
  bool at(char32_t c) const { return pos_ < text_.size() && text_[pos_] == static_cast<char>(c); }
  // The index the next emitted step will get, used to build and patch jump targets.
  uint32_t pc() const { return static_cast<uint32_t>(glob_.program_.size()); }

  Expected<void> fail(std::string_view reason) const {
    return Error("error parsing glob '" + std::string(text_) + "': " + std::string(reason));
  }

  void literal(char32_t c) {
    glob_.program_.push_back({Op::Char, static_cast<uint32_t>(c)});
    if (groups_.empty()) {
      if (only_literals_) append_utf8(glob_.prefix_, c);
      append_utf8(glob_.suffix_, c);
    } else {
      glob_.suffix_.clear();
    }
    component_start_ = c == U'/';
  }

  // Any step other than a literal character ends the literal prefix and suffix.
  void emit_op(Inst inst) {
    glob_.program_.push_back(inst);
    not_literal();
  }

  void not_literal() {
    only_literals_ = false;
    glob_.suffix_.clear();
    component_start_ = false;
  }

  void star() {
    size_t run = 1;
    while (at(U'*')) {
      ++pos_;
      ++run;
    }
    // "**/" that begins a component: nothing, or anything up to and including a `/`.
    if (run >= 2 && component_start_ && at(U'/')) {
      ++pos_;
      uint32_t split = pc();
      // The Split's first target, split+1, is the Star; its second, split+3, is the step after the
      // '/'.
      glob_.program_.push_back({Op::Split, split + 1, split + 3});
      glob_.program_.push_back({Op::Star});
      glob_.program_.push_back({Op::Char, U'/'});
      not_literal();
      component_start_ = true;
      return;
    }
    emit_op({Op::Star});
  }

  // A ']' right after the opening bracket, or after ! or ^, is a member, so "[]a]" holds ']' and
  // 'a'; a backslash escapes inside the class too. The Class step stores the class's index in
  // classes_.
  Expected<void> char_class() {
    CharClass set;
    if (at(U'!') || at(U'^')) {
      set.negated = true;
      ++pos_;
    }
    bool first = true;
    for (;;) {
      if (pos_ >= text_.size()) return fail("unclosed character class; missing ']'");
      char32_t from = next();
      if (from == U']' && !first) break;
      first = false;
      if (from == U'\\') {
        if (pos_ >= text_.size()) return fail("unclosed character class; missing ']'");
        from = next();
      }
      char32_t to = from;
      // A `-` before the closing bracket is a member, not a range.
      if (at(U'-') && pos_ + 1 < text_.size() && text_[pos_ + 1] != ']') {
        ++pos_;
        to = next();
        if (to == U'\\') {
          if (pos_ >= text_.size()) return fail("unclosed character class; missing ']'");
          to = next();
        }
        // Ranges must ascend: "[z-a]" fails with "invalid range; 'z' > 'a'".
        if (to < from) {
          std::string reason = "invalid range; '";
          append_utf8(reason, from);
          reason += "' > '";
          append_utf8(reason, to);
          reason += "'";
          return fail(reason);
        }
      }
      set.ranges.emplace_back(from, to);
    }
    glob_.classes_.push_back(std::move(set));
    emit_op({Op::Class, static_cast<uint32_t>(glob_.classes_.size() - 1)});
    return {};
  }

  // The opening Split's first target is the first branch; its second stays 0 until the next ',' or
  // '}'. emit_op clears component_start_, so it is restored to the value it had before the brace.
  void open_alternation() {
    bool starts_component = component_start_;
    groups_.push_back({pc(), {}, starts_component});
    emit_op({Op::Split, pc() + 1, 0});
    component_start_ = starts_component;
  }

  // Ends the current branch with a Jump that '}' patches later, points the previous Split's second
  // target here, and opens the next branch with a new Split. Trace for "{a,b}c": 0 Split(1,3), 1
  // Char a, 2 Jump 5, 3 Split(4,4), 4 Char b, 5 Char c, 6 Match.
  void next_alternative() {
    Group& group = groups_.back();
    group.ends_component = group.ends_component && component_start_;
    group.jumps.push_back(pc());
    emit_op({Op::Jump});
    glob_.program_[group.split].alt = pc();
    group.split = pc();
    emit_op({Op::Split, pc() + 1, 0});
    component_start_ = group.starts_component;
  }

  void close_alternation() {
    Group group = std::move(groups_.back());
    groups_.pop_back();
    group.ends_component = group.ends_component && component_start_;
    // The last branch has no alternative after it: both targets enter it.
    glob_.program_[group.split].alt = glob_.program_[group.split].arg;
    for (uint32_t jump : group.jumps) glob_.program_[jump].arg = pc();
    not_literal();
    component_start_ = group.ends_component;
  }

  std::string_view text_;
  Glob& glob_;
  size_t pos_ = 0;
  std::vector<Group> groups_;
  bool only_literals_ = true;
  bool component_start_ = true;
};

Expected<Glob> Glob::compile(std::string_view pattern) {
  Glob glob;
  glob.pattern_ = std::string(pattern);
  Compiler compiler(pattern, glob);
  if (auto done = compiler.run(); !done) return std::move(done).error();
  glob.build_small_program();
  return glob;
}

// Split, Jump and Match consume no character.
bool Glob::takes(const Inst& inst, char32_t c) const {
  switch (inst.op) {
    case Op::Char:
      return c == static_cast<char32_t>(inst.arg);
    case Op::Any:
    case Op::Star:
      return true;
    case Op::Class:
      return classes_[inst.arg].contains(c);
    case Op::Split:
    case Op::Jump:
    case Op::Match:
      return false;
  }
  return false;
}

// Returns, as a bitmask, the consuming steps and Match steps reachable from `step` without input,
// following Split and Jump. A Star counts itself and also falls through, since it may match
// nothing. `visited` stops loops. Bits stand for step indices, so the program must have at most 64
// steps.
uint64_t Glob::closure(uint32_t step) const {
  uint64_t reached = 0;
  uint64_t visited = 0;
  // Every step is expanded once and pushes at most two: 2 * 64 + 1 slots always suffice.
  uint32_t stack[2 * 64 + 1];
  size_t depth = 0;
  stack[depth++] = step;
  while (depth > 0) {
    uint32_t at = stack[--depth];
    if (visited >> at & 1) continue;
    visited |= uint64_t{1} << at;
    const Inst& inst = program_[at];
    switch (inst.op) {
      case Op::Split:
        stack[depth++] = inst.alt;
        stack[depth++] = inst.arg;
        break;
      case Op::Jump:
        stack[depth++] = inst.arg;
        break;
      case Op::Star:
        reached |= uint64_t{1} << at;
        stack[depth++] = at + 1;
        break;
      default:
        reached |= uint64_t{1} << at;
        break;
    }
  }
  return reached;
}

// follow[step] holds the steps live after that step takes one character: a Star stays live itself,
// and other steps move to the closure after them. `ascii` records which steps take each ASCII
// code, so such input costs one lookup. `any` marks steps that take every character; for non-ASCII
// input the remaining steps are tested one by one.
void Glob::build_small_program() {
  if (is_literal_ || program_.size() > 64) return;
  auto small = std::make_shared<SmallProgram>();
  small->start = closure(0);
  for (uint32_t step = 0; step < program_.size(); ++step) {
    const Inst& inst = program_[step];
    uint64_t bit = uint64_t{1} << step;
    switch (inst.op) {
      case Op::Match:
        small->matched |= bit;
        continue;
      case Op::Split:
      case Op::Jump:
        continue;
      case Op::Star:
        small->follow[step] = closure(step);
        break;
      default:
        small->follow[step] = closure(step + 1);
        break;
    }
    if (inst.op == Op::Any || inst.op == Op::Star) small->any |= bit;
    for (char32_t c = 0; c < 128; ++c) {
      if (takes(inst, c)) small->ascii[c] |= bit;
    }
  }
  small_ = std::move(small);
}

// The prefix and suffix checks reject many paths before any simulation. Each round keeps the live
// steps that take the character, joins their follow sets and stops as soon as none survive; the
// path matches when a Match step is live at the end.
bool Glob::matches(std::string_view path) const {
  if (is_literal_) return path == prefix_;
  if (!path.starts_with(prefix_) || !path.ends_with(suffix_)) return false;
  if (!small_) return matches_by_steps(path);
  const SmallProgram& small = *small_;
  uint64_t current = small.start;
  size_t pos = 0;
  while (pos < path.size()) {
    auto byte = static_cast<unsigned char>(path[pos]);
    uint64_t taking;
    if (byte < 0x80) {
      ++pos;
      taking = current & small.ascii[byte];
    } else {
      char32_t c = decode_utf8(path, pos);
      taking = current & small.any;
      // Visits the set bits of the live steps that are not Any or Star, lowest first.
      for (uint64_t rest = current & ~small.any; rest != 0; rest &= rest - 1) {
        auto step = static_cast<uint32_t>(std::countr_zero(rest));
        if (takes(program_[step], c)) taking |= uint64_t{1} << step;
      }
    }
    uint64_t next = 0;
    for (; taking != 0; taking &= taking - 1) next |= small.follow[std::countr_zero(taking)];
    if (next == 0) return false;
    current = next;
  }
  return (current & small.matched) != 0;
}

bool Glob::matches_by_steps(std::string_view path) const {
  if (is_literal_) return path == prefix_;
  if (!path.starts_with(prefix_) || !path.ends_with(suffix_)) return false;

  // Simulates the program on all paths at once: `current` holds the steps that may consume
  // the next character. `seen` stamps steps already added in this round. The buffers are
  // reused across calls, since every file is matched against every pattern.
  thread_local std::vector<uint32_t> current, next, stack, seen;
  current.clear();
  next.clear();
  stack.clear();
  // `seen` holds round numbers, so bumping `round` for each character drops all marks without
  // clearing the vector.
  seen.assign(program_.size(), 0);
  uint32_t round = 1;

  // Adds to `into` the steps reachable from `start` without consuming input, each at most once per
  // round, expanding Split, Jump and Star as closure does.
  auto add = [&](uint32_t start, std::vector<uint32_t>& into) {
    stack.push_back(start);
    while (!stack.empty()) {
      uint32_t step = stack.back();
      stack.pop_back();
      if (seen[step] == round) continue;
      seen[step] = round;
      const Inst& inst = program_[step];
      switch (inst.op) {
        case Op::Split:
          stack.push_back(inst.alt);
          stack.push_back(inst.arg);
          break;
        case Op::Jump:
          stack.push_back(inst.arg);
          break;
        case Op::Star:
          into.push_back(step);
          stack.push_back(step + 1);
          break;
        case Op::Char:
        case Op::Any:
        case Op::Class:
        case Op::Match:
          into.push_back(step);
          break;
      }
    }
  };

  add(0, current);
  size_t pos = 0;
  while (pos < path.size()) {
    char32_t c = decode_utf8(path, pos);
    ++round;
    next.clear();
    for (uint32_t step : current) {
      const Inst& inst = program_[step];
      switch (inst.op) {
        case Op::Char:
          if (c == static_cast<char32_t>(inst.arg)) add(step + 1, next);
          break;
        case Op::Any:
          add(step + 1, next);
          break;
        case Op::Class:
          if (classes_[inst.arg].contains(c)) add(step + 1, next);
          break;
        case Op::Star:
          // A Star stays live after consuming, and add also reaches the step that follows it.
          add(step, next);
          break;
        case Op::Split:
        case Op::Jump:
        case Op::Match:
          break;
      }
    }
    if (next.empty()) return false;
    std::swap(current, next);
  }
  for (uint32_t step : current) {
    if (program_[step].op == Op::Match) return true;
  }
  return false;
}

}  // namespace tw
