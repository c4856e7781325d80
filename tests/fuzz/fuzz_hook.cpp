// The hook's payload reader on any event (the input holds the payload and the edited file's
// text, split at the first NUL): a payload gives a Python path or nothing, and the findings of
// the named file render in the agent format whatever the path holds.
#include <span>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "cli/commands.hpp"
#include "config/config.hpp"
#include "config/selector.hpp"
#include "diagnostics/file_report.hpp"
#include "fuzz_support.hpp"
#include "lint/engine.hpp"
#include "lint/registry.hpp"
#include "python/python.hpp"
#include "report/writers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [payload, text] = tw::fuzz::split_at_nul(tw::fuzz::as_text(data, size));
  // A payload that is not UTF-8 is refused before it is read as an event.
  if (!tw::is_valid_utf8(payload)) return -1;
  const std::string path = tw::cli::hook_python_file(payload);
  if (path.empty()) return 0;
  const bool names_python_file = path.size() >= 4 && path.compare(path.size() - 3, 3, ".py") == 0 &&
                                 path[path.size() - 4] != '/' &&
                                 path.find('\0') == std::string::npos;
  if (!names_python_file) {
    tw::fuzz::fail("the hook would lint a path that does not name a Python file: " + path);
  }
  if (!tw::is_valid_utf8(text)) return 0;

  static const tw::Registry registry = tw::Registry::shipped();
  static const tw::Selector selector = [] {
    tw::Config config;
    config.preview = true;
    return std::move(config.prepare()).value();
  }();
  tw::FileReport report{path, std::string(text), {}};
  {
    auto module = tw::py::parse_module(report.source);
    if (!module) return 0;
    report.diagnostics =
        tw::lint_module(registry, selector.config(), selector.for_path(path), path, *module);
  }
  tw::to_agent(std::span<const tw::FileReport>(&report, 1));
  return 0;
}
