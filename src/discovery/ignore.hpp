// git's ignore-file syntax: wildmatch and the compiled patterns of one ignore file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// git's wildmatch. With `pathname`, '*', '?' and bracket classes do not match '/', and '**'
// between slashes (or at either end) matches any number of directories.
bool wildmatch(std::string_view pattern, std::string_view text, bool pathname);

enum class IgnoreMatch : uint8_t { None, Ignore, Whitelist };

// The patterns of one .gitignore, .ignore or exclude file, matched as git matches them: the
// last matching line wins, "!" re-includes, a trailing "/" matches directories only, and a
// pattern with a slash before its end is anchored to the file's directory.
class IgnoreList {
 public:
  static IgnoreList parse(std::string_view contents);

  // `path` is relative to the directory the patterns are anchored to, without a leading or
  // trailing slash. A symbolic link is not a directory here, whatever it points to.
  IgnoreMatch match(std::string_view path, bool is_dir) const;

  bool empty() const { return patterns_.empty(); }

 private:
  enum Flag : uint8_t {
    kNegative = 1,
    kDirOnly = 2,
    kBasename = 4,  // no slash: matched against the last component at any depth
    kEndsWith = 8,  // "*literal": a suffix test on the last component
  };
  struct Pattern {
    std::string text;      // without the "!", a leading "/" and the trailing "/"
    uint32_t literal_len;  // length of the prefix without wildcard or escape characters
    uint8_t flags;
  };

  static bool matches(const Pattern& p, std::string_view path, std::string_view basename);

  std::vector<Pattern> patterns_;
};

}  // namespace tw
