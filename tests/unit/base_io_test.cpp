// File reading of every kind of path, and file writing under hostile conditions: the process is
// killed while it replaces a file.
#include <signal.h>
#include <sys/stat.h>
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

// A report written in pieces lands whole; one whose making fails leaves the old file as it was
// and no temporary copy beside it.
TEST_F(WriteFileAtomic, PiecesLandWholeAndAFailedProducerLeavesNothing) {
  ASSERT_TRUE(write_file_atomic_from(target, [](const PieceSink& sink) {
    sink("x = ");
    sink("");
    sink(std::string(100000, '1'));
    sink("\n");
  }));
  EXPECT_EQ(read_text_file(target).value(), "x = " + std::string(100000, '1') + "\n");
  EXPECT_THROW((void)write_file_atomic_from(target,
                                            [](const PieceSink& sink) {
                                              sink("half");
                                              throw std::bad_alloc();
                                            }),
               std::bad_alloc);
  EXPECT_EQ(read_text_file(target).value(), "x = " + std::string(100000, '1') + "\n");
  EXPECT_EQ(temp_files_in(dir), 0u);
}

// A regular file is read whole whatever its size relative to the read sizes; a directory or a
// device is refused with the reason.
TEST(ReadTextFile, ReadsEveryKindOfPath) {
  char tmpl[] = "/tmp/tarnwick-read-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  fs::path dir = tmpl;
  auto write_raw = [&](const std::string& name, const std::string& bytes) {
    std::string path = (dir / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  };
  const std::string big(200000, 'x');
  for (const std::string& text : {std::string(), std::string("x = 1\n"), big}) {
    Expected<std::string> read = read_text_file(write_raw("a.py", text));
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, text);
  }
  Expected<std::string> latin1 = read_text_file(write_raw("b.py", "s = '\xe9'\n"));
  ASSERT_FALSE(latin1);
  EXPECT_EQ(latin1.error().display(), "stream did not contain valid UTF-8");
  Expected<std::string> directory = read_text_file(dir.string());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().display(), "Is a directory (os error 21)");
  Expected<std::string> device = read_text_file("/dev/zero");
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().display(), "not a regular file");
  Expected<std::string> missing = read_text_file((dir / "none.py").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "No such file or directory (os error 2)");

  fs::remove_all(dir);
}

}  // namespace
}  // namespace tw
