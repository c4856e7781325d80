#include "discovery/ignore.hpp"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace tw {

namespace {

// Outcomes of one matching attempt. The two abort values let an outer '*' stop trying
// further split points once no later split can succeed.
enum WildResult { kMatch, kNoMatch, kAbortAll, kAbortToStarStar };

bool is_glob_special(unsigned char c) {
  return c == '*' || c == '?' || c == '[' || c == '\\';
}

bool in_named_class(std::string_view name, unsigned char c, bool& known) {
  known = true;
  bool ascii = c < 0x80;
  if (name == "alnum") return ascii && std::isalnum(c);
  if (name == "alpha") return ascii && std::isalpha(c);
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return ascii && std::iscntrl(c);
  if (name == "digit") return ascii && std::isdigit(c);
  if (name == "graph") return ascii && std::isgraph(c);
  if (name == "lower") return ascii && std::islower(c);
  if (name == "print") return ascii && std::isprint(c);
  if (name == "punct") return ascii && std::ispunct(c);
  if (name == "space") return ascii && std::isspace(c);
  if (name == "upper") return ascii && std::isupper(c);
  if (name == "xdigit") return ascii && std::isxdigit(c);
  known = false;
  return false;
}

// git's wildmatch over bounded ranges: reading past either end yields 0, the way the C
// original reads the terminating NUL.
//
// The original backtracks at every star and is exponential in the number of stars
// ("*a*a*a*a*a*a*b" against a long name runs for hours). The outcome of matching from a
// pattern position and a text position depends on nothing else, so the retries a star makes
// are remembered per position pair: each pair is matched at most once, which bounds the time
// by the pattern length times the square of the text length, with the same results.
class Wild {
 public:
  Wild(std::string_view pattern, std::string_view text, bool pathname)
      : pbegin_(reinterpret_cast<const unsigned char*>(pattern.data())),
        pend_(pbegin_ + pattern.size()),
        tbegin_(reinterpret_cast<const unsigned char*>(text.data())),
        tend_(tbegin_ + text.size()),
        pathname_(pathname) {}

  int run(const unsigned char* p, const unsigned char* t) const;

 private:
  // run(p, t), looked up before it is computed.
  int retry(const unsigned char* p, const unsigned char* t) const {
    if (p > pend_ || t > tend_) return run(p, t);
    uint64_t key = static_cast<uint64_t>(p - pbegin_) << 32 | static_cast<uint64_t>(t - tbegin_);
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    int result = run(p, t);
    memo_.emplace(key, static_cast<int8_t>(result));
    return result;
  }

  unsigned char pat(const unsigned char* p) const { return p < pend_ ? *p : 0; }
  unsigned char txt(const unsigned char* t) const { return t < tend_ ? *t : 0; }
  const unsigned char* find_slash(const unsigned char* t) const {
    if (t >= tend_) return nullptr;
    return static_cast<const unsigned char*>(std::memchr(t, '/', tend_ - t));
  }
  int run_star(const unsigned char*& p, const unsigned char*& t, bool& consumed) const;
  int run_class(const unsigned char*& p, unsigned char t_ch) const;

