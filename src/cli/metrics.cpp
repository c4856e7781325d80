#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/io.hpp"
#include "base/parallel.hpp"
#include "base/utf8.hpp"
#include "cli/commands.hpp"
#include "config/config.hpp"
#include "config/selector.hpp"
#include "discovery/discover.hpp"
#include "lint/suppression.hpp"
#include "metrics/aggregate.hpp"
#include "metrics/badge.hpp"
#include "metrics/feeds.hpp"
#include "metrics/inheritance.hpp"
#include "metrics/file.hpp"
#include "metrics/module_imports.hpp"
#include "metrics/report.hpp"
#include "metrics/test_proxies.hpp"
#include "project/clone/clone.hpp"
#include "python/python.hpp"
#include "python/source_encoding.hpp"

namespace tw::cli {

namespace {

using metrics::FileMetrics;
using metrics::FunctionMetrics;

// What is kept of a measured file: its figures, not its text.
struct MeasuredFile {
  std::string path;
  FileMetrics metrics;
  std::vector<size_t> profiles;  // indices into Config::profiles, in profile order
  std::optional<metrics::ModuleEntry> module;  // for the import graph, when the output shows it

  bool in_profile(size_t profile) const {
    return std::ranges::find(profiles, profile) != profiles.end();
  }
};

// The profile a report covers: one profile, or all of them.
using Scope = std::optional<size_t>;

Expected<Scope> resolve_scope(const std::optional<std::string>& scope, const Config& config) {
  const std::vector<Profile>& profiles = config.profiles;
  if (scope && *scope == "all") return Scope{};
  if (scope) {
    for (size_t i = 0; i < profiles.size(); ++i) {
      if (profiles[i].name == *scope) return Scope{i};
    }
    std::string names;
    for (const Profile& profile : profiles) names += (names.empty() ? "" : ", ") + profile.name;
    return Error("unknown --scope '" + *scope + "'; configured profiles: " + names +
                 " (or 'all')");
  }
  if (profiles.empty()) return Error("no metrics profiles are configured");
  for (size_t i = 0; i < profiles.size(); ++i) {
    if (profiles[i].is_default) return Scope{i};
  }
  return Scope{0};
}

bool needs_panels(MetricsFormat format) {
  return format == MetricsFormat::Text || format == MetricsFormat::Json ||
         format == MetricsFormat::Github;
}

// The text report shows how modules spread over packages; JSON and the packages feed the
// whole import graph.
bool needs_modules(MetricsFormat format) {
  return format == MetricsFormat::Text || format == MetricsFormat::Json ||
         format == MetricsFormat::Packages;
}

bool needs_imports(MetricsFormat format) {
  return format == MetricsFormat::Json || format == MetricsFormat::Packages;
}

// The per-file figures the output reads. The ceilings read every function's complexities,
// whatever the format.
metrics::Figures figures_for(const MetricsOptions& options) {
  MetricsFormat format = options.format;
  metrics::Figures figures;
  figures.functions =
      format != MetricsFormat::Packages || options.max_cyclomatic || options.max_cognitive;
  figures.exits = format == MetricsFormat::Functions;
  figures.classes = format != MetricsFormat::Functions;
  figures.cohesion = format == MetricsFormat::Classes;
  figures.coupling = format != MetricsFormat::Functions && format != MetricsFormat::Packages;
  figures.qualified_names = format == MetricsFormat::Functions;
  return figures;
}

class MetricsRun {
 public:
  MetricsRun(const MetricsOptions& options, const Selector& selector, Scope scope)
      : options_(options),
        selector_(selector),
        config_(selector.config()),
        scope_(scope),
        figures_(figures_for(options)) {}

  Expected<bool> run() {
    ExcludedPath excluded;
    if (selector_.excludes_paths()) {
      excluded = [this](std::string_view path) { return selector_.is_excluded(path); };
    }
    Discovery discovery = discover_files(options_.paths, {}, excluded);
    for (const std::string& message : discovery.messages) err(message + "\n");
    measure_all(discovery.files);
    if (options_.format != MetricsFormat::Functions && options_.format != MetricsFormat::Packages) {
      resolve_classes();
    }
    const unsigned threads = options_.threads.value_or(available_cpus());
    for (const clone::ClonePair& pair : clone::find_clones(units_, config_.clone, threads)) {
      clone_pairs_.emplace_back(pair.first, pair.second);
    }
    units_ = clone::ClonePool();  // the fingerprints have served
    clone_numbering_.reset();
    write_output();
    if (options_.badges && needs_panels(options_.format)) {
      Expected<size_t> written = metrics::write_badges(
          *options_.badges, metrics::aggregate(files_in(scope_)), config_.badges);
      if (!written) return std::move(written).error();
      err("tarnwick: wrote " + std::to_string(*written) + " badge(s) to " + *options_.badges +
          "\n");
    }
    bool cyclomatic_ok = within_ceiling("cyclomatic", options_.max_cyclomatic,
                                        [](const FunctionMetrics& fn) { return fn.cyclomatic; });
    bool cognitive_ok = within_ceiling("cognitive", options_.max_cognitive,
                                       [](const FunctionMetrics& fn) { return fn.cognitive; });
    return cyclomatic_ok && cognitive_ok;
  }

