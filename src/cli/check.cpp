#include "cli/check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <cerrno>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "base/io.hpp"
#include "base/parallel.hpp"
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

// Where a fixed file is written, and the identity of the file it names.
struct FileOrigin {
  std::string file;       // the path the file was read from (the display path may differ)
  std::string walk_root;  // the walked directory argument, "" for a file named explicitly
};

// What a worker leaves of one file: the report with its findings placed and its text let go,
// the error lines for standard error, and what the run merges after the last file.
struct FileSlot {
  std::string errors;  // complete "error: " lines: the file could not be read or parsed
  std::optional<FileReport> report;
  Suppressions suppressions;
  std::optional<FileMaterial> material;  // a parsed file's, for the project pass
  std::vector<size_t> baseline_matched;  // positions of the baseline entries it matched
  size_t fixed = 0;
  std::string fix_error;  // a complete "error: writing fixes to ..." line
  // A file reached under another name as well is rewritten only after every file was read,
  // so that the other name's findings are still those of the text as it was.
  struct PendingFix {
    std::string as_read;
    FixResult result;
  };
  std::unique_ptr<PendingFix> pending_fix;  // rare: held by pointer, as every file has a slot
};

struct FixOutcome {
  size_t fixed = 0;
  std::string error;
  std::unique_ptr<FileSlot::PendingFix> pending;
};

// The run's files that have a report, in discovery order. The reports stay contiguous because
// the writers take them as one span; the other lists are parallel to them.
struct CheckedFiles {
  std::vector<FileReport> reports;
  std::vector<Suppressions> suppressions;
  std::vector<FileOrigin> origins;  // with --fix only
  std::vector<FixOutcome> fixes;    // with --fix only
};

