// Parses every file of a list with the Python front end, one after another in one process, each
// tree freed before the next file is read, and prints the throughput. bench/run.sh compares it
// with CPython's ast.parse on the same files (bench/cpython_parse.py).
//
//   parse_bench FILE_LIST [ROUNDS]
//
// FILE_LIST holds one path a line. Reading a file is not timed; parsing is, in process CPU time
// (the machine may be shared) and in wall time. The best of ROUNDS passes (default 3) counts.
// The last line is "parse_mb_per_s=<CPU-time throughput>" for the script.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "python/python.hpp"
#include "python/tokenizer.hpp"

namespace {

double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double wall_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Pass {
  size_t files = 0;
  size_t bytes = 0;
  size_t rejected = 0;
  size_t tokens = 0;
  double parse_cpu = 0;
  double parse_wall = 0;
  double tokenize_cpu = 0;
};

// One pass over the files: each is read, tokenized alone, then parsed, and dropped.
Pass run_pass(const std::vector<std::string>& paths) {
  Pass pass;
  for (const std::string& path : paths) {
    auto text = tw::read_binary_file(path);
    if (!text || !tw::is_valid_utf8(*text)) continue;  // unreadable for the front end
    ++pass.files;
    pass.bytes += text->size();

    double cpu = cpu_seconds();
    {
      auto tokens = tw::py::tokenize(*text);
      if (tokens) pass.tokens += tokens->size();
    }
    pass.tokenize_cpu += cpu_seconds() - cpu;

    cpu = cpu_seconds();
    const double wall = wall_seconds();
    {
      auto module = tw::py::parse_module(*text);
      if (!module) ++pass.rejected;
    }
    pass.parse_wall += wall_seconds() - wall;
    pass.parse_cpu += cpu_seconds() - cpu;
  }
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: parse_bench FILE_LIST [ROUNDS]\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::fprintf(stderr, "parse_bench: cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<std::string> paths;
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) paths.push_back(line);
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

  Pass best;
  for (int round = 0; round < rounds; ++round) {
    Pass pass = run_pass(paths);
    if (round == 0 || pass.parse_cpu < best.parse_cpu) {
      const double tokenize_cpu =
          round == 0 ? pass.tokenize_cpu : std::min(best.tokenize_cpu, pass.tokenize_cpu);
      best = pass;
      best.tokenize_cpu = tokenize_cpu;
    }
  }

  const double mb = static_cast<double>(best.bytes) / 1e6;
  std::printf("front end: %zu files, %.1f MB, %zu tokens, %zu rejected\n", best.files, mb,
              best.tokens, best.rejected);
  std::printf("  tokenize + parse: %.3f s CPU (%.3f s wall), %.1f MB/s\n", best.parse_cpu,
              best.parse_wall, mb / best.parse_cpu);
  std::printf("  tokenize alone:   %.3f s CPU, %.1f MB/s\n", best.tokenize_cpu,
              mb / best.tokenize_cpu);
  std::printf("parse_mb_per_s=%.2f\n", mb / best.parse_cpu);
  return 0;
}
