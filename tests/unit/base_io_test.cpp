// File writing under hostile conditions: the process is killed while it replaces a file.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/io.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

size_t temp_files_in(const fs::path& dir) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(".tarnwick-")) ++count;
  }
  return count;
}

// Each test replaces a.py in a fresh directory.
class WriteFileAtomic : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarnwick-io-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    target = (dir / "a.py").string();
    ASSERT_TRUE(write_file_atomic(target, "x = 1  # c\n", /*create=*/true));
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  std::string target;
};

// SIGINT or SIGTERM while a file is replaced must not leave the hidden temporary copy in the
// user's tree. A child rewrites a file over and over (most of its time goes to the flush to
// disk, between creating the copy and renaming it) and is killed at varying moments.
TEST_F(WriteFileAtomic, TerminationSignalsLeaveNoTemporaryFile) {
  std::string contents(1 << 20, '#');
  for (int round = 0; round < 6; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) (void)write_file_atomic(target, contents);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * round));
    int sig = round % 2 == 0 ? SIGTERM : SIGINT;
    ::kill(child, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    EXPECT_EQ(temp_files_in(dir), 0u) << "round " << round;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path() != target) fs::remove(entry.path());
    }
  }
}

// The replacement is a new file: what the old one carried beside its bytes goes over to it.
TEST_F(WriteFileAtomic, ReplacementKeepsExtendedAttributes) {
  if (::setxattr(target.c_str(), "user.origin", "generator", 9, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes on this file system";
  }
  ASSERT_TRUE(write_file_atomic(target, "x = 1\n"));
  char value[16] = {};
  ASSERT_EQ(::getxattr(target.c_str(), "user.origin", value, sizeof value), 9);
  EXPECT_EQ(std::string(value), "generator");
}

}  // namespace
}  // namespace tw
