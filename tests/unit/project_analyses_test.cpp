// The project-level analyses as pure functions: corrupted output, directory fan-out and the
// clone findings' partners and messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/file_report.hpp"
#include "diagnostics/position.hpp"
#include "project/clones.hpp"
#include "project/corrupted.hpp"
#include "project/fanout.hpp"
#include "python/python.hpp"

namespace tw {
namespace {

const std::string kDash = "\u2014";
const std::string kCodeTail =
    " outside any string or comment " + kDash + " corrupted or truncated AI output";
const std::string kTag = "a stray scaffolding tag (e.g. `<file \u2026>`)";

std::string shown(const ProjectFinding& f) {
  return std::to_string(f.range.start) + ".." + std::to_string(f.range.end) + " " + f.message;
}

// "{start}..{end} {message}" per finding of a file that parses.
std::vector<std::string> parsed(const std::string& source, double ratio = 0.5) {
  auto module = py::parse_module(source);
  EXPECT_TRUE(module) << module.error().display() << "\n" << source;
  if (!module) return {};
  std::vector<std::string> out;
  for (const ProjectFinding& f : corrupted::check_parsed(source, module->tokens(), ratio)) {
    out.push_back(shown(f));
  }
  return out;
}

std::string unparsed(const std::string& source, double ratio = 0.5) {
  EXPECT_FALSE(py::parse_module(source)) << source;
  return shown(corrupted::check_unparsed(source, ratio));
}

std::string repeat(std::string_view line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

std::string to_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(CorruptedLines, ProseNeedsFourWordsNoCodeCharacterAndNoKeywordFirst) {
  struct Case {
    std::string_view line;
    bool prose;
  };
  const Case cases[] = {
      {"Returns the sum of both values", true},
      {"return the sum of both values", false},  // keyword first
      {"see the docs: part two", false},         // a code character
      {"the result, in short", true},            // comma and period are not code characters
      {"it's a well-known fact.", true},
      {"three words only", false},
      {"Handles\u00a0non-breaking\u3000spaces too", true},  // Unicode white space splits words
      {"Returns x + y always", false},
      {"Classes with many methods", true},  // `class` is a keyword, `Classes` is not
  };
  for (const Case& c : cases) EXPECT_EQ(corrupted::is_prose_line(c.line), c.prose) << c.line;
}

TEST(CorruptedParsed, MarkersOnlyOnLinesNoStringOrCommentTouches) {
  EXPECT_EQ(parsed("def f():\n    \"\"\"Use it:\n\n    ```\n    f()\n    ```\n    \"\"\"\n"),
            Lines{});
  EXPECT_EQ(parsed("total = 1  # ~~~ divider ~~~\n"), Lines{});
  EXPECT_EQ(parsed("t = t\"\"\"\n```\n\"\"\"\n"), Lines{});
  EXPECT_EQ(parsed("msg = f\"\"\"{x}\n<file a.py>\n\"\"\"\n"), Lines{});
  // `~~~x` is code, and a valid expression.
  EXPECT_EQ(parsed("y = (\n    ~~~x\n)\n"),
            Lines{"6..14 a leftover Markdown code fence (```)" + kCodeTail});
  // A chained comparison across lines parses; its middle line is a stray tag.
  EXPECT_EQ(parsed("value = (a\n  <b>\n  c)\n"), Lines{"11..16 " + kTag + kCodeTail});
  EXPECT_EQ(parsed("value = (a\r\n  <b>\r\n  c)\r\n"), Lines{"12..17 " + kTag + kCodeTail});
  EXPECT_EQ(parsed("x = (1\n<3>\n2)\n"), Lines{});  // no letter: not a tag
  // A string skips the lines from its start to its end, and only those.
  EXPECT_EQ(parsed("s = (\"\"\"a\n\"\"\"\n<b>\nc)\n"), Lines{"14..17 " + kTag + kCodeTail});
  // The first marker ends the scan.
  EXPECT_EQ(parsed("v = (a\n<b>\nc\n<d>\ne)\n"), Lines{"7..10 " + kTag + kCodeTail});
}

// Lines of valid code can read as prose: `a if b else c` has four words and no code character.
TEST(CorruptedParsed, ProseFindingNeedsMoreThanSevenCountedLines) {
  const std::string prose = "x if y else z\n";
  const std::string message = " code lines look like natural-language prose " + kDash +
                              " likely pasted LLM explanation left in executable space";
  EXPECT_EQ(parsed(repeat(prose, 7)), Lines{});
  EXPECT_EQ(parsed(repeat(prose, 8)), Lines{"0..13 8/8" + message});
  // Blank lines, comments and lines in strings are not counted.
  EXPECT_EQ(
      parsed(repeat(prose, 7) + "\n# a comment here too\ns = \"\"\"\nThe sum of it all\n\"\"\"\n"),
      Lines{});
  EXPECT_EQ(parsed(repeat(prose, 4) + repeat("v = 1\n", 4)), Lines{"0..13 4/8" + message});
  EXPECT_EQ(parsed(repeat(prose, 4) + repeat("v = 1\n", 4), 0.51), Lines{});
  // Both findings, marker first; CRLF gives the same findings, line ends excluded.
  std::string both = "v = (a\n<b>\nc)\n" + repeat(prose, 8);
  Lines expected{"7..10 " + kTag + kCodeTail, "0..6 8/11" + message};
  EXPECT_EQ(parsed(both), expected);
  Lines crlf = parsed(to_crlf(both));
  ASSERT_EQ(crlf.size(), 2u);
  EXPECT_EQ(crlf[0], "8..11 " + kTag + kCodeTail);
  EXPECT_EQ(crlf[1], expected[1]);
}

// A line that starts inside an open bracket continues a statement: the names of a multi-line
// import, the rows of a number table and a literal spread over lines are code. They still count.
TEST(CorruptedParsed, LinesInsideOpenBracketsAreNeverProse) {
  const std::string message = " code lines look like natural-language prose " + kDash +
                              " likely pasted LLM explanation left in executable space";
  EXPECT_EQ(parsed("from pkg import (\n" + repeat("    alpha, beta, gamma, delta,\n", 9) + ")\n"),
            Lines{});
  EXPECT_EQ(parsed("TABLE = (\n" + repeat("    1, 2, 3, 4, 5, 6, 7, 8,\n", 9) + ")\n"), Lines{});
  EXPECT_EQ(parsed("rows = [[\n" + repeat("    a, b, c, d,\n", 4) + "], {\n" +
                   repeat("    e, f, g, h,\n", 4) + "}]\n"),
            Lines{});
  // The line that opens the bracket and the one after it closes are judged as ever.
  const std::string prose = "x if y else z\n";
  EXPECT_EQ(parsed(repeat(prose, 4) + "v = [\n" + repeat("    a, b, c, d,\n", 3) + "]\n" +
                   repeat(prose, 4)),
            Lines{"0..13 8/13" + message});
  // Brackets inside strings and comments do not open anything.
  EXPECT_EQ(parsed("s = '('  # [\n" + repeat(prose, 8)), Lines{"0..12 8/8" + message});
  // A file that does not parse has no tokens to tell brackets by: its lines are judged alone.
  EXPECT_NE(unparsed("x = (\n" + repeat("the sum of it all\n", 9)).find("9/10"),
            std::string::npos);
}

TEST(CorruptedUnparsed, MarkerThenProseThenPlainMessage) {
  const std::string tail =
      " in a Python file that does not parse " + kDash + " corrupted or truncated AI output";
  const std::string prose = "Returns the sum of both values\n";
  // A marker ends the judgement: the prose test is not made.
  std::string conflict = repeat(prose, 11) + "<<<<<<< HEAD\n" + repeat(prose, 3);
  uint32_t line12 = static_cast<uint32_t>(prose.size() * 11);
  EXPECT_EQ(unparsed(conflict), std::to_string(line12) + ".." + std::to_string(line12 + 12) +
                                    " a merge-conflict marker" + tail);
  // Inside a string too: there are no tokens to tell strings apart.
  EXPECT_EQ(unparsed("s = '''\n```python\nx = (\n"),
            "8..17 a leftover Markdown code fence (```)" + tail);
  // A line of `=` signs is not a marker.
  EXPECT_EQ(unparsed("=======\ndef f(:\n"),
            "0..7 file does not parse " + kDash + " likely truncated or corrupted AI output");
  // 10 counted lines, 5 of them prose.
  EXPECT_EQ(unparsed(repeat(prose, 5) + repeat("x = (1\n", 5)),
            "0..30 file does not parse and 5/10 lines look like natural-language prose " + kDash +
                " likely pasted LLM explanation, not code");
  // Exactly 7 counted lines, all prose: more than 7 are needed.
  EXPECT_EQ(unparsed(repeat(prose, 7)),
            "0..30 file does not parse " + kDash + " likely truncated or corrupted AI output");
  EXPECT_EQ(unparsed(to_crlf(repeat(prose, 7))), unparsed(repeat(prose, 7)));
  // A text without a line feed is its own first line.
  EXPECT_EQ(unparsed("def ("),
            "0..5 file does not parse " + kDash + " likely truncated or corrupted AI output");
}

TEST(Fanout, DirectChildrenPerDirectoryInKeyOrder) {
  auto run = [](std::vector<std::string_view> paths, uint64_t limit) {
    Lines out;
    for (const PathFinding& f : fanout::findings(paths, limit)) {
      out.push_back(f.path + " " + f.message);
    }
    return out;
  };
  std::vector<std::string_view> app = {"app/__init__.py", "app/a.py", "app/b.py", "app/users/x.py",
                                       "app/users/y.py",  "zz.py",    "a.py",     "b.py"};
  EXPECT_EQ(run(app, 3), Lines{});
  EXPECT_EQ(run(app, 2),
            (Lines{"zz.py directory `.` holds 3 Python modules (max 2); split it into sub-packages",
                   "app/__init__.py directory `app` holds 3 Python modules (max 2); split it "
                   "into sub-packages"}));
  EXPECT_EQ(run({"/x.py", "/y.py"}, 1).at(0).substr(0, 22), "/x.py directory `/` ho");
  EXPECT_EQ(fanout::directory_of("pkg/sub/mod.py"), "pkg/sub");
  EXPECT_EQ(fanout::directory_of("mod.py"), "");
  EXPECT_EQ(fanout::directory_of("../mod.py"), "..");
}

TEST(CloneFindings, EachUnitNamesItsSmallestPartner) {
  const std::string body = "(a):\n    b = a\n    c = b\n    return c\n";
  auto run = [&](const std::string& first_path, const std::string& header = "import x\n\n") {
    std::vector<FileReport> reports(2);
    reports[0].path = first_path;
    reports[0].source = header + "def p" + body + "def q" + body;
    reports[1].path = "src/two.py";
    reports[1].source = "def r" + body + "def small(a):\n    return a\n";
    clone::ClonePool units;
    std::vector<uint32_t> files;
    std::vector<uint32_t> lines;
    for (uint32_t i = 0; i < reports.size(); ++i) {
      auto module = py::parse_module(reports[i].source);
      EXPECT_TRUE(module);
      if (!module) return Lines{};
      clone::ClonePool file = clone::clone_units(*module);
      for (size_t u = 0; u < file.size(); ++u) {
        lines.push_back(line_col(reports[i].source, file.unit(u).range.start).line);
        files.push_back(i);
      }
      units.append(std::move(file));
    }
    Lines got;
    std::vector<std::string_view> file_paths{reports[0].path, reports[1].path};
    clones::findings(units, files, lines, file_paths, CloneSettings{},
                     [&](const clones::Finding& f) {
                       got.push_back(std::to_string(f.file) + " " +
                                     std::to_string(f.range.start) + " " + std::string(f.message));
                     });
    return got;
  };
  EXPECT_EQ(run("src/one.py"),
            (Lines{"0 10 duplicate of src/one.py:7 (function `q`, 100% similar)",
                   "0 53 duplicate of src/one.py:3 (function `p`, 100% similar)",
                   "1 0 duplicate of src/one.py:3 (function `p`, 100% similar)"}));
  // The partner's path is escaped: a file name cannot forge a line of text or agent output.
  EXPECT_EQ(run("src/o\nne.py").at(2),
            "1 0 duplicate of src/o\\x0ane.py:3 (function `p`, 100% similar)");
  // A partner's line counts line feeds only, as every reported position does: lone carriage
  // returns end Python lines but not report lines.
  EXPECT_EQ(run("src/one.py", "import x\r\r").at(2),
            "1 0 duplicate of src/one.py:1 (function `p`, 100% similar)");
}

}  // namespace
}  // namespace tw