  const unsigned char* pbegin_;
  const unsigned char* pend_;
  const unsigned char* tbegin_;
  const unsigned char* tend_;
  bool pathname_;
  // The WildResult of each (pattern, text) position pair matched so far; only the pairs a
  // match visits are kept, so memory follows the work done.
  mutable std::unordered_map<uint64_t, int8_t> memo_;
};

int Wild::run(const unsigned char* p, const unsigned char* t) const {
  const unsigned char* start = p;
  for (unsigned char p_ch; (p_ch = pat(p)) != 0; ++t, ++p) {
    unsigned char t_ch = txt(t);
    if (t_ch == 0 && p_ch != '*') return kAbortAll;
    switch (p_ch) {
      case '\\':
        // The next pattern byte is literal; a trailing backslash matches nothing.
        p_ch = pat(++p);
        if (t_ch != p_ch) return kNoMatch;
        continue;
      case '?':
        if (pathname_ && t_ch == '/') return kNoMatch;
        continue;
      case '[': {
        int r = run_class(p, t_ch);
        if (r != kMatch) return r;
        continue;
      }
      case '*': {
        bool match_slash;
        if (pat(++p) == '*') {
          const unsigned char* before = p - 2;
          while (pat(++p) == '*') {
          }
          unsigned char next = pat(p);
          bool at_component_start = before < start || *before == '/';
          bool at_component_end = next == 0 || next == '/' || (next == '\\' && pat(p + 1) == '/');
          if (!pathname_) {
            match_slash = true;
          } else if (at_component_start && at_component_end) {
            // "**/" may match no directory at all: try the rest right here first.
            if (next == '/' && retry(p + 1, t) == kMatch) return kMatch;
            match_slash = true;
          } else {
            match_slash = false;
          }
        } else {
          match_slash = !pathname_;
        }
        if (pat(p) == 0) {
          // A trailing star matches the rest, unless it would have to cross a slash.
          if (!match_slash && find_slash(t) != nullptr) return kNoMatch;
          return kMatch;
        }
        if (!match_slash && pat(p) == '/') {
          // "*/" matches exactly the current component.
          const unsigned char* slash = find_slash(t);
          if (slash == nullptr) return kNoMatch;
          t = slash;
          continue;  // the loop step consumes the slash on both sides
        }
        for (;;) {
          if (t_ch == 0) break;
          if (!is_glob_special(pat(p))) {
            // Skip ahead to the next occurrence of the literal that follows the star.
            unsigned char lit = pat(p);
            while ((t_ch = txt(t)) != 0 && (match_slash || t_ch != '/')) {
              if (t_ch == lit) break;
              ++t;
            }
            if (t_ch != lit) return kNoMatch;
          }
          int matched = retry(p, t);
          if (matched != kNoMatch) {
            if (!match_slash || matched != kAbortToStarStar) return matched;
          } else if (!match_slash && t_ch == '/') {
            return kAbortToStarStar;
          }
          t_ch = txt(++t);
        }
        return kAbortAll;
      }
      default:
        if (t_ch != p_ch) return kNoMatch;
        continue;
    }
  }
  return txt(t) != 0 ? kNoMatch : kMatch;
}

// On entry `p` is at '['; on a match it is left at the closing ']'.
int Wild::run_class(const unsigned char*& p, unsigned char t_ch) const {
  unsigned char p_ch = pat(++p);
  if (p_ch == '^') p_ch = '!';
  bool negated = p_ch == '!';
  if (negated) p_ch = pat(++p);
  unsigned char prev_ch = 0;
  bool matched = false;
  do {
    if (p_ch == 0) return kAbortAll;
    if (p_ch == '\\') {
      p_ch = pat(++p);
      if (p_ch == 0) return kAbortAll;
      if (t_ch == p_ch) matched = true;
    } else if (p_ch == '-' && prev_ch != 0 && pat(p + 1) != 0 && pat(p + 1) != ']') {
      p_ch = pat(++p);
      if (p_ch == '\\') {
        p_ch = pat(++p);
        if (p_ch == 0) return kAbortAll;
      }
      if (t_ch <= p_ch && t_ch >= prev_ch) matched = true;
      p_ch = 0;  // a range end cannot start another range
    } else if (p_ch == '[' && pat(p + 1) == ':') {
      const unsigned char* name = p += 2;
      while ((p_ch = pat(p)) != 0 && p_ch != ']') ++p;
      if (p_ch == 0) return kAbortAll;
      if (p - name < 1 || p[-1] != ':') {
        // No ":]": the '[' is an ordinary member and scanning resumes after it.
        p = name - 2;
        p_ch = '[';
        if (t_ch == p_ch) matched = true;
        continue;
      }
      bool known = false;
      std::string_view class_name(reinterpret_cast<const char*>(name), p - name - 1);
      if (in_named_class(class_name, t_ch, known)) matched = true;
      if (!known) return kAbortAll;
      p_ch = 0;
    } else if (t_ch == p_ch) {
      matched = true;
    }
  } while (prev_ch = p_ch, (p_ch = pat(++p)) != ']');
  if (matched == negated || (pathname_ && t_ch == '/')) return kNoMatch;
  return kMatch;
}

size_t literal_prefix_len(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && !is_glob_special(static_cast<unsigned char>(s[n]))) ++n;
  return n;
}

