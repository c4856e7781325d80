#include "discovery/walker.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <optional>

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "discovery/ignore.hpp"

namespace tw {

namespace {

// What is wrong with a file that cannot be read: an errno value, or kNotRegular.
constexpr int kNotRegular = -1;

// Reads a whole regular file; on failure returns nullopt and leaves the reason in `err`. A
// FIFO would block the open (and every read) until some writer came, and a device such as
// /dev/zero never ends, so anything but a regular file (after following symbolic links) is
// refused before it is read.
std::optional<std::string> read_file(const std::string& path, int& err) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    err = errno;
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : kNotRegular;
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  char buf[1 << 14];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

std::string read_error_message(int err) {
  return err == kNotRegular ? "not a regular file" : os_error_message(err);
}

// An ignore file that is missing, or not a file at all, is simply not there.
bool is_absent(int err) {
  return err == ENOENT || err == ENOTDIR || err == EISDIR;
}

std::string getenv_string(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// git's "$XDG_CONFIG_HOME/git/NAME", falling back to "$HOME/.config/git/NAME".
std::string xdg_git_path(const char* name) {
  std::string xdg = getenv_string("XDG_CONFIG_HOME");
  if (!xdg.empty()) return xdg + "/git/" + name;
  std::string home = getenv_string("HOME");
  if (home.empty()) return {};
  return home + "/.config/git/" + name;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A git config value: quotes removed, escapes decoded, a comment ends it, white space
// outside quotes trimmed at the end.
std::string config_value(std::string_view raw) {
  std::string out;
  size_t keep = 0;  // length without trailing unquoted white space
  bool quoted = false;
  raw = trim(raw);
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '"') {
      quoted = !quoted;
      keep = out.size();
      continue;
    }
    if (!quoted && (c == '#' || c == ';')) break;
    if (c == '\\' && i + 1 < raw.size()) {
      char e = raw[++i];
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'b' ? '\b' : e;
      keep = out.size();
      continue;
    }
    out += c;
    if (quoted || !is_space(c)) keep = out.size();
  }
  out.resize(keep);
  return out;
}

// The value of core.excludesFile in one git config file's text, if it sets it.
std::optional<std::string> excludes_file_setting(std::string_view text) {
  std::optional<std::string> found;
  bool in_core = false;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = trim(text.substr(0, eol));
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      std::string_view section =
          trim(line.substr(1, close == std::string_view::npos ? 0 : close - 1));
      in_core = ascii_lower(section) == "core";
      continue;
    }
    if (!in_core) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (ascii_lower(trim(line.substr(0, eq))) != "excludesfile") continue;
    found = config_value(line.substr(eq + 1));
  }
  return found;
}

// git reads its user configuration from the XDG file, then ~/.gitconfig; the later wins.
std::string global_excludes_path() {
  std::optional<std::string> setting;
  std::string home = getenv_string("HOME");
  std::vector<std::string> configs{xdg_git_path("config")};
  if (!home.empty()) configs.push_back(home + "/.gitconfig");
  for (const std::string& config : configs) {
    if (config.empty()) continue;
    int err = 0;
    auto text = read_file(config, err);
    if (!text) continue;
    if (auto value = excludes_file_setting(*text)) setting = std::move(value);
  }
  if (!setting) return xdg_git_path("ignore");
  if (setting->size() >= 1 && (*setting)[0] == '~' &&
      (setting->size() == 1 || (*setting)[1] == '/')) {
    return home + setting->substr(1);
  }
  return *setting;
}

