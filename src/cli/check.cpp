#include "cli/check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "cli/baseline.hpp"
#include "cli/check_output.hpp"
#include "diagnostics/file_report.hpp"
#include "diagnostics/fix.hpp"
#include "discovery/discover.hpp"
#include "lint/engine.hpp"
#include "lint/suppression.hpp"
#include "project/project_pass.hpp"
#include "python/python.hpp"

namespace tw::cli {

Expected<Selector> load_selector(const std::optional<std::string>& config_path, bool preview) {
  Expected<Config> config = load_config(config_path, preview, /*strict=*/true);
  if (!config) return std::move(config).error();
  Expected<Selector> selector = config->prepare();
  if (!selector) return std::move(selector).error().context("invalid glob in config");
  return selector;
}

namespace {

struct RunState {
  bool discovery_failed = false;
  bool file_failed = false;
  bool fix_failed = false;
  size_t fixed_count = 0;
};

// What the run keeps beside each FileReport: the path the file was read from (the display
// path may differ: invalid UTF-8 is replaced there) and its inline suppressions.
struct FileOrigin {
  std::string file;
  std::string walk_root;  // the walked directory argument, "" for a file named explicitly
  Suppressions suppressions;
};

// The reports stay contiguous because the writers take them as one span.
struct CheckedFiles {
  std::vector<FileReport> reports;
  std::vector<FileOrigin> origins;  // parallel to reports
};

// A symbolic link is fixed at its target: renaming the new text over the link itself would
// turn it into a plain copy and leave the file it pointed to unfixed.
std::string write_target(const std::string& file) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(file, ec)) return file;
  std::filesystem::path target = std::filesystem::canonical(file, ec);
  return ec ? file : target.string();
}

bool is_within(std::string_view path, std::string_view dir) {
  if (dir == "/") return true;
  return path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/';
}

// A file the walk found may be a symbolic link, and a checkout can ship one that points at any
// file of whoever runs --fix. Such a file is written only where it really lies inside the
// directory that was walked and is itself a Python file; a file named on the command line is
// the user's own choice.
Expected<void> check_walked_target(const std::string& target, const std::string& walk_root) {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::canonical(walk_root, ec);
  if (ec) return Error(os_error_message(ec.value()));
  std::string shown_root = escape_line_path(utf8_lossy(walk_root));
  if (!is_within(target, root.string())) {
    return Error("refusing to write through a symbolic link to a file outside " + shown_root);
  }
  if (!has_py_extension(std::filesystem::path(target).filename().string())) {
    return Error("refusing to write through a symbolic link to a file that is not a .py file");
  }
  return {};
}

// The new text replaces the file by a rename, which makes the replacement a new file of the
// user who runs the fix. Give it back to the owner and group of the one it replaced (as far as
// this user may: a run as root must not leave a user's sources owned by root), then restore
// the mode bits, which a change of owner may clear.
void keep_owner(const std::string& path, const struct stat& before) {
  struct stat after {};
  if (::stat(path.c_str(), &after) != 0) return;
  if (after.st_uid == before.st_uid && after.st_gid == before.st_gid) return;
  if (::chown(path.c_str(), before.st_uid, before.st_gid) != 0) {
    (void)::chown(path.c_str(), static_cast<uid_t>(-1), before.st_gid);
  }
  (void)::chmod(path.c_str(), before.st_mode & 07777);
}

// Rewrites `target` only while it still holds the text the fixes were computed on. Another
// program may have edited it since, or the run may already have rewritten it under another
// name (a symbolic link discovered beside its target): writing then would lose those changes.
// A file the user may not write is refused, as writing into it would be: the rename that
// replaces it only needs a writable directory.
Expected<void> write_unchanged_file(const std::string& target, std::string_view as_read,
                                    std::string_view new_text) {
  struct stat before {};
  if (::stat(target.c_str(), &before) != 0) return Error(os_error_message(errno));
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return Error(os_error_message(errno));
  }
  Expected<std::string> current = read_binary_file(target);
  if (!current) return std::move(current).error();
  // The file may already hold the fixed text: it was reached under two names (a symbolic
  // link beside its target) and the first one rewrote it.
  if (*current == new_text) return {};
  if (*current != as_read) return Error("file changed since it was read");
  Expected<void> written = write_file_atomic(target, new_text);
  if (!written) return written;
  keep_owner(target, before);
  return {};
}

