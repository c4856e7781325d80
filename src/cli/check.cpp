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
#include "cli/syntax_error.hpp"
#include "diagnostics/file_report.hpp"
#include "diagnostics/fix.hpp"
#include "discovery/discover.hpp"
#include "lint/engine.hpp"
#include "lint/suppression.hpp"
#include "project/project_pass.hpp"
#include "python/python.hpp"
#include "python/source_encoding.hpp"

namespace tw::cli {

std::vector<std::string> unmatched_selector_warnings(const Config& config,
                                                     const ConfigOverrides& overrides,
                                                     std::span<const std::string_view> codes) {
  std::vector<std::string> warnings;
  auto check = [&](const std::vector<std::string>& selectors, const std::string& where) {
    for (size_t i = 0; i < selectors.size(); ++i) {
      const std::string& selector = selectors[i];
      if (std::find(selectors.begin(), selectors.begin() + i, selector) !=
          selectors.begin() + i) {
        continue;
      }
      bool matches = std::any_of(codes.begin(), codes.end(), [&](std::string_view code) {
        return code.starts_with(selector);
      });
      if (matches) continue;
      warnings.push_back("`" + selector + "` in " + where +
                         " matches no rule (run `tarnwick rule` to list all rules)");
    }
  };
  check(config.select, "`select`");
  check(config.ignore, "`ignore`");
  for (const Profile& profile : config.profiles) {
    check(profile.ignore, "the `ignore` of profile `" + profile.name + "`");
  }
  if (overrides.select) check(*overrides.select, "`--select`");
  check(overrides.extend_select, "`--extend-select`");
  check(overrides.ignore, "`--ignore`");
  check(overrides.extend_ignore, "`--extend-ignore`");
  return warnings;
}

Expected<Selector> load_selector(const CheckOptions& options, const Registry* report_against) {
  Expected<Config> config =
      load_config(options.config, options.preview, /*strict=*/true, report_against != nullptr);
  if (!config) return std::move(config).error();
  if (report_against != nullptr) {
    std::vector<std::string_view> codes;
    for (const RegistryEntry* entry : report_against->all()) codes.push_back(entry->code);
    for (const std::string& warning :
         unmatched_selector_warnings(*config, options.overrides, codes)) {
      err("tarnwick: warning: " + warning + "\n");
    }
  }
  options.overrides.apply_to(*config);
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
    std::string encoding;  // the file's declared encoding, when it was decoded from one
    FixResult result;
  };
  std::unique_ptr<PendingFix> pending_fix;  // rare: held by pointer, as every file has a slot
};

// Whether and when a file's fixes are applied.
enum class FixStep {
  None,   // not fixing, or checking the text a fix just wrote
  Now,    // apply and write the fixes as soon as the file is checked
  Defer,  // apply them, and write them once every file was read
};

struct FixOutcome {
  size_t fixed = 0;
  std::string error;
};

// The run's files that have a report, in discovery order. The reports stay contiguous because
// the writers take them as one span; the other lists are parallel to them.
struct CheckedFiles {
  std::vector<FileReport> reports;
  std::vector<Suppressions> suppressions;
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
      Discovery discovery = while_walking ? walk_and_check(found_slots)
                                          : discover_files(options_.paths, {}, excluded());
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

