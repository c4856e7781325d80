// Temporary directory trees for the discovery tests.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace tw::testing {

class TempTree {
 public:
  TempTree() {
    char tmpl[] = "/tmp/tw-discovery-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    root_ = made == nullptr ? std::string() : std::string(made);
  }
  ~TempTree() {
    std::error_code ec;
    // Restore permissions a test took away so that removal can descend everywhere.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(std::string_view rel) const { return root_ + "/" + std::string(rel); }

  // Creates the file and its parent directories.
  void write(std::string_view rel, std::string_view contents = "") const {
    std::string full = path(rel);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ec);
    std::ofstream(full, std::ios::binary) << contents;
  }
  void mkdir(std::string_view rel) const {
    std::error_code ec;
    std::filesystem::create_directories(path(rel), ec);
  }
  void symlink(std::string_view target, std::string_view rel) const {
    ::symlink(std::string(target).c_str(), path(rel).c_str());
  }

 private:
  std::string root_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Changes the working directory for the lifetime of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) {
    char buf[4096];
    if (::getcwd(buf, sizeof buf) != nullptr) old_ = buf;
    ok_ = ::chdir(dir.c_str()) == 0;
  }
  ~ScopedCwd() {
    if (!old_.empty()) (void)::chdir(old_.c_str());
  }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

// Runs a shell command and returns its standard output, or nullopt when it fails.
inline std::optional<std::string> run_command(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return output;
}

}  // namespace tw::testing