class CheckRun {
 public:
  CheckRun(const CheckOptions& options, const Registry& registry, const Selector& selector,
           const std::optional<Baseline>& baseline)
      : options_(options),
        registry_(registry),
        selector_(selector),
        config_(selector.config()),
        project_(config_, selector),
        baseline_(baseline) {}

  Expected<bool> run() {
    std::vector<std::string> display_paths;
    if (options_.stdin_filename) {
      display_paths.push_back(check_stdin(*options_.stdin_filename));
    } else {
      Discovery discovery = discover_files(options_.paths);
      for (const std::string& message : discovery.messages) err(message + "\n");
      state_.discovery_failed = discovery.failed;
      display_paths.reserve(discovery.files.size());
      for (size_t i = 0; i < discovery.files.size(); ++i) {
        display_paths.push_back(utf8_lossy(discovery.files[i]));
        check_file_at(discovery.files[i], discovery.walk_roots[i], display_paths.back());
      }
    }
    for (const std::string& problem : project_.finish(display_paths, files_.reports)) {
      err(problem + "\n");
      state_.file_failed = true;
    }
    drop_suppressed();
    if (options_.write_baseline) return write_baseline(*options_.write_baseline);
    if (baseline_) drop_baselined(display_paths);
    if (options_.fix) fix_all();
    if (stdin_text_) out(*stdin_text_);
    return write_output();
  }

 private:
  // Reads, parses and lints one file; a file that cannot be read or parsed gets its error
  // line and no report.
  void check_file_at(const std::string& file, const std::string& walk_root,
                     const std::string& path) {
    check_text(file, walk_root, path, read_text_file(file));
  }

  // Lints standard input under `name`; returns the display path. With --fix the text goes back
  // to standard output, fixed or as it came (also when it cannot be linted), so that an editor
  // piping its buffer through never loses it.
  std::string check_stdin(const std::string& name) {
    std::string path = utf8_lossy(strip_current_dir(name));
    Expected<std::string> bytes = read_stdin();
    if (options_.fix && bytes) stdin_text_ = *bytes;
    if (bytes && !is_valid_utf8(*bytes)) bytes = Error("stream did not contain valid UTF-8");
    check_text(name, "", path, std::move(bytes));
    return path;
  }

  void check_text(const std::string& file, const std::string& walk_root, const std::string& path,
                  Expected<std::string> text) {
    if (!text) {
      err("error: reading " + escape_line_path(path) + ": " + text.error().display() + "\n");
      state_.file_failed = true;
      return;
    }
    FileReport report{path, std::move(*text), {}};
    FileOrigin origin{file, walk_root, {}};
    bool corrupted = project_.corrupted_active(path);
    {
      // The module refers into report.source and must be gone before the report moves.
      auto module = py::parse_module(report.source);
      if (!module) {
        if (!corrupted) {
          err("error: " + escape_line_path(path) + ": " + module.error().display() + "\n");
          state_.file_failed = true;
          return;
        }
        report.diagnostics.push_back(project_.unparsed_finding(path, report.source));
      } else {
        PathSelection selection = selector_.for_path(path);
        report.diagnostics = lint_module(registry_, config_, selection, report.path, *module);
        project_.add(files_.reports.size(), report,
                     collect_file(report.path, *module, selection, config_));
        origin.suppressions = Suppressions::parse(report.source, module->tokens());
      }
    }
    files_.reports.push_back(std::move(report));
    files_.origins.push_back(std::move(origin));
  }

  void drop_suppressed() {
    for (size_t i = 0; i < files_.reports.size(); ++i) {
      const Suppressions& suppressions = files_.origins[i].suppressions;
      if (suppressions.empty()) continue;
      std::erase_if(files_.reports[i].diagnostics,
                    [&](const Diagnostic& d) { return suppressions.suppresses(d); });
    }
  }

  void fix_all() {
    for (size_t i = 0; i < files_.reports.size(); ++i) {
      fix_file(files_.origins[i], files_.reports[i]);
    }
  }

  // Writes the findings left after suppression as the new baseline; nothing is reported.
  Expected<bool> write_baseline(const std::string& file) {
    std::string document = baseline_document(files_.reports);
    Expected<void> written = write_file_atomic(file, document, /*create=*/true);
    if (!written)
      return std::move(written).error().context("writing baseline " + escape_line_path(file));
    if (!options_.quiet) {
      err("tarnwick: wrote " + std::to_string(remaining_count()) + " baseline entries to " +
          escape_line_path(file) + "\n");
    }
    return !any_failure();
  }