  ExcludedPath excluded() const {
    if (!selector_.excludes_paths()) return {};
    return [this](std::string_view path) { return selector_.is_excluded(path); };
  }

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
      FixStep step = !fixes_files()                   ? FixStep::None
                     : !shared.empty() && shared[i] ? FixStep::Defer
                                                    : FixStep::Now;
      slots[i] = check_text(origin, display_paths[i], py::read_source_file(origin.file), step);
    };
    {
      // Workers rewrite fixed files; a termination signal must wait for their renames.
      std::optional<TerminationWatch> watch;
      if (fixes_files() && threads_ > 1 && slots.size() > 1) watch.emplace();
      parallel_for(slots.size(), threads_, check_one);
    }
    for (size_t i = 0; i < slots.size(); ++i) {
      if (!slots[i].pending_fix) continue;
      FileOrigin origin{discovery.files[i], discovery.walk_roots[i]};
      FileSlot::PendingFix& pending = *slots[i].pending_fix;
      Expected<void> written = write_fixed(origin, pending);
      slots[i] = settle_fix(origin, display_paths[i], std::move(slots[i]), written);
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
      discovery = discover_files(
          options_.paths,
          [&](const std::string& file) {
            feed.publish([&] {
              found.push_back(file);
              found_slots.emplace_back();
            });
          },
          excluded());
    };
    auto drain = [&] {
      const std::string* file = nullptr;
      FileSlot* slot = nullptr;
      while (feed.take([&](size_t i) {
        file = &found[i];
        slot = &found_slots[i];
      })) {
        std::string path = utf8_lossy(*file);
        *slot = check_text(FileOrigin{*file, ""}, path, py::read_source_file(*file),
                           FixStep::None);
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
      merge(std::move(slot_of(i)));
    }
  }

  // Lints standard input under `name`; returns the display path. With --fix the text goes back
  // to standard output, fixed or as it came (also when it cannot be linted), so that an editor
  // piping its buffer through never loses it.
  std::string check_stdin(const std::string& name) {
    std::string path = utf8_lossy(strip_current_dir(name));
    Expected<std::string> bytes = read_stdin();
    if (options_.fix && bytes) stdin_text_ = *bytes;
    Expected<py::SourceText> text =
        bytes ? py::decode_source(std::move(*bytes)) : Expected<py::SourceText>(bytes.error());
    FileOrigin origin{name, ""};
    FileSlot slot = check_text(origin, path, std::move(text),
                               options_.fix ? FixStep::Defer : FixStep::None);
    if (slot.pending_fix) {
      const FileSlot::PendingFix& pending = *slot.pending_fix;
      Expected<std::string> fixed = encoded(pending.result.new_text, pending.encoding);
      if (fixed) stdin_text_ = std::move(*fixed);
      slot = settle_fix(origin, path, std::move(slot),
                        fixed ? Expected<void>{} : Expected<void>(fixed.error()));
    }
    merge(std::move(slot));
    return path;
  }

  // The whole per-file work of one file, safe to run on any thread: read, parse, lint, collect
  // the project material, drop what is suppressed or in the baseline, fix, place the findings
  // and let the text go. A file that cannot be read or parsed gets its error line and no report.
  // A file whose fixes were written is checked again as it now is, so that its findings, and
  // the project material behind the findings of the whole run, are those of the fixed text.
  FileSlot check_text(const FileOrigin& origin, const std::string& path,
                      Expected<py::SourceText> text, FixStep step) const {
    FileSlot slot;
    if (!text) {
      slot.errors = "error: reading " + escape_line_path(path) + ": " + text.error().display() +
                    "\n";
      return slot;
    }
    FileReport report{path, std::move(text->text), {}, {}};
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
          slot.errors = "error: " +
                        located_syntax_error(escape_line_path(path), report.source, module.error()) +
                        "\n";
          return slot;
        }
        report.diagnostics.push_back(project_.unparsed_finding(selection, report.source));
      } else {
        report.diagnostics = lint_module(registry_, config_, selection, report.path, *module,
                                         step != FixStep::None ? FixUse::Keep : FixUse::Drop);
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
    if (step != FixStep::None) {
      FixResult result = apply_fixes(report.source, report.diagnostics, options_.unsafe_fixes);
      if (!result.fixed.empty()) {
        slot.pending_fix = std::make_unique<FileSlot::PendingFix>(
            FileSlot::PendingFix{report.source, std::move(text->encoding), std::move(result)});
      }
      if (slot.pending_fix && step == FixStep::Now) {
        Expected<void> written = write_fixed(origin, *slot.pending_fix);
        if (written) return settle_fix(origin, path, std::move(slot), written);
        slot = settle_fix(origin, path, std::move(slot), written);
      }
    }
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

  // After the write of a file's fixes: a file written is checked again from its new text (the
  // slot of the text as read is dropped); one that could not be written keeps every finding of
  // the text as read, and the error line.
  FileSlot settle_fix(const FileOrigin& origin, const std::string& path, FileSlot slot,
                      const Expected<void>& written) const {
    std::unique_ptr<FileSlot::PendingFix> pending = std::move(slot.pending_fix);
    if (!written) {
      slot.fix_error = "error: writing fixes to " + escape_line_path(path) + ": " +
                       written.error().display() + "\n";
      return slot;
    }
    size_t fixed = pending->result.fixed.size();
    FileSlot again = check_text(
        origin, path,
        py::SourceText{std::move(pending->result.new_text), std::move(pending->encoding)},
        FixStep::None);
    again.fixed = fixed;
    return again;
  }

  // Takes a worker's slot into the run, in discovery order.
  void merge(FileSlot slot) {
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
    // Only a run that fixes has outcomes to count.
    if (options_.fix) files_.fixes.push_back({slot.fixed, std::move(slot.fix_error)});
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
    UnmatchedCounts unmatched =
        count_unmatched(baseline_->unmatched(used), files_.reports, discovered,
                        [this](std::string_view code, std::string_view path) {
                          return rule_run(code, path);
                        });
    if (unmatched.stale != 0) {
      err("tarnwick: " + std::to_string(unmatched.stale) +
          " baseline entries no longer match; refresh with --write-baseline\n");
    }
    // Refreshing would lose these: the run knows nothing of them.
    if (unmatched.preview_off != 0) {
      err("tarnwick: note: " + std::to_string(unmatched.preview_off) +
          " baseline entries are for preview rules, which did not run; add --preview to check "
          "them\n");
    }
    if (unmatched.not_selected != 0) {
      err("tarnwick: note: " + std::to_string(unmatched.not_selected) +
          " baseline entries are for rules not selected for their files, which did not run\n");
    }
  }

  // Whether rule `code` ran on the file at `path` in this run. A code the catalogue no longer
  // has ran nowhere, and its entries can only be refreshed away: they count as run.
  RuleRun rule_run(std::string_view code, std::string_view path) const {
    const RegistryEntry* entry = registry_.find(code);
    if (entry == nullptr) return RuleRun::Ran;
    if (entry->preview && !config_.preview) return RuleRun::PreviewOff;
    if (!selector_.is_enabled(code, path)) return RuleRun::NotSelected;
    return RuleRun::Ran;
  }

  // Counts the fixes and reports every failed write, in discovery order.
  void finish_fixes() {
    for (const FixOutcome& fix : files_.fixes) {
      state_.fixed_count += fix.fixed;
      if (fix.error.empty()) continue;
      err(fix.error);
      state_.fix_failed = true;
    }
  }

  // A text decoded from a declared encoding goes back in it, or not at all.
  static Expected<std::string> encoded(const std::string& text, const std::string& encoding) {
    if (encoding.empty()) return text;
    return py::encode_source(text, encoding);
  }

  static Expected<void> write_fixed(const FileOrigin& origin,
                                    const FileSlot::PendingFix& pending) {
    if (pending.encoding.empty()) {
      return write_fixed(origin, pending.as_read, pending.result.new_text);
    }
    Expected<std::string> as_read = encoded(pending.as_read, pending.encoding);
    if (!as_read) return std::move(as_read).error();
    Expected<std::string> new_text = encoded(pending.result.new_text, pending.encoding);
    if (!new_text) return std::move(new_text).error();
    return write_fixed(origin, *as_read, *new_text);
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
    if (options_.fix) err("tarnwick: fixed " + std::to_string(state_.fixed_count) + " issue(s)\n");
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
  Expected<Selector> selector = load_selector(options, &registry);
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