// Files that more than one discovered path reaches (a symbolic link beside its target, hard
// links, a directory reached twice), by the identity of the file each path names.
std::vector<bool> shared_files(std::span<const std::string> files) {
  std::map<std::pair<dev_t, ino_t>, size_t> first_path;
  std::vector<bool> shared(files.size(), false);
  for (size_t i = 0; i < files.size(); ++i) {
    struct stat st {};
    if (::stat(files[i].c_str(), &st) != 0) continue;
    auto [it, inserted] = first_path.try_emplace({st.st_dev, st.st_ino}, i);
    if (inserted) continue;
    shared[it->second] = true;
    shared[i] = true;
  }
  return shared;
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
        baseline_(baseline),
        threads_(options.threads.value_or(available_cpus())) {
    if (!selector.varies_by_path()) run_selection_ = selector.for_path("");
  }

  Expected<bool> run() {
    std::vector<std::string> display_paths;
    if (options_.stdin_filename) {
      display_paths.push_back(check_stdin(*options_.stdin_filename));
    } else {
      std::deque<FileSlot> found_slots;
      bool while_walking = checks_while_walking();
      Discovery discovery =
          while_walking ? walk_and_check(found_slots) : discover_files(options_.paths);
      for (const std::string& message : discovery.messages) err(message + "\n");
      project_.set_entry_point_files(std::move(discovery.entry_point_files));
      state_.discovery_failed = discovery.failed;
      display_paths.reserve(discovery.files.size());
      for (const std::string& file : discovery.files) display_paths.push_back(utf8_lossy(file));
      if (while_walking) {
        merge_all(discovery, [&](size_t i) -> FileSlot& {
          return found_slots[discovery.found_index[i]];
        });
      } else {
        check_files(discovery, display_paths);
      }
    }
    // Some per-file findings only the whole run can take back; the project's own come after.
    project_.withdraw_idioms_given_meaning(files_.reports);
    for (size_t i = 0; i < files_.reports.size(); ++i) {
      project_findings_from_[i] = files_.reports[i].diagnostics.size();
    }
    for (const std::string& problem : project_.finish(display_paths, files_.reports, threads_)) {
      err(problem + "\n");
      state_.file_failed = true;
    }
    drop_suppressed_project_findings();
    if (options_.write_baseline) return write_baseline(*options_.write_baseline);
    if (baseline_) drop_baselined(display_paths);
    if (options_.fix) finish_fixes();
    if (stdin_text_) out(*stdin_text_);
    return write_output();
  }

 private:
  bool fixes_files() const { return options_.fix && !options_.write_baseline; }

  PlacementNeeds placement_needs() const {
    return {.end = options_.format == CheckFormat::GithubActions,
            .line_hash = options_.format == CheckFormat::Gitlab || baseline_.has_value() ||
                         options_.write_baseline.has_value()};
  }

  // Every file is checked by a worker into its slot; the slots are merged in discovery order,
  // so the output does not depend on how the files were shared out.
  void check_files(const Discovery& discovery, std::span<const std::string> display_paths) {
    std::vector<FileSlot> slots(discovery.files.size());
    std::vector<bool> shared;
    if (fixes_files()) shared = shared_files(discovery.files);
    auto check_one = [&](size_t i) {
      FileOrigin origin{discovery.files[i], discovery.walk_roots[i]};
      bool defer_fix = !shared.empty() && shared[i];
      slots[i] = check_text(origin, display_paths[i], read_text_file(origin.file), defer_fix);
    };
    {
      // Workers rewrite fixed files; a termination signal must wait for their renames.
      std::optional<TerminationWatch> watch;
      if (fixes_files() && threads_ > 1 && slots.size() > 1) watch.emplace();
      parallel_for(slots.size(), threads_, check_one);
    }
    merge_all(discovery, [&](size_t i) -> FileSlot& { return slots[i]; });
  }

  // With several threads and no file to rewrite, the workers check the files while the walk
  // is still finding them: walking a tree of many small directories is a good part of the
  // run. The slots are kept in the order the files were found (a file found twice is checked
  // twice, and merged once).
  bool checks_while_walking() const { return threads_ > 1 && !fixes_files(); }

  Discovery walk_and_check(std::deque<FileSlot>& found_slots) {
    WorkFeed feed;
    std::deque<std::string> found;  // a deque, so that no element moves while workers read it
    Discovery discovery;
    auto produce = [&] {
      discovery = discover_files(options_.paths, [&](const std::string& file) {
        feed.publish([&] {
          found.push_back(file);
          found_slots.emplace_back();
        });
      });
    };
    auto drain = [&] {
      const std::string* file = nullptr;
      FileSlot* slot = nullptr;
      while (feed.take([&](size_t i) {
        file = &found[i];
        slot = &found_slots[i];
      })) {
        std::string path = utf8_lossy(*file);
        *slot = check_text(FileOrigin{*file, ""}, path, read_text_file(*file), false);
      }
    };
    feed_workers(feed, threads_, produce, drain);
    return discovery;
  }

  // Takes the workers' slots into the run in discovery order; `slot_of(i)` is the i-th file's.
  template <class SlotOf>
  void merge_all(const Discovery& discovery, SlotOf slot_of) {
    size_t files = discovery.files.size();
    size_t clone_units = 0;
    for (size_t i = 0; i < files; ++i) {
      const FileSlot& slot = slot_of(i);
      if (slot.material) clone_units += slot.material->clone_units.size();
    }
    project_.reserve(files, clone_units);
    files_.reports.reserve(files);
    for (size_t i = 0; i < files; ++i) {
      merge(std::move(slot_of(i)), FileOrigin{discovery.files[i], discovery.walk_roots[i]});
    }
  }

  // Lints standard input under `name`; returns the display path. With --fix the text goes back
  // to standard output, fixed or as it came (also when it cannot be linted), so that an editor
  // piping its buffer through never loses it.
  std::string check_stdin(const std::string& name) {
    std::string path = utf8_lossy(strip_current_dir(name));
    Expected<std::string> bytes = read_stdin();
    if (options_.fix && bytes) stdin_text_ = *bytes;
    if (bytes && !is_valid_utf8(*bytes)) bytes = Error("stream did not contain valid UTF-8");
    FileSlot slot = check_text(FileOrigin{name, ""}, path, std::move(bytes), /*defer_fix=*/true);
    merge(std::move(slot), FileOrigin{name, ""});
    return path;
  }

  // The whole per-file work of one file, safe to run on any thread: read, parse, lint, collect
  // the project material, drop what is suppressed or in the baseline, fix, place the findings
  // and let the text go. A file that cannot be read or parsed gets its error line and no report.
  FileSlot check_text(const FileOrigin& origin, const std::string& path,
                      Expected<std::string> text, bool defer_fix) const {
    FileSlot slot;
    if (!text) {
      slot.errors = "error: reading " + escape_line_path(path) + ": " + text.error().display() +
                    "\n";
      return slot;
    }
    FileReport report{path, std::move(*text), {}, {}};
    // Matching the path against the profiles' patterns is done once per file, and not at all
    // when no profile changes the answers.
    std::optional<PathSelection> own_selection;
    const PathSelection& selection =
        run_selection_ ? *run_selection_ : own_selection.emplace(selector_.for_path(path));
    bool corrupted = project_.corrupted_active(selection);
    {
      // The module refers into report.source and must be gone before the report moves.
      auto module = py::parse_module(report.source);
      if (!module) {
        if (!corrupted) {
          slot.errors =
              "error: " + escape_line_path(path) + ": " + module.error().display() + "\n";
          return slot;
        }
        report.diagnostics.push_back(project_.unparsed_finding(selection, report.source));
      } else {
        report.diagnostics = lint_module(registry_, config_, selection, report.path, *module,
                                         fixes_files() ? FixUse::Keep : FixUse::Drop);
        slot.material = project_.collect_file(report.path, *module, selection);
        take_corrupted(*slot.material, report);
        // A file no finding can reach needs no reading of its comments for suppressions.
        if (!report.diagnostics.empty() || slot.material->may_receive_findings()) {
          slot.suppressions = Suppressions::parse(report.source, module->tokens());
        }
      }
    }
    // Placing scans the whole text, which a file without findings does not need.
    if (!report.diagnostics.empty()) place_findings(report, placement_needs());
    if (!slot.suppressions.empty()) {
      retain_findings(report, [&](size_t i) {
        return !slot.suppressions.suppresses(report.diagnostics[i]);
      });
    }
    if (baseline_ && !options_.write_baseline) slot.baseline_matched = baseline_->drop_known(report);
    if (fixes_files()) fix_file(origin, report, slot, defer_fix);
    // Only the findings stay, in lists of their own size: their fixes have served, the text
    // goes first (assigning an empty string would keep its buffer), so that a file of many
    // findings never holds its text and two copies of its list at once.
    for (Diagnostic& d : report.diagnostics) d.fix.reset();
    std::string().swap(report.source);
    report.diagnostics.shrink_to_fit();
    report.placements.shrink_to_fit();
    slot.report = std::move(report);
    return slot;
  }

  // Applies the file's fixes once and rewrites it; the findings whose fixes went in leave the
  // report only when the new text is safely on disk.
  void fix_file(const FileOrigin& origin, FileReport& report, FileSlot& slot,
                bool defer) const {
    FixResult result = apply_fixes(report.source, report.diagnostics, options_.unsafe_fixes);
    if (result.fixed.empty()) return;
    if (defer) {
      // Kept whole, fixes and all, until the write after the last file.
      slot.pending_fix = std::make_unique<FileSlot::PendingFix>(
          FileSlot::PendingFix{report.source, std::move(result)});
      return;
    }
    Expected<void> written = write_fixed(origin, report.source, result.new_text);
    settle_fix(report, slot, result, written);
  }

  static void settle_fix(FileReport& report, FileSlot& slot, const FixResult& result,
                         const Expected<void>& written) {
    if (!written) {
      slot.fix_error = "error: writing fixes to " + escape_line_path(report.path) + ": " +
                       written.error().display() + "\n";
      return;
    }
    std::vector<bool> is_fixed(report.diagnostics.size(), false);
    for (size_t index : result.fixed) is_fixed[index] = true;
    retain_findings(report, [&](size_t i) { return !is_fixed[i]; });
    slot.fixed = result.fixed.size();
  }

  // Takes a worker's slot into the run, in discovery order.
  void merge(FileSlot slot, FileOrigin origin) {
    if (!slot.errors.empty()) {
      err(slot.errors);
      state_.file_failed = true;
    }
    if (!slot.report) return;
    size_t index = files_.reports.size();
    if (slot.material) project_.add(index, std::move(*slot.material));
    for (size_t entry : slot.baseline_matched) matched_entries_.push_back(entry);
    project_findings_from_.push_back(slot.report->diagnostics.size());
    files_.reports.push_back(std::move(*slot.report));
    files_.suppressions.push_back(std::move(slot.suppressions));
    // Only a run that fixes has outcomes to settle and files to write.
    if (options_.fix) {
      files_.origins.push_back(std::move(origin));
      files_.fixes.push_back({slot.fixed, std::move(slot.fix_error), std::move(slot.pending_fix)});
    }
  }

  // The project-wide findings came after the workers: the same inline suppressions apply.
  void drop_suppressed_project_findings() {
    for (size_t i = 0; i < files_.reports.size(); ++i) {
      const Suppressions& suppressions = files_.suppressions[i];
      if (suppressions.empty()) continue;
      FileReport& report = files_.reports[i];
      size_t first = project_findings_from_[i];
      retain_findings(report, [&](size_t d) {
        return d < first || !suppressions.suppresses(report.diagnostics[d]);
      });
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

  // The workers dropped the per-file findings the baseline holds; the project-wide ones go now.
  void drop_baselined(std::span<const std::string> discovered) {
    std::vector<bool> used(baseline_->size(), false);
    for (size_t entry : matched_entries_) used[entry] = true;
    for (size_t i = 0; i < files_.reports.size(); ++i) {
      for (size_t entry : baseline_->drop_known(files_.reports[i], project_findings_from_[i])) {
        used[entry] = true;
      }
    }
    size_t stale = count_stale(baseline_->unmatched(used), files_.reports, discovered);
    if (stale == 0) return;
    err("tarnwick: " + std::to_string(stale) +
        " baseline entries no longer match; refresh with --write-baseline\n");
  }

  // Writes the fixes held back (files reached under several names, and standard input, whose
  // fixed text goes to standard output), then reports every failed write, in discovery order.
  void finish_fixes() {
    for (size_t i = 0; i < files_.reports.size(); ++i) {
      FixOutcome& fix = files_.fixes[i];
      if (!fix.pending) continue;
      Expected<void> written = Expected<void>{};
      if (options_.stdin_filename) {
        stdin_text_ = fix.pending->result.new_text;
      } else {
        written =
            write_fixed(files_.origins[i], fix.pending->as_read, fix.pending->result.new_text);
      }
      FileSlot slot;
      settle_fix(files_.reports[i], slot, fix.pending->result, written);
      fix = {slot.fixed, std::move(slot.fix_error), nullptr};
    }
    for (const FixOutcome& fix : files_.fixes) {
      state_.fixed_count += fix.fixed;
      if (fix.error.empty()) continue;
      err(fix.error);
      state_.fix_failed = true;
    }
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
  const unsigned threads_;
  // The one selection of every path, when no profile tells paths apart.
  std::optional<PathSelection> run_selection_;
  RunState state_;
  CheckedFiles files_;
  std::vector<size_t> project_findings_from_;  // per report: where the project findings start
  std::vector<size_t> matched_entries_;        // baseline entries the workers matched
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
