// Finding and loading tarnwick.toml for a command.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/io.hpp"
#include "config/config.hpp"

namespace tw {

namespace {

constexpr const char* kConfigFileName = "tarnwick.toml";
constexpr const char* kPyprojectFileName = "pyproject.toml";

// A directory named tarnwick.toml, a dangling link or an unreachable path is no candidate.
bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The start directory made absolute and free of "." components and trailing separators, so
// that walking up by path components reaches the root.
std::filesystem::path normalized_start(const std::string& start_dir) {
  std::filesystem::path dir(start_dir);
  if (dir.is_relative()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(dir, ec);
    if (!ec) dir = absolute;
  }
  dir = dir.lexically_normal();
  if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
  return dir;
}

// What a directory holds by way of configuration.
struct Found {
  std::optional<Config> config;
  std::optional<ConfigError> error;
};

// A pyproject.toml configures tarnwick only through its [tool.tarnwick] table; without one it
// is some other tool's file and the search goes on. A file that cannot be read or is not TOML
// cannot say: an unreadable one is passed over, and a broken one is taken as configuration
// when its text names the table, as an error then beats silently running with defaults the
// user did not ask for.
Found read_pyproject(const std::string& path) {
  auto text = read_text_file(path);
  if (!text) return {};
  auto config = Config::from_pyproject_str(*text);
  if (!config) {
    bool ours = text->find("tool.tarnwick") != std::string::npos;
    if (!ours) return {};
    return {std::nullopt, ConfigError{ConfigError::Kind::Parse, path, std::move(config).error()}};
  }
  return {std::move(*config), std::nullopt};
}

// Whether a pyproject.toml beside a tarnwick.toml configures tarnwick too, and so is ignored.
bool configures_tarnwick(const std::string& pyproject) {
  if (!is_regular_file(pyproject)) return false;
  auto text = read_text_file(pyproject);
  if (!text) return false;
  auto config = Config::from_pyproject_str(*text);
  if (config) return config->has_value();
  return text->find("tool.tarnwick") != std::string::npos;
}

}  // namespace

Expected<Config, ConfigError> Config::discover(const std::string& start_dir,
                                               std::vector<std::string>* warnings) {
  std::filesystem::path dir = normalized_start(start_dir);
  for (;;) {
    std::string candidate = (dir / kConfigFileName).string();
    std::string pyproject = (dir / kPyprojectFileName).string();
    if (is_regular_file(candidate)) {
      if (warnings != nullptr && configures_tarnwick(pyproject)) {
        warnings->push_back("ignoring [tool.tarnwick] in " + pyproject +
                            ": tarnwick.toml in the same directory takes precedence");
      }
      auto text = read_text_file(candidate);
      if (!text) return ConfigError{ConfigError::Kind::Read, candidate, std::move(text).error()};
      auto config = from_toml_str(*text);
      if (!config) {
        return ConfigError{ConfigError::Kind::Parse, candidate, std::move(config).error()};
      }
      return std::move(config).value();
    }
    if (is_regular_file(pyproject)) {
      Found found = read_pyproject(pyproject);
      if (found.error) return std::move(*found.error);
      if (found.config) return std::move(*found.config);
    }
    std::filesystem::path parent = dir.parent_path();
    if (parent.empty() || parent == dir) return Config::defaults();
    dir = std::move(parent);
  }
}

Expected<Config> load_config(const std::optional<std::string>& config_path, bool preview,
                             bool strict, bool warnings) {
  Config config;
  if (config_path) {
    auto text = read_text_file(*config_path);
    if (!text) return std::move(text).error().context("reading config " + *config_path);
    auto parsed = Config::from_file_text(*config_path, *text);
    if (!parsed) return std::move(parsed).error().context("parsing config " + *config_path);
    config = std::move(parsed).value();
  } else {
    auto cwd = working_directory();
    if (!cwd) return std::move(cwd).error().context("resolving working directory");
    std::vector<std::string> found_warnings;
    auto discovered = Config::discover(*cwd, warnings ? &found_warnings : nullptr);
    for (const std::string& warning : found_warnings) err("tarnwick: warning: " + warning + "\n");
    if (discovered) {
      config = std::move(discovered).value();
    } else if (strict) {
      return discovered.error().to_error();
    } else {
      err("tarnwick: ignoring discovered config for metrics (" + discovered.error().display() +
          ")\n");
    }
  }
  if (preview) config.preview = true;
  return config;
}

}  // namespace tw