// Where a repository keeps info/exclude: `.git` is the git directory itself, or a file
// "gitdir: PATH" (worktrees, submodules) whose directory may name a shared "commondir".
std::string exclude_file_path(const std::string& repo_dir) {
  std::string dot_git = repo_dir + "/.git";
  struct stat st {};
  if (::stat(dot_git.c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return dot_git + "/info/exclude";
  int err = 0;
  auto text = read_file(dot_git, err);
  if (!text) return {};
  std::string_view line = trim(std::string_view(*text).substr(0, text->find('\n')));
  static constexpr std::string_view kPrefix = "gitdir:";
  if (line.substr(0, kPrefix.size()) != kPrefix) return {};
  std::string git_dir(trim(line.substr(kPrefix.size())));
  if (git_dir.empty()) return {};
  if (git_dir[0] != '/') git_dir = repo_dir + "/" + git_dir;
  if (auto common = read_file(git_dir + "/commondir", err)) {
    std::string dir(trim(std::string_view(*common).substr(0, common->find('\n'))));
    if (!dir.empty()) return (dir[0] == '/' ? dir : git_dir + "/" + dir) + "/info/exclude";
  }
  return git_dir + "/info/exclude";
}

std::string join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool is_hidden(std::string_view name) {
  return !name.empty() && name[0] == '.';
}

// A directory entry kept for the visit: its name lies in Walker::Impl::names at `offset`.
struct Entry {
  uint32_t offset;
  uint32_t size;
  unsigned char type;  // DT_* from the directory, DT_UNKNOWN when the file system does not say
};

// What a directory read by getdents64 holds at each record.
struct DirentHeader {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[];
};

// The entry points of an installed distribution (its .dist-info or .egg-info directory) name
// the functions that its package's callers reach from outside Python.
constexpr std::string_view kEntryPointsFile = "entry_points.txt";

// Whether the visit can take or enter the entry: a directory, a Python file or a link that
// may point to one, or one whose type the file system does not give. The rest is never looked
// at again, so it is not kept.
bool worth_visiting(std::string_view name, unsigned char type) {
  if (type == DT_DIR || type == DT_UNKNOWN) return true;
  if (type == DT_REG && name == kEntryPointsFile) return true;
  return (type == DT_REG || type == DT_LNK) && has_py_extension(name);
}

// What a directory holds that changes how its subtree is filtered.
struct DirMarks {
  bool repository = false;  // .git or .jj
  bool gitignore = false;
  bool ignore = false;
};

void note_mark(DirMarks& marks, std::string_view name) {
  if (name == ".git" || name == ".jj") marks.repository = true;
  if (name == ".gitignore") marks.gitignore = true;
  if (name == ".ignore") marks.ignore = true;
}

// An ignore list in force, with the length of its directory's absolute path: the part of
// an entry's absolute path after that prefix and a slash is what the patterns see.
struct ActiveList {
  std::shared_ptr<const IgnoreList> list;
  size_t base_len;
};

struct Repository {
  size_t base_len;
  const IgnoreList* exclude;  // info/exclude, may be null
  const IgnoreList* global;   // the user's excludes file, may be null
  size_t git_floor;           // index of this repository's first .gitignore in the stack
};

}  // namespace

struct Walker::Impl {
  FoundPath found;
  ExcludedPath excluded;
  // Per walk.
  std::string arg;
  Discovery* out = nullptr;
  std::string abs;    // absolute path of the current entry; "" is the file-system root
  std::string shown;  // the same entry as `arg` joined with its relative path
  std::vector<ActiveList> ignores;
  std::vector<ActiveList> gitignores;
  std::optional<Repository> repo;
  // The names of the entries of every directory being walked, the deepest last, and the
  // buffer the kernel fills with the records of the directory being read.
  std::string names;
  std::vector<char> records = std::vector<char>(size_t{1} << 15);
  // The directory whose entries are being visited, kept open so that its subdirectories are
  // opened by name rather than by a whole path the kernel would look up again from the root;
  // -1 past kHeldDirectories levels and at the top of a walk.
  int parent_fd = -1;
  size_t held = 0;
  static constexpr size_t kHeldDirectories = 64;

  // Across walks: compiled exclude files, keyed by path.
  std::map<std::string, std::shared_ptr<const IgnoreList>> file_cache;
  // Unreadable ignore files already reported: one walk reads its parents' files again.
  std::set<std::string> unreadable;
  std::optional<std::shared_ptr<const IgnoreList>> global;
  // Across walks: what the parent directories hold. Walks of many arguments under one
  // directory share their parents, which would otherwise be probed again for every argument.
  std::map<std::string, DirMarks> parent_marks;

  void walk(const std::string& dir, Discovery& result);
  void walk_directory();
  int open_directory() const;
  void read_entries(int fd, std::vector<Entry>& entries, DirMarks& marks);
  void visit(std::string_view name, unsigned char type);
  void enter(const DirMarks& marks);
  bool is_ignored(bool is_dir) const;
  bool is_excluded() const {
    return excluded && excluded(utf8_lossy(strip_current_dir(shown)));
  }
  void take() {
    out->files.push_back(shown);
    if (found) found(strip_current_dir(shown));
  }
  void report(const std::string& entry_path, int err) {
    report(entry_path, read_error_message(err));
  }
  void report(const std::string& entry_path, const std::string& message);
  std::shared_ptr<const IgnoreList> load(const std::string& path, const std::string& shown_path,
                                         bool cache);
  const IgnoreList* global_list();
  const char* abs_c_str() const { return abs.empty() ? "/" : abs.c_str(); }
};

void Walker::Impl::report(const std::string& entry_path, const std::string& message) {
  out->messages.push_back("error: walking " + escape_line_path(utf8_lossy(arg)) + ": " +
                          escape_line_path(utf8_lossy(entry_path)) +
                          ": " + message);
  out->failed = true;
}

// Reads and compiles an ignore file. A missing one yields null; an unreadable one is a walk
// error, since files it should exclude would be checked.
std::shared_ptr<const IgnoreList> Walker::Impl::load(const std::string& path,
                                                     const std::string& shown_path, bool cache) {
  if (cache) {
    if (auto it = file_cache.find(path); it != file_cache.end()) return it->second;
  }
  int err = 0;
  std::shared_ptr<const IgnoreList> list;
  if (auto text = read_file(path, err)) {
    auto parsed = IgnoreList::parse(*text);
    if (!parsed.empty()) list = std::make_shared<const IgnoreList>(std::move(parsed));
  } else if (!is_absent(err) && unreadable.insert(path).second) {
    report(shown_path, err);
  }
  if (cache) file_cache.emplace(path, list);
  return list;
}

const IgnoreList* Walker::Impl::global_list() {
  if (!global) {
    std::string path = global_excludes_path();
    global = path.empty() ? nullptr : load(path, path, false);
  }
  return global->get();
}

void Walker::Impl::enter(const DirMarks& marks) {
  if (marks.repository) {
    std::string exclude = exclude_file_path(abs);
    const IgnoreList* list = exclude.empty() ? nullptr : load(exclude, exclude, true).get();
    repo = Repository{abs.size(), list, global_list(), gitignores.size()};
  }
  if (marks.gitignore && repo) {
    if (auto list = load(abs + "/.gitignore", join(shown, ".gitignore"), false)) {
      gitignores.push_back({std::move(list), abs.size()});
    }
  }
  if (marks.ignore) {
    if (auto list = load(abs + "/.ignore", join(shown, ".ignore"), false)) {
      ignores.push_back({std::move(list), abs.size()});
    }
  }
}

// The first list with a matching line decides, in precedence order; a whitelisting line
// un-ignores even if a lower list would ignore.
bool Walker::Impl::is_ignored(bool is_dir) const {
  auto decide = [&](const IgnoreList& list, size_t base_len) {
    return list.match(std::string_view(abs).substr(base_len + 1), is_dir);
  };
  for (auto it = ignores.rbegin(); it != ignores.rend(); ++it) {
    IgnoreMatch m = decide(*it->list, it->base_len);
    if (m != IgnoreMatch::None) return m == IgnoreMatch::Ignore;
  }
  if (!repo) return false;
  for (size_t i = gitignores.size(); i > repo->git_floor; --i) {
    IgnoreMatch m = decide(*gitignores[i - 1].list, gitignores[i - 1].base_len);
    if (m != IgnoreMatch::None) return m == IgnoreMatch::Ignore;
  }
  for (const IgnoreList* list : {repo->exclude, repo->global}) {
    if (list == nullptr) continue;
    IgnoreMatch m = decide(*list, repo->base_len);
    if (m != IgnoreMatch::None) return m == IgnoreMatch::Ignore;
  }
  return false;
}

void Walker::Impl::walk(const std::string& dir, Discovery& result) {
  arg = dir;
  out = &result;
  ignores.clear();
  gitignores.clear();
  repo.reset();
  shown = dir;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();

  char resolved[PATH_MAX];
  if (::realpath(dir.c_str(), resolved) == nullptr) {
    // Without an absolute path the parents' ignore files cannot be found; opening the
    // directory will report why.
    abs = shown;
    walk_directory();
    return;
  }
  std::string target = resolved;
  if (target == "/") target.clear();

  // Ignore files of the parent directories, from the file-system root down: each slash of
  // the absolute path ends one parent ("" is the root).
  std::string saved_shown = shown;
  for (size_t slash = target.find('/'); slash != std::string::npos;
       slash = target.find('/', slash + 1)) {
    abs = target.substr(0, slash);
    shown = abs;
    auto [cached, fresh] = parent_marks.try_emplace(abs);
    DirMarks& marks = cached->second;
    if (fresh) {
      struct stat st {};
      for (const char* name : {".git", ".jj", ".gitignore", ".ignore"}) {
        if (::lstat((abs + "/" + name).c_str(), &st) == 0) note_mark(marks, name);
      }
    }
    enter(marks);
  }
  abs = target;
  shown = saved_shown;
  walk_directory();
}

// Opens the current directory for reading: by its name in the parent when the parent is held
// open, else by its path. A path too long for the system is opened by path all the same, so
// that it fails as it always has.
int Walker::Impl::open_directory() const {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
  if (parent_fd < 0 || abs.size() >= PATH_MAX) return ::open(abs_c_str(), kFlags);
  return ::openat(parent_fd, abs.c_str() + abs.rfind('/') + 1, kFlags);
}

// Reads the entries of the directory open at `fd` into `entries` (names appended to `names`)
// and notes its marks. getdents64 fills one buffer kept for the whole walk: opendir would add
// an fstat and an allocation to every directory. An error while reading is reported and ends
// the entries there, as readdir would.
void Walker::Impl::read_entries(int fd, std::vector<Entry>& entries, DirMarks& marks) {
  for (;;) {
    long got = ::syscall(SYS_getdents64, fd, records.data(), records.size());
    if (got < 0 && errno == EINTR) continue;
    // A directory removed while open reads as ENOENT, which readdir takes as its end.
    if (got < 0 && errno != ENOENT) report(shown, errno);
    if (got <= 0) break;
    for (long pos = 0; pos < got;) {
      const auto* record = reinterpret_cast<const DirentHeader*>(records.data() + pos);
      pos += record->reclen;
      std::string_view name(record->name);
      if (name == "." || name == "..") continue;
      note_mark(marks, name);
      if (is_hidden(name) || !worth_visiting(name, record->type)) continue;
      entries.push_back(Entry{static_cast<uint32_t>(names.size()),
                              static_cast<uint32_t>(name.size()), record->type});
      names += name;
    }
  }
}

void Walker::Impl::walk_directory() {
  int fd = open_directory();
  if (fd < 0) {
    report(shown, errno);
    return;
  }
  size_t names_base = names.size();
  std::vector<Entry> entries;
  DirMarks marks;
  read_entries(fd, entries, marks);
  int outer_fd = parent_fd;
  if (held < kHeldDirectories) {
    parent_fd = fd;
    ++held;
  } else {
    ::close(fd);
    fd = -1;
    parent_fd = -1;
  }

  size_t ignores_size = ignores.size();
  size_t gitignores_size = gitignores.size();
  std::optional<Repository> saved_repo = repo;
  enter(marks);

  auto name_of = [this](const Entry& entry) {
    return std::string_view(names).substr(entry.offset, entry.size);
  };
  // Sorted, so that walk errors come out in the same order on every file system.
  std::sort(entries.begin(), entries.end(),
            [&](const Entry& a, const Entry& b) { return name_of(a) < name_of(b); });
  for (const Entry& entry : entries) {
    size_t abs_len = abs.size();
    size_t shown_len = shown.size();
    abs += '/';
    abs += name_of(entry);
    if (shown.back() != '/') shown += '/';
    shown += name_of(entry);
    // The name is read from `abs`: the walk below appends to `names`, which may move it.
    visit(std::string_view(abs).substr(abs_len + 1), entry.type);
    abs.resize(abs_len);
    shown.resize(shown_len);
  }

  ignores.resize(ignores_size);
  gitignores.resize(gitignores_size);
  repo = saved_repo;
  names.resize(names_base);
  if (fd >= 0) {
    ::close(fd);
    --held;
  }
  parent_fd = outer_fd;
}

// `abs` and `shown` name the entry, `name` is its last component.
void Walker::Impl::visit(std::string_view name, unsigned char type) {
  if (type == DT_UNKNOWN) {
    struct stat st {};
    if (::lstat(abs.c_str(), &st) != 0) {
      report(shown, errno);  // gone since the directory was read
      return;
    }
    type = S_ISDIR(st.st_mode)   ? DT_DIR
           : S_ISREG(st.st_mode) ? DT_REG
           : S_ISLNK(st.st_mode) ? DT_LNK
                                 : DT_UNKNOWN;
  }
  if (type == DT_DIR) {
    if (!is_ignored(true) && !is_excluded()) walk_directory();
    return;
  }
  if (type == DT_REG && name == kEntryPointsFile) {
    if (!is_ignored(false)) out->entry_point_files.push_back(shown);
    return;
  }
  // Only Python files can be taken, so nothing else needs matching or a stat.
  if (!has_py_extension(name)) return;
  if (type == DT_REG) {
    if (!is_ignored(false) && !is_excluded()) take();
    return;
  }
  if (type != DT_LNK || is_ignored(false) || is_excluded()) return;
  struct stat target {};
  if (::stat(abs.c_str(), &target) != 0) {
    report(shown, errno);  // a dangling link that looks like a Python file
    return;
  }
  if (S_ISREG(target.st_mode)) take();
}

Walker::Walker(FoundPath found, ExcludedPath excluded) : impl_(std::make_unique<Impl>()) {
  impl_->found = std::move(found);
  impl_->excluded = std::move(excluded);
}
Walker::~Walker() = default;

void Walker::walk(const std::string& dir, Discovery& out) {
  impl_->walk(dir, out);
}

}  // namespace tw
