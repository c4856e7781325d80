// Writes the SARIF logs that validate.js checks against the schema: one file per situation the
// writer handles differently.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "report/writers.hpp"

namespace {

// Builds a finding with a zero-width range at `start` and no fix, so only the code, message,
// severity and position vary between samples.
tw::Diagnostic finding(std::string code, uint32_t start, std::string message,
                       tw::Severity severity = tw::Severity::Warning) {
  return tw::Diagnostic{.code = std::move(code),
                        .severity = severity,
                        .message = std::move(message),
                        .fix = std::nullopt,
                        .range = {start, start}};
}

// One SARIF log to write: `name` becomes the output file's stem and `files` is passed whole to the
// writer.
struct Sample {
  const char* name;
  std::vector<tw::FileReport> files;
};

std::vector<Sample> samples() {
  // A single edit that replaces bytes 0..5 with nothing, with the fix's unsafe flag off.
  tw::Fix fix{{tw::Edit{"", {0, 5}}}, false};
  tw::Diagnostic fixable = finding("TWK001", 0, "comment restates the code");
  fixable.fix = fix;
  // The findings sample mixes codes out of order, a CR LF line end, non-ASCII text, a message with
  // quotes, a newline and a tab, an empty file, and an offset of 999 in a five-byte text.
  return {
      {"no_files", {}},
      {"clean_files", {{"a.py", "x = 1\n", {}}, {"pkg/b.py", "", {}}}},
      {"findings",
       {{"src/app.py",
         "import os\n\xC3\xA9 = 1  # d\xC3\xA9j\xC3\xA0 vu\r\nx = 2\n",
         {finding("TWK060", 19, "third line"), fixable,
          finding("TWK010", 13, "Name `\xC3\xA9` \xE2\x80\x94 \"quoted\"\n\ttab"),
          finding("TWK004", 0, "TODO without a ticket", tw::Severity::Error)}},
        {"empty.py", "", {finding("TWK090", 0, "whole file")}},
        {"../outside/c.py", "y = 3", {finding("TWK130", 999, "past the end")}}}},
      // Display paths that are not URI references as they stand.
      {"odd_paths",
       {{"my dir/a.py", "", {finding("TWK010", 0, "space")}},
        {"pkg/m\xC3\xBC.py", "", {finding("TWK010", 0, "non-ASCII")}},
        {"c:x.py", "", {finding("TWK010", 0, "colon in the first segment")}},
        {"100%/x#1?[2].py", "", {finding("TWK010", 0, "percent, hash, query, brackets")}},
        {"/abs/path.py", "", {finding("TWK010", 0, "absolute")}}}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: sarif_samples DIR\n";
    return 2;
  }
  for (const Sample& s : samples()) {
    // For example, DIR "out" and sample "findings" give "out/findings.sarif"; the directory must
    // already exist.
    std::string path = std::string(argv[1]) + "/" + s.name + ".sarif";
    std::ofstream out(path, std::ios::binary);
    out << tw::to_sarif(s.files) << '\n';
    // The stream is checked after writing, so a failed open and a failed write both end the run
    // with 1 at the first such sample.
    if (!out) {
      std::cerr << "sarif_samples: cannot write " << path << '\n';
      return 1;
    }
  }
  return 0;
}
