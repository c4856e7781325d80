/*
 * Tests the writers that turn per-file findings into JSON, SARIF, GitHub markdown and one-line
 * agent text. A helper builds zero-width findings at a byte offset, and sample_run supplies a
 * two-file run whose findings are out of position order. That lets the tests check that writers
 * keep production order and compute line and column from each file's own text. The JSON string
 * escaper is compared with the library's dump over random inputs; the other tests compare exact
 * documents or parse the output back.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "report/json_text.hpp"
#include "report/writers.hpp"

namespace tw {
namespace {

// The reports write their strings without building a document: every string must come out as
// the library's own dump writes it, escapes, non-ASCII and ill-formed UTF-8 included.
TEST(JsonString, AgreesWithTheLibraryDump) {
  // The fixed seed makes the 5000 rounds the same on every run, so the round number printed on
  // failure names a case that can be replayed.
  std::mt19937 rng(7);
  // The pieces cover every JSON short escape, other control bytes and DEL, well-formed multi-byte
  // UTF-8 of two, three and four bytes, and byte runs that are not well-formed UTF-8.
  const std::vector<std::string> pieces = {"a", "\"", "\\", "/", "\b", "\t", "\n", "\f", "\r",
                                           std::string(1, '\0'), "\x01", "\x1f", "\x7f",
                                           "\xC3\xA9", "\xE2\x80\x94", "\xF0\x9F\x98\x80",
                                           "\xFF", "\xC3", "\xED\xA0\x80"};
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    // Zero to seven pieces per round, so the empty string is tested too, and a lone lead byte can
    // land next to any other piece.
    size_t n = rng() % 8;
    for (size_t i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    std::string ours;
    report_detail::append_json_string(ours, text);
    // The match must be byte for byte, including how ill-formed input is replaced; the round index
    // is streamed into the failure message.
    ASSERT_EQ(ours, report_detail::dump_pretty(nlohmann::json(text))) << round;
  }
}

// Builds a zero-width finding at start with no fix; severity defaults to warning.
Diagnostic finding(std::string code, uint32_t start, std::string message,
                   Severity severity = Severity::Warning) {
  return Diagnostic{.code = std::move(code),
                    .severity = severity,
                    .message = std::move(message),
                    .fix = std::nullopt,
                    .range = {start, start}};
}

// Two files; the first one's findings are not in position order, and its text has a two-byte
// letter before the second finding. The second file is empty.
std::vector<FileReport> sample_run() {
  return {
      FileReport{"src/app.py",
                 "import os\n\xC3\xA9 = 1\nx = 2\n",
                 {finding("TWK060", 17, "third line"),
                  finding("TWK010", 13, "Name `\xC3\xA9` \xE2\x80\x94 \"quoted\""),
                  finding("TWK004", 0, "deferred", Severity::Error)}},
      FileReport{"empty.py", "", {finding("TWK090", 0, "whole file")}},
  };
}

TEST(JsonReport, ExactDocument) {
  // Object keys come out sorted with two-space indents and no trailing newline; non-ASCII text is
  // written raw and only the double quotes are escaped.
  EXPECT_EQ(to_json(sample_run()), R"({
  "findings": [
    {
      "code": "TWK060",
      "column": 1,
      "line": 3,
      "message": "third line",
      "path": "src/app.py",
      "severity": "warning"
    },
    {
      "code": "TWK010",
      "column": 3,
      "line": 2,
      "message": "Name `é` — \"quoted\"",
      "path": "src/app.py",
      "severity": "warning"
    },
    {
      "code": "TWK004",
      "column": 1,
      "line": 1,
      "message": "deferred",
      "path": "src/app.py",
      "severity": "error"
    },
    {
      "code": "TWK090",
      "column": 1,
      "line": 1,
      "message": "whole file",
      "path": "empty.py",
      "severity": "warning"
    }
  ]
})");
}

TEST(JsonReport, NoFindings) {
  std::vector<FileReport> clean = {FileReport{"a.py", "x = 1\n", {}}};
  // An empty findings array prints as [] on one line, the same for a clean file as for no files at
  // all.
  EXPECT_EQ(to_json(clean), "{\n  \"findings\": []\n}");
  EXPECT_EQ(to_json({}), "{\n  \"findings\": []\n}");
}

TEST(JsonReport, InvalidUtf8InAMessageIsReplacedNotThrown) {
  std::vector<FileReport> run = {
      FileReport{"a.py", "x\n", {finding("TWK010", 0, "bad \xFF byte")}}};
  std::string doc;
  ASSERT_NO_THROW(doc = to_json(run));
  // The stray byte must become the U+FFFD replacement character in the output instead of making
  // the dump throw.
  EXPECT_NE(doc.find("\"bad \xEF\xBF\xBD byte\""), std::string::npos) << doc;
}

TEST(SarifReport, ExactDocument) {
  std::vector<FileReport> run = {FileReport{
      "pkg/m\xC3\xBC.py",
      "a\n\xC3\xA9 = 1\n",
      {finding("TWK010", 4, "msg \xE2\x80\x94 x"), finding("TWK004", 0, "todo", Severity::Error)}}};
  EXPECT_EQ(to_sarif(run), R"({
  "$schema": "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json",
  "runs": [
    {
      "results": [
        {
          "level": "warning",
          "locations": [
            {
              "physicalLocation": {
                "artifactLocation": {
                  "uri": "pkg/m%C3%BC.py"
                },
                "region": {
                  "startColumn": 2,
                  "startLine": 2
                }
              }
            }
          ],
          "message": {
            "text": "msg — x"
          },
          "ruleId": "TWK010"
        },
        {
          "level": "error",
          "locations": [
            {
              "physicalLocation": {
                "artifactLocation": {
                  "uri": "pkg/m%C3%BC.py"
                },
                "region": {
                  "startColumn": 1,
                  "startLine": 1
                }
              }
            }
          ],
          "message": {
            "text": "todo"
          },
          "ruleId": "TWK004"
        }
      ],
      "tool": {
        "driver": {
          "informationUri": "https://github.com/tarnwick/tarnwick",
          "name": "tarnwick",
          "rules": []
        }
      }
    }
  ],
  "version": "2.1.0"
})");
}

TEST(SarifReport, NoFindingsStillNamesTheTool) {
  // Even an empty run yields exactly one run entry, with an empty results array.
  auto log = nlohmann::json::parse(to_sarif({}));
  ASSERT_EQ(log["runs"].size(), 1u);
  EXPECT_EQ(log["runs"][0]["results"], nlohmann::json::array());
  EXPECT_EQ(log["runs"][0]["tool"]["driver"]["name"], "tarnwick");
}

// Production order across files and within a file, and positions from each file's own text.
TEST(SarifReport, ResultsFollowProductionOrder) {
  // Each result is flattened to code@uri:line:column so order and positions are checked in one
  // comparison.
  auto log = nlohmann::json::parse(to_sarif(sample_run()));
  std::vector<std::string> seen;
  for (const auto& r : log["runs"][0]["results"]) {
    const auto& loc = r["locations"][0]["physicalLocation"];
    seen.push_back(r["ruleId"].get<std::string>() + "@" +
                   loc["artifactLocation"]["uri"].get<std::string>() + ":" +
                   std::to_string(loc["region"]["startLine"].get<int>()) + ":" +
                   std::to_string(loc["region"]["startColumn"].get<int>()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"TWK060@src/app.py:3:1", "TWK010@src/app.py:2:3",
                                            "TWK004@src/app.py:1:1", "TWK090@empty.py:1:1"}));
}

// The path must be a URI reference for code-scanning services to take the log: ordinary paths
// stay as they are, anything else is percent-encoded.
TEST(SarifReport, ArtifactUriIsAUriReference) {
  // Letters, digits, "_", "-", "." and "/" pass through. Space, non-ASCII bytes, ":", "%", "#",
  // "?", brackets and backslash are encoded, so "c:x.py" cannot read as a scheme. Leading slashes
  // collapse to one, so no host part appears, while inner double slashes stay.
  struct Case {
    std::string path;
    std::string uri;
  } cases[] = {
      {"src/pkg/mod_1.py", "src/pkg/mod_1.py"},
      {"../up/a-b.py", "../up/a-b.py"},
      {"/abs/x.py", "/abs/x.py"},
      {"my dir/a.py", "my%20dir/a.py"},
      {"pkg/m\xC3\xBC.py", "pkg/m%C3%BC.py"},
      {"c:x.py", "c%3Ax.py"},
      {"100%/x#1?.py", "100%25/x%231%3F.py"},
      {"[a]\\b.py", "%5Ba%5D%5Cb.py"},
      {"//srv/app/a.py", "/srv/app/a.py"},  // not a network path naming host "srv"
      {"///a.py", "/a.py"},
      {"a//b.py", "a//b.py"},
  };
  for (const auto& c : cases) {
    std::vector<FileReport> run = {FileReport{c.path, "", {finding("TWK010", 0, "m")}}};
    auto log = nlohmann::json::parse(to_sarif(run));
    EXPECT_EQ(
        log["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
        c.uri)
        << c.path;
  }
}

TEST(GithubReport, CountsPerCodeInCodeOrder) {
  std::vector<FileReport> run = {
      FileReport{"a.py", "", {finding("TWK050", 0, "m"), finding("TWK010", 0, "m")}},
      FileReport{"b.py", "", {}},
      FileReport{"c.py",
                 "",
                 {finding("TWK010", 0, "m"), finding("TWK050", 0, "m"), finding("TWK010", 0, "m")}},
  };
  // The total counts all five findings, and the empty b.py adds nothing. Rows are sorted by code
  // rather than by count, so TWK010 with 3 comes before TWK050 with 2.
  EXPECT_EQ(to_github_markdown(run),
            "### tarnwick\n"
            "\n"
            "Found **5** issue(s):\n"
            "\n"
            "| Rule | Count |\n"
            "| --- | ---: |\n"
            "| `TWK010` | 3 |\n"
            "| `TWK050` | 2 |\n");
}

TEST(GithubReport, NoFindings) {
  std::vector<FileReport> clean = {FileReport{"a.py", "x = 1\n", {}}};
  // A clean file and an empty run give the same text.
  EXPECT_EQ(to_github_markdown(clean), "### tarnwick\n\nNo slop found. \xE2\x9C\x85\n");
  EXPECT_EQ(to_github_markdown({}), "### tarnwick\n\nNo slop found. \xE2\x9C\x85\n");
}

TEST(AgentReport, OneLinePerFindingInProductionOrder) {
  EXPECT_EQ(to_agent(sample_run()),
            "src/app.py:3:1: TWK060 third line\n"
            "src/app.py:2:3: TWK010 Name `\xC3\xA9` \xE2\x80\x94 \"quoted\"\n"
            "src/app.py:1:1: TWK004 deferred\n"
            "empty.py:1:1: TWK090 whole file\n");
  // With no findings the agent output is empty, with no trailing newline.
  std::vector<FileReport> clean = {FileReport{"a.py", "x = 1\n", {}}};
  EXPECT_EQ(to_agent(clean), "");
}

}  // namespace
}  // namespace tw