  void drop_baselined(std::span<const std::string> discovered) {
    std::vector<BaselineEntry> unmatched = baseline_->drop_known(files_.reports);
    size_t stale = count_stale(unmatched, files_.reports, discovered);
    if (stale == 0) return;
    err("tarnwick: " + std::to_string(stale) +
        " baseline entries no longer match; refresh with --write-baseline\n");
  }

  // Applies the file's fixes once and rewrites it; the findings whose fixes went in leave the
  // report only when the new text is safely on disk.
  void fix_file(const FileOrigin& origin, FileReport& report) {
    FixResult result = apply_fixes(report.source, report.diagnostics, options_.unsafe_fixes);
    if (result.fixed.empty()) return;
    Expected<void> written = Expected<void>{};
    if (stdin_text_) {
      stdin_text_ = result.new_text;
    } else {
      written = write_fixed(origin, report.source, result.new_text);
    }
    if (!written) {
      err("error: writing fixes to " + escape_line_path(report.path) + ": " +
          written.error().display() + "\n");
      state_.fix_failed = true;
      return;
    }
    std::vector<bool> is_fixed(report.diagnostics.size(), false);
    for (size_t index : result.fixed) is_fixed[index] = true;
    std::vector<Diagnostic> remaining;
    for (size_t i = 0; i < report.diagnostics.size(); ++i) {
      if (!is_fixed[i]) remaining.push_back(std::move(report.diagnostics[i]));
    }
    report.diagnostics = std::move(remaining);
    state_.fixed_count += result.fixed.size();
  }

  static Expected<void> write_fixed(const FileOrigin& origin, std::string_view as_read,
                                    std::string_view new_text) {
    if (origin.walk_root.empty()) {
      return write_unchanged_file(write_target(origin.file), as_read, new_text);
    }
    std::error_code ec;
    std::string target = std::filesystem::canonical(origin.file, ec).string();
    if (ec) return Error(os_error_message(ec.value()));
    Expected<void> allowed = check_walked_target(target, origin.walk_root);
    if (!allowed) return allowed;
    return write_unchanged_file(target, as_read, new_text);
  }

  size_t remaining_count() const {
    size_t count = 0;
    for (const FileReport& report : files_.reports) count += report.diagnostics.size();
    return count;
  }

  bool any_failure() const {
    return state_.discovery_failed || state_.file_failed || state_.fix_failed;
  }

  Expected<bool> write_output() const {
    size_t remaining = remaining_count();
    Expected<void> delivered = deliver_report(options_, files_.reports);
    if (!delivered) return std::move(delivered).error();
    if (options_.format == CheckFormat::Text) write_summary(remaining);
    if (options_.fix) {
      err("tarnwick: fixed " + std::to_string(state_.fixed_count) + " issue(s)\n");
      if (state_.fixed_count != 0 && remaining != 0) {
        err("tarnwick: note: positions above predate --fix; re-run to refresh them\n");
      }
    }
    return (remaining == 0 || options_.exit_zero) && !any_failure();
  }

  void write_summary(size_t remaining) const {
    if (remaining != 0 || any_failure()) {
      err("tarnwick: " + std::to_string(remaining) + " issue(s)\n");
    } else if (!options_.quiet) {
      err("tarnwick: no issues found\n");
    }
  }

  const CheckOptions& options_;
  const Registry& registry_;
  const Selector& selector_;
  const Config& config_;
  ProjectPass project_;
  const std::optional<Baseline>& baseline_;
  RunState state_;
  CheckedFiles files_;
  // With --stdin-filename and --fix: the text that goes back to standard output.
  std::optional<std::string> stdin_text_;
};

}  // namespace

Expected<bool> run_check(const CheckOptions& options, const Registry& registry) {
  Expected<Selector> selector = load_selector(options.config, options.preview);
  if (!selector) return std::move(selector).error();
  std::optional<Baseline> baseline;
  if (options.baseline) {
    Expected<Baseline> loaded = Baseline::load(*options.baseline);
    if (!loaded) return std::move(loaded).error();
    baseline = std::move(*loaded);
  }
  return CheckRun(options, registry, *selector, baseline).run();
}

Expected<bool> run_check(const CheckOptions& options) {
  return run_check(options, Registry::shipped());
}

}  // namespace tw::cli