// Drops trailing spaces unless a backslash escapes them; the escaping backslash stays, for
// the matcher to read as a literal space.
std::string_view trim_trailing_spaces(std::string_view line) {
  size_t keep = line.size();
  bool in_spaces = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ') {
      if (!in_spaces) keep = i;
      in_spaces = true;
      continue;
    }
    in_spaces = false;
    if (c == '\\') {
      ++i;
      if (i == line.size()) return line;
    }
  }
  return in_spaces ? line.substr(0, keep) : line;
}

}  // namespace

bool wildmatch(std::string_view pattern, std::string_view text, bool pathname) {
  Wild w(pattern, text, pathname);
  return w.run(reinterpret_cast<const unsigned char*>(pattern.data()),
               reinterpret_cast<const unsigned char*>(text.data())) == kMatch;
}

IgnoreList IgnoreList::parse(std::string_view contents) {
  IgnoreList list;
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (contents.substr(0, kBom.size()) == kBom) contents.remove_prefix(kBom.size());
  while (!contents.empty()) {
    size_t eol = contents.find('\n');
    std::string_view line = contents.substr(0, eol);
    contents.remove_prefix(eol == std::string_view::npos ? contents.size() : eol + 1);
    if (line.empty() || line[0] == '#') continue;
    if (line.back() == '\r') line.remove_suffix(1);
    // The C reader stops a line at a NUL byte.
    line = line.substr(0, line.find('\0'));
    line = trim_trailing_spaces(line);

    uint8_t flags = 0;
    if (!line.empty() && line[0] == '!') {
      flags |= kNegative;
      line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
      flags |= kDirOnly;
      line.remove_suffix(1);
    }
    if (line.find('/') == std::string_view::npos) flags |= kBasename;
    if (!line.empty() && line[0] == '/') line.remove_prefix(1);
    if (line.empty()) continue;  // "", "!" and "/" match nothing
    if ((flags & kBasename) && line[0] == '*' &&
        literal_prefix_len(line.substr(1)) == line.size() - 1) {
      flags |= kEndsWith;
    }
    list.patterns_.push_back(
        Pattern{std::string(line), static_cast<uint32_t>(literal_prefix_len(line)), flags});
  }
  return list;
}

bool IgnoreList::matches(const Pattern& p, std::string_view path, std::string_view basename) {
  std::string_view text = p.text;
  if (p.flags & kBasename) {
    if (p.literal_len == text.size()) return basename == text;
    if (p.flags & kEndsWith) {
      std::string_view suffix = text.substr(1);
      return basename.size() >= suffix.size() &&
             basename.substr(basename.size() - suffix.size()) == suffix;
    }
    return wildmatch(text, basename, false);
  }
  // git compares the literal prefix first and hands only the rest to wildmatch, so a '**'
  // right after that prefix counts as the start of a pattern.
  size_t prefix = p.literal_len;
  if (prefix > 0) {
    if (prefix > path.size() || path.substr(0, prefix) != text.substr(0, prefix)) return false;
    text.remove_prefix(prefix);
    path.remove_prefix(prefix);
    if (text.empty() && path.empty()) return true;
  }
  return wildmatch(text, path, true);
}

IgnoreMatch IgnoreList::match(std::string_view path, bool is_dir) const {
  size_t slash = path.rfind('/');
  std::string_view basename = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
    if ((it->flags & kDirOnly) && !is_dir) continue;
    if (!matches(*it, path, basename)) continue;
    return (it->flags & kNegative) ? IgnoreMatch::Whitelist : IgnoreMatch::Ignore;
  }
  return IgnoreMatch::None;
}

}  // namespace tw
