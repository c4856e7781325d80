// The built binary writing into a pipe whose reader goes away (`tarnwick check | head -1`).
// A write that fails for any other reason is still an error (the /dev/full test in CTest).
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

// Far more output than a pipe holds, so the writer is still writing when the reader leaves.
// The run must not die of SIGPIPE (status 141, summary lost), and a reader that took all it
// wanted is no failure: the run keeps its own status (1 for findings, 0 with --exit-zero) and
// says nothing about the pipe.
TEST(ClosedPipe, ReaderThatLeavesEarlyLeavesTheStatusAlone) {
  char pattern[] = "/tmp/tarnwick-pipe-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  fs::path dir = pattern;
  std::ofstream(dir / "tarnwick.toml") << "";
  std::ofstream app(dir / "app.py", std::ios::binary);
  for (int i = 0; i < 20000; ++i) app << "x = 1  # c\n";
  app.close();
  struct Case {
    std::string options;
    int status;
  } cases[] = {
      {"--format text", 1},  {"--format json", 1},  {"--format sarif", 1},
      {"--format agent", 1}, {"--exit-zero", 0},
  };
  for (const Case& c : cases) {
    std::string command = "cd '" + dir.string() + "' && bash -c '\"" TARNWICK_BINARY
                          "\" check " + c.options +
                          " 2>stderr.txt | head -c 1 >/dev/null; exit ${PIPESTATUS[0]}'";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.options;
    std::string err = read_file(dir / "stderr.txt");
    EXPECT_EQ(err.find("standard output"), std::string::npos) << c.options << ": " << err;
    EXPECT_EQ(err.find("Broken pipe"), std::string::npos) << c.options << ": " << err;
  }
  fs::remove_all(dir);
}

}  // namespace
