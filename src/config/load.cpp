// Finding and loading tarnwick.toml for a command.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io.hpp"
#include "config/config.hpp"

namespace tw {

namespace {

constexpr const char* kConfigFileName = "tarnwick.toml";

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

}  // namespace

Expected<Config, ConfigError> Config::discover(const std::string& start_dir) {
  std::filesystem::path dir = normalized_start(start_dir);
  for (;;) {
    std::string candidate = (dir / kConfigFileName).string();
    if (is_regular_file(candidate)) {
      auto text = read_text_file(candidate);
      if (!text) return ConfigError{ConfigError::Kind::Read, candidate, std::move(text).error()};
      auto config = from_toml_str(*text);
      if (!config) {
        return ConfigError{ConfigError::Kind::Parse, candidate, std::move(config).error()};
      }
      return std::move(config).value();
    }
    std::filesystem::path parent = dir.parent_path();
    if (parent.empty() || parent == dir) return Config::defaults();
    dir = std::move(parent);
  }
}

Expected<Config> load_config(const std::optional<std::string>& config_path, bool preview,
                             bool strict) {
  Config config;
  if (config_path) {
    auto text = read_text_file(*config_path);
    if (!text) return std::move(text).error().context("reading config " + *config_path);
    auto parsed = Config::from_toml_str(*text);
    if (!parsed) return std::move(parsed).error().context("parsing config " + *config_path);
    config = std::move(parsed).value();
  } else {
    auto cwd = working_directory();
    if (!cwd) return std::move(cwd).error().context("resolving working directory");
    auto discovered = Config::discover(*cwd);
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
