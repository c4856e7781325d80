// The configuration loader on any UTF-8 text: a configuration or an error in the documented
// form, and a configuration that loads prepares, answers for any path and lints a file with
// its values, however odd (zero or huge limits, patterns of every shape).
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "config/config.hpp"
#include "config/selector.hpp"
#include "fuzz_support.hpp"
#include "lint/engine.hpp"
#include "lint/registry.hpp"
#include "python/python.hpp"

namespace {

// A little of everything the per-file rules look at: comments, nesting, names, hints,
// dispatch ladders, data literals, handlers.
constexpr std::string_view kSample = R"(#!/usr/bin/env python3
# -*- coding: utf-8 -*-
import json  # noqa: TWK010
# ==========================================
# Step 1: load the orders
def load_customer_order_payment_details(path: str) -> dict:
    # This function loads the orders
    try:
        with open(path) as handle:
            return json.load(handle)  # this should work for now
    except Exception:
        pass


def rate(region):
    if region == "eu":
        return 5
    elif region == "us":
        return 7
    elif region == "uk":
        return 6
    elif region == "apac":
        return 9
    for a in region:
        if a:
            while a:
                with a:
                    if a:
                        a = {"k": [{"k": [1]}]}
    count: int = 0  # TODO: later
    return count
)";

constexpr std::string_view kPaths[] = {
    "", "app.py", "tests/test_app.py", "src/pkg/conftest.py", "gen/a_pb2.py", "a/b/c/d.py",
    "\xc3\xa9t\xc3\xa9.py", "{a,b}/[x].py",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tw::fuzz::as_text(data, size);
  // Configuration files are read as UTF-8 text, like every other input.
  if (!tw::is_valid_utf8(text)) return -1;

  auto config = tw::Config::from_toml_str(text);
  if (!config) {
    const std::string message = config.error().display();
    if (message.rfind("TOML parse error", 0) != 0) {
      tw::fuzz::fail("configuration error not in the documented form: " + message);
    }
    return 0;
  }
  auto selector = config->prepare();
  if (!selector) return 0;

  static const tw::Registry registry = tw::Registry::shipped();
  static const auto module = tw::py::parse_module(kSample);
  if (!module) tw::fuzz::fail("the sample does not parse: " + module.error().display());
  for (std::string_view path : kPaths) {
    for (const tw::RegistryEntry* entry : registry.all()) selector->is_enabled(entry->code, path);
    selector->limits(path);
    selector->matching_profiles(path, true);
    tw::lint_module(registry, selector->config(), selector->for_path(path), path, *module);
  }
  return 0;
}