 private:
  // Inheritance and coupling are resolved by class name over every measured file, whatever
  // the scope: a base class outside the scope still gives its subclasses depth.
  void resolve_classes() {
    std::vector<metrics::ClassMetrics*> classes;
    for (MeasuredFile& file : files_) {
      for (metrics::ClassMetrics& cls : file.metrics.classes) classes.push_back(&cls);
    }
    metrics::resolve_inheritance(classes);
  }

  // What is measured of one file, by whichever thread measured it.
  struct Measurement {
    MeasuredFile file;
    std::optional<metrics::TestStats> test_stats;
    clone::ClonePool units;
    std::vector<metrics::ImportRecord> imports;
  };

  // Files are measured on every thread allowed, each into its own slot, and taken in
  // discovery order: the figures do not depend on how the files were shared out.
  void measure_all(const std::vector<std::string>& files) {
    std::vector<std::optional<Measurement>> slots(files.size());
    std::vector<std::string> read_errors(files.size());
    parallel_for(files.size(), options_.threads.value_or(available_cpus()),
                 [&](size_t i) { slots[i] = measure(files[i], read_errors[i]); });
    // Module names are found here, on one thread, so that the files of a directory ask the file
    // system about their packages once.
    metrics::PackageDirs package_dirs;
    for (size_t i = 0; i < files.size(); ++i) {
      if (!read_errors[i].empty()) {
        err(read_errors[i]);
        ++unreadable_;
      }
      std::optional<Measurement>& slot = slots[i];
      if (!slot) continue;
      if (needs_modules(options_.format)) {
        MeasuredFile& entry = slot->file;
        entry.module = metrics::module_entry(files[i], entry.metrics, &package_dirs);
        if (entry.module) entry.module->imports = std::move(slot->imports);
      }
      if (slot->test_stats) test_stats_.push_back(std::move(*slot->test_stats));
      unit_files_.insert(unit_files_.end(), slot->units.size(), files_.size());
      units_.append(std::move(slot->units));
      files_.push_back(std::move(slot->file));
      slot.reset();
    }
  }

  // A file that cannot be read (or decoded) is left out with its "error: " line in
  // `read_error`, and counted; one that does not parse is left out without a word. Safe to run
  // on any thread: it only reads the run's configuration.
  std::optional<Measurement> measure(const std::string& file, std::string& read_error) const {
    Expected<py::SourceText> text = py::read_source_file(file);
    if (!text) {
      read_error = "error: reading " + escape_line_path(utf8_lossy(file)) + ": " +
                   text.error().display() + "\n";
      return std::nullopt;
    }
    const std::string* source = &text->text;
    auto module = py::parse_module(std::string_view(*source));
    if (!module) return std::nullopt;
    Measurement measured{
        {utf8_lossy(file), metrics::file_metrics(*source, *module, figures_), {}, {}}, {}, {}, {}};
    MeasuredFile& entry = measured.file;
    bool generated = is_generated(*source, entry.path);
    entry.profiles = selector_.matching_profiles(entry.path, generated);
    bool is_test = std::ranges::any_of(entry.profiles, [this](size_t i) {
      return config_.profiles[i].name == "tests";
    });
    if (is_test || !generated) {
      measured.test_stats = metrics::file_test_stats(is_test, entry.metrics.loc, module->body());
    }
    if (needs_panels(options_.format)) {
      // Every function counts in the duplication figures; only those the search can pair
      // need fingerprints.
      measured.units = clone::clone_units(*module, config_.clone.min_statements,
                                          /*keep_small=*/true, clone_numbering_);
    }
    if (needs_imports(options_.format)) measured.imports = metrics::collect_imports(module->body());
    return measured;
  }

  bool in_scope(const MeasuredFile& file, Scope scope) const {
    return !scope || file.in_profile(*scope);
  }

  std::vector<const FileMetrics*> files_in(Scope scope) const {
    std::vector<const FileMetrics*> selected;
    for (const MeasuredFile& file : files_) {
      if (in_scope(file, scope)) selected.push_back(&file.metrics);
    }
    return selected;
  }

  // The import graph of the files in `scope` only, so that one profile's imports cannot couple
  // another's packages.
  metrics::ImportGraph graph_of(Scope scope) const {
    std::vector<const metrics::ModuleEntry*> modules;
    for (const MeasuredFile& file : files_) {
      if (in_scope(file, scope) && file.module) modules.push_back(&*file.module);
    }
    return metrics::ImportGraph::build(modules);
  }

