#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "cli/baseline.hpp"
#include "cli/check.hpp"
#include "diagnostics/file_report.hpp"
#include "discovery/discover.hpp"
#include "lint/engine.hpp"
#include "python/python.hpp"
#include "python/source_encoding.hpp"
#include "report/writers.hpp"

namespace tw::cli {

namespace {

constexpr int kHookSilent = 0;
constexpr int kHookFindings = 2;

// The edited file named by a Claude Code PostToolUse event (tool_input.file_path) or a Cursor
// afterFileEdit event (file_path); empty when the event names none.
std::string edited_file(const nlohmann::json& event) {
  const nlohmann::json* holder = &event;
  auto tool_input = event.find("tool_input");
  if (tool_input != event.end() && tool_input->is_object() && tool_input->contains("file_path")) {
    holder = &*tool_input;
  }
  auto path = holder->find("file_path");
  if (path == holder->end() || !path->is_string()) return {};
  return path->get<std::string>();
}

std::string_view last_component(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A NUL would cut the path short when it reaches the operating system, naming another file.
bool is_lintable_path(std::string_view path) {
  return !path.empty() && path.find('\0') == std::string_view::npos &&
         has_py_extension(last_component(path));
}

// Only a regular file is read: opening a FIFO would wait for a writer forever, and a device
// such as /dev/zero never ends. The check run's discovery takes regular files only, too.
bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A walk would not have entered an excluded directory, so the file is excluded when its path
// or the path of a directory above it matches.
bool is_excluded(const Selector& selector, std::string_view path) {
  for (size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    if (slash != 0 && selector.is_excluded(path.substr(0, slash))) return true;
  }
  return selector.is_excluded(path);
}

// The path a check run in the working directory would show for the edited file: the one the
// exclusion globs see and the baseline entries carry. An AI tool names the file by its
// absolute path.
std::string shown_path(const std::string& path) {
  std::filesystem::path file(path);
  if (!file.is_absolute()) return strip_current_dir(path);
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return path;
  auto inside = [&](const std::filesystem::path& candidate) {
    std::filesystem::path relative = candidate.lexically_relative(cwd);
    return !relative.empty() && *relative.begin() != ".." ? relative.string() : std::string();
  };
  // The working directory is a physical path; the tool's may go through a symbolic link.
  std::string relative = inside(file.lexically_normal());
  if (!relative.empty()) return relative;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(file, ec);
  if (!ec) relative = inside(resolved);
  return relative.empty() ? path : relative;
}

}  // namespace

std::string hook_python_file(std::string_view payload) {
  nlohmann::json event = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (event.is_discarded() || !event.is_object()) return {};
  std::string path = edited_file(event);
  if (!is_lintable_path(path)) return {};
  return path;
}

Expected<int> run_hook_payload(std::string_view payload, const CheckOptions& options,
                               const Registry& registry) {
  std::string path = hook_python_file(payload);
  if (path.empty()) return kHookSilent;

  // Standard error is the agent's channel: warnings about the configuration stay for `check`.
  Expected<Selector> selector = load_selector(options, /*report_against=*/nullptr);
  if (!selector) return std::move(selector).error();
  std::optional<Baseline> baseline;
  if (options.baseline) {
    Expected<Baseline> loaded = Baseline::load(*options.baseline);
    if (!loaded) return std::move(loaded).error();
    baseline = std::move(*loaded);
  }

  // The agent names the file, not the user: an excluded one is left alone like a walked one.
  if (selector->excludes_paths() && is_excluded(*selector, utf8_lossy(shown_path(path)))) {
    return kHookSilent;
  }
  if (!is_regular_file(path)) return kHookSilent;
  Expected<py::SourceText> text = py::read_source_file(path);
  if (!text) return kHookSilent;
  FileReport report{path, std::move(text->text), {}};
  {
    auto module = py::parse_module(report.source);
    if (!module) return kHookSilent;
    report.diagnostics =
        lint_module(registry, selector->config(), selector->for_path(path), report.path, *module,
                    FixUse::Drop);
  }
  if (baseline && !report.diagnostics.empty()) {
    // Matched under the path a check run shows, reported under the path the tool gave.
    std::string shown = std::exchange(report.path, shown_path(path));
    (void)baseline->drop_known(report);
    report.path = std::move(shown);
  }
  if (report.diagnostics.empty()) return kHookSilent;
  err(to_agent(std::span<const FileReport>(&report, 1)));
  return kHookFindings;
}

Expected<int> run_hook(const CheckOptions& options) {
  Expected<std::string> payload = read_stdin();
  // The event is read as text, as source files are: bytes that are not UTF-8 are a read
  // failure to report, not an event to ignore.
  if (payload && !is_valid_utf8(*payload)) payload = Error("stream did not contain valid UTF-8");
  if (!payload) return std::move(payload).error().context("reading hook payload from stdin");
  return run_hook_payload(*payload, options, Registry::shipped());
}

}  // namespace tw::cli
