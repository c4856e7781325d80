// The built binary writing into a pipe whose reader goes away (`tarnwick check | head -1`).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Far more output than a pipe holds, so the writer is still writing when the reader leaves:
// the run must not die of SIGPIPE (status 141, summary lost) but fail the way any lost
// output does, with status 2 and a message.
TEST(ClosedPipe, LostOutputFailsTheRunWithStatus2) {
  char pattern[] = "/tmp/tarnwick-pipe-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path dir = pattern;
  std::ofstream(dir / "tarnwick.toml") << "";
  std::ofstream app(dir / "app.py", std::ios::binary);
  for (int i = 0; i < 20000; ++i) app << "x = 1  # c\n";
  app.close();
  for (const char* format : {"text", "json", "sarif", "agent"}) {
    std::string command = "cd '" + dir.string() + "' && bash -c '\"" TARNWICK_BINARY
                          "\" check --format " + format +
                          " 2>stderr.txt | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}'";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2) << format;
    std::string err = read_file(dir / "stderr.txt");
    EXPECT_NE(err.find("tarnwick: writing to standard output: Broken pipe (os error 32)\n"),
              std::string::npos)
        << format << ": " << err;
  }
  fs::remove_all(dir);
}

}  // namespace
