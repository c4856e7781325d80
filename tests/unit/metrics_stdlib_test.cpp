// Cognitive complexity of real standard-library functions and the cohesion and inheritance
// depth of real classes, computed by hand and pinned. The definitions are read from this machine's Python; a function whose text differs from the one
// computed (another Python version) is skipped, not failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <string>
#include <vector>

#include "metrics/file.hpp"
#include "metrics/inheritance.hpp"
#include "python/python.hpp"

namespace tw::metrics {
namespace {

std::string stdlib_dir() {
  FILE* pipe = ::popen(
      "python3 -c 'import sysconfig; print(sysconfig.get_paths()[\"stdlib\"])' 2>/dev/null", "r");
  if (!pipe) return {};
  char buf[4096];
  std::string out;
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

uint64_t fnv1a(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325;
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3;
  return hash;
}

struct Pinned {
  const char* file;
  const char* function;
  int occurrence;        // among the file's definitions of that name, from 0
  uint64_t text_hash;    // of the definition's text, as measured on CPython 3.11.7
  uint64_t cognitive;
  const char* shape;
};

// Hand computation (n is the nesting level; `+a` increments):
// - os.makedirs: `if not tail` +1; `if head and tail and not ...` +1 and its `and` run +1; in
//   its body (n=1) the handler +2, `if isinstance` +2, `if tail == cdir` +2; the last try's
//   handler +1, and inside it (n=1) `if not exist_ok or ...` +2 with its `or` +1: 13.
// - textwrap.dedent: `for` +1; in it (n=1) `if` +2, two `elif` +1 +1, `else` +1; in the else
//   (n=2) `for` +3 and in that (n=3) `if` +4; `if 0 and margin` +1 +1; its `for` (n=1) +2 and
//   the `or` inside the assert +1; `if margin` +1: 19.
// - functools.total_ordering: the set comprehension's filter (1 + 0) × 1; `if not roots` +1;
//   `for` +1 and the `if` in it +2: 5.
// - json.encoder's second `replace`, nested in py_encode_basestring_ascii: the handler +1; in it (n=1) `if` +2 and `else` +1: 4.
//   Its enclosing py_encode_basestring_ascii holds nothing else: 0.
// - dataclasses._get_slots: `match` +1; the guard has no boolean operator; case bodies hold
//   only returns, yields and a raise: 1.
// - heapq._siftup: `while` +1; the `if` in it +2 with its `and` +1: 4.
const Pinned kPinned[] = {
    {"os.py", "makedirs", 0, 0xc0b452bb709192ca, 13, "try/except in and after an if, boolean runs"},
    {"textwrap.py", "dedent", 0, 0x02fd607a854770fd, 19, "elif ladder with loops nested in else"},
    {"functools.py", "total_ordering", 0, 0xf293fac2b4abc7eb, 5, "filtered comprehension"},
    {"json/encoder.py", "replace", 1, 0x031f7ef6257d079f, 4, "nested function with a handler"},
    {"json/encoder.py", "py_encode_basestring_ascii", 0, 0x27fa8adbfc5d2da5, 0, "only a nested function"},
    {"dataclasses.py", "_get_slots", 0, 0x991cd24f020281b5, 1, "match with a guard"},
    {"heapq.py", "_siftup", 0, 0xefa718da820499a7, 4, "while loop"},
};

TEST(StdlibCognitive, HandComputedFunctions) {
  std::string root = stdlib_dir();
  if (root.empty()) GTEST_SKIP() << "no python3 on this machine";
  for (const Pinned& pin : kPinned) {
    std::ifstream in(root + "/" + pin.file, std::ios::binary);
    if (!in) {
      ADD_FAILURE() << "cannot read " << root << "/" << pin.file;
      continue;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string source = buffer.str();
    auto module = py::parse_module(std::string_view(source));
    ASSERT_TRUE(module.ok()) << pin.file;
    FileMetrics file = file_metrics(source, *module);
    const FunctionMetrics* found = nullptr;
    int seen = 0;
    for (const FunctionMetrics& fn : file.functions) {
      if (fn.name == pin.function && seen++ == pin.occurrence) {
        found = &fn;
        break;
      }
    }
    ASSERT_TRUE(found) << pin.function << " not in " << pin.file;
    uint64_t hash = fnv1a(std::string_view(source).substr(
        found->range.start, found->range.end - found->range.start));
    if (hash != pin.text_hash) {
      std::printf("skipping %s:%s: its text differs from the one computed (hash 0x%016llx)\n",
                  pin.file, pin.function, static_cast<unsigned long long>(hash));
      continue;
    }
    EXPECT_EQ(found->cognitive, pin.cognitive)
        << pin.file << ":" << pin.function << " (" << pin.shape << ")";
  }
}

std::string read_stdlib(const std::string& root, const char* file) {
  std::ifstream in(root + "/" + file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

struct PinnedClass {
  const char* name;
  uint64_t text_hash;  // of the class's text, as measured on CPython 3.11.7
  uint64_t lcom4;
  uint64_t dit;
  const char* shape;
};

// Hand computation over socketserver.py, its classes resolved among themselves:
// - TCPServer(BaseServer): server_bind, server_activate, server_close, fileno and get_request
//   share self.socket; shutdown_request calls self.close_request, which touches nothing: two
//   groups. BaseServer has no measured base: DIT 1.
// - ThreadingMixIn: process_request calls self.process_request_thread and shares self._threads
//   with server_close: one group; no base: DIT 0.
// - ThreadingUnixDatagramServer(ThreadingMixIn, UnixDatagramServer): no methods, LCOM4 0;
//   UnixDatagramServer -> UDPServer -> TCPServer -> BaseServer is the longer line: DIT 4.
constexpr PinnedClass kPinnedClasses[] = {
    {"TCPServer", 0xa9388faf85fd46a3, 2, 1, "a close_request pair apart from the socket methods"},
    {"ThreadingMixIn", 0x1a1d9926e0fd652b, 1, 0, "joined by a receiver call and a shared attribute"},
    {"ThreadingUnixDatagramServer", 0x1f70be6850dd9c84, 0, 4, "mixin over a four-level hierarchy"},
};

TEST(StdlibClasses, HandComputedCohesionAndDepth) {
  std::string root = stdlib_dir();
  if (root.empty()) GTEST_SKIP() << "no python3 on this machine";
  std::string source = read_stdlib(root, "socketserver.py");
  ASSERT_FALSE(source.empty()) << "cannot read socketserver.py";
  auto module = py::parse_module(std::string_view(source));
  ASSERT_TRUE(module.ok());
  FileMetrics file = file_metrics(source, *module);
  std::vector<ClassMetrics*> classes;
  for (ClassMetrics& cls : file.classes) classes.push_back(&cls);
  resolve_inheritance(classes);
  for (const PinnedClass& pin : kPinnedClasses) {
    auto found = std::ranges::find(file.classes, std::string_view(pin.name), &ClassMetrics::name);
    ASSERT_NE(found, file.classes.end()) << pin.name;
    uint64_t hash = fnv1a(std::string_view(source).substr(
        found->range.start, found->range.end - found->range.start));
    if (hash != pin.text_hash) {
      std::printf("skipping socketserver.py:%s: its text differs from the one computed (hash "
                  "0x%016llx)\n",
                  pin.name, static_cast<unsigned long long>(hash));
      continue;
    }
    EXPECT_EQ(found->lcom4, pin.lcom4) << pin.name << " (" << pin.shape << ")";
    EXPECT_EQ(found->dit, pin.dit) << pin.name << " (" << pin.shape << ")";
  }
}

}  // namespace
}  // namespace tw::metrics