  // The profiles a text or Markdown report shows, in configuration order.
  std::vector<size_t> profiles_in_scope() const {
    if (scope_) return {*scope_};
    std::vector<size_t> all(config_.profiles.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
  }

  metrics::CloneSummary clones_of(size_t profile) const {
    std::vector<bool> in_profile(unit_files_.size());
    for (size_t u = 0; u < unit_files_.size(); ++u) {
      in_profile[u] = files_[unit_files_[u]].in_profile(profile);
    }
    return metrics::clone_summary(in_profile, clone_pairs_);
  }

  metrics::Panel panel_of(size_t profile) const {
    metrics::Panel panel;
    panel.profile = config_.profiles[profile].name;
    panel.repo = metrics::aggregate(files_in(Scope{profile}));
    panel.clones = clones_of(profile);
    if (options_.format == MetricsFormat::Json) {
      panel.packages = graph_of(Scope{profile}).figures();
    } else if (options_.format == MetricsFormat::Text) {
      panel.packages.concentration = graph_of(Scope{profile}).concentration();
    }
    return panel;
  }

  void write_output() const {
    switch (options_.format) {
      case MetricsFormat::Functions:
        for (const MeasuredFile& file : files_) {
          if (!in_scope(file, scope_)) continue;
          for (const FunctionMetrics& fn : file.metrics.functions) {
            out(metrics::function_row(file.path, file.metrics, fn) + "\n");
          }
        }
        return;
      case MetricsFormat::Classes:
        for (const MeasuredFile& file : files_) {
          if (!in_scope(file, scope_)) continue;
          for (const metrics::ClassMetrics& cls : file.metrics.classes) {
            out(metrics::class_row(file.path, cls) + "\n");
          }
        }
        return;
      case MetricsFormat::Packages:
        for (const metrics::PackageRow& row : graph_of(scope_).package_rows()) {
          out(metrics::package_row(row) + "\n");
        }
        return;
      case MetricsFormat::Text: {
        for (size_t profile : profiles_in_scope()) {
          metrics::Panel panel = panel_of(profile);
          out(metrics::text_panel(panel.profile, panel.repo));
          out(metrics::concentration_lines(panel.packages.concentration));
          out(metrics::clone_ratio_line(panel.clones));
        }
        out(metrics::text_block(metrics::summarise(test_stats_)));
        if (unreadable_ != 0) out(metrics::unreadable_line(unreadable_));
        return;
      }
      case MetricsFormat::Json: {
        std::vector<metrics::Panel> panels;
        for (size_t profile = 0; profile < config_.profiles.size(); ++profile) {
          panels.push_back(panel_of(profile));
        }
        out(metrics::json_summary(panels, metrics::summarise(test_stats_), unreadable_) + "\n");
        return;
      }
      case MetricsFormat::Github: {
        std::vector<metrics::Panel> panels;
        for (size_t profile : profiles_in_scope()) panels.push_back(panel_of(profile));
        out(metrics::markdown_summary(panels, metrics::summarise(test_stats_)) + "\n");
        return;
      }
    }
  }

  // Lists on standard error every function of every measured file over the ceiling; false
  // when there is one.
  template <class Value>
  bool within_ceiling(std::string_view metric, std::optional<uint64_t> ceiling,
                      Value value) const {
    if (!ceiling) return true;
    std::string lines;
    size_t count = 0;
    for (const MeasuredFile& file : files_) {
      for (const FunctionMetrics& fn : file.metrics.functions) {
        if (value(fn) <= *ceiling) continue;
        ++count;
        lines += "  " + file.path + ":" + std::to_string(fn.line) + ": `" + fn.name + "` has " +
                 std::string(metric) + " complexity " + std::to_string(value(fn)) + "\n";
      }
    }
    if (count == 0) return true;
    err("tarnwick: " + std::to_string(count) + " function(s) over the " + std::string(metric) +
        " ceiling of " + std::to_string(*ceiling) + ":\n" + lines);
    return false;
  }

  const MetricsOptions& options_;
  const Selector& selector_;
  const Config& config_;
  Scope scope_;
  metrics::Figures figures_;
  std::vector<MeasuredFile> files_;
  size_t unreadable_ = 0;  // files that could not be read or decoded
  std::vector<metrics::TestStats> test_stats_;
  std::shared_ptr<clone::ShingleNumbering> clone_numbering_ =
      std::make_shared<clone::ShingleNumbering>();
  clone::ClonePool units_{clone_numbering_};  // the clone-unit pool, in discovery order
  std::vector<size_t> unit_files_;       // the file of each unit
  std::vector<std::pair<size_t, size_t>> clone_pairs_;
};

}  // namespace

Expected<bool> run_metrics(const MetricsOptions& options) {
  // Metrics tolerate a broken discovered tarnwick.toml (a warning, then the defaults).
  Expected<Config> config = load_config(options.config, /*preview=*/false, /*strict=*/false);
  if (!config) return std::move(config).error();
  options.overrides.apply_to(*config);
  Expected<Selector> selector = config->prepare();
  if (!selector) return std::move(selector).error().context("invalid glob in config");
  Expected<Scope> scope = resolve_scope(options.scope, selector->config());
  if (!scope) return std::move(scope).error();
  return MetricsRun(options, *selector, *scope).run();
}

}  // namespace tw::cli
