/*
 * Covers the helpers that sort comment text into directives, ticketed notes and attribute docs,
 * then runs single rules over parsed snippets. lint() parses a source, builds one rule from the
 * shipped registry by its code and passes both to check_file. The delete-comment rule is checked
 * on its findings, ranges and fixes, which are applied with apply_fixes and must leave a file that
 * parses and that a second pass does not change. The phrase-spotting rule is checked through
 * expect_tells, including which category wins when a comment holds several.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/fix.hpp"
#include "lint/comments.hpp"
#include "lint/engine.hpp"
#include "lint/registry.hpp"
#include "python/python.hpp"

namespace tw {
namespace {

// ---------------------------------------------------------------------------------------------
// Helpers shared by the comment rules

TEST(CommentBody, StripsHashesThenUnicodeBlanks) {
  struct Case {
    std::string comment, body;
  } cases[] = {
      {"#!/usr/bin/env python3", "!/usr/bin/env python3"},
      {"## Step 1: parse", "Step 1: parse"},
      {"#\t note \t", "note"},
      {"# \u00a0 nbsp-padded \u3000", "nbsp-padded"},
      {"#", ""},
      {"#####", ""},
      {"#   ", ""},
      {"# a # b", "a # b"},  // only the leading hashes go
  };
  // The body drops all leading hashes, then blanks on both sides, including non-breaking and
  // ideographic spaces.
  for (const Case& c : cases) EXPECT_EQ(comment_body(c.comment), c.body) << c.comment;
}

TEST(IsDirective, Cases) {
  struct Case {
    std::string body;
    bool directive;
  } cases[] = {
      {"!/usr/bin/env python3", true},
      {"!", true},
      {"type: ignore", true},
      {"Type: int", true},  // compared lowercased
      {"type:ignore[attr-defined]", true},
      {"typing notes", false},
      {"type ignore", false},
      {"typed: yes", false},
      {"mypy: disable-error-code=misc", true},
      {"pyright: basic", true},
      {"tarnwick: off", true},
      {"pylint: disable=foo", true},
      {"pyre: strict", true},
      {"isort: skip_file", true},
      {"fmt: off", true},
      {"yapf: disable", true},
      {"pragma: no cover", true},
      {"ruff: noqa", true},
      {"ruffle: the feathers", false},
      {"noqa", true},
      {"NOQA", true},
      {"noqa: E501", true},
      {"noqa E501", true},
      {"noqa-ish", true},
      {"noqanotes", false},
      {"noqa_x", false},
      {"noqa\u00e9", false},  // a Unicode letter continues the word
      {"nosec", true},
      {"nosec B101", true},
      {"nosecurity here", false},
      {"see noqa", false},
      {"-*- coding: utf-8 -*-", true},
      {"vim: set fileencoding=utf-8", true},
      {"encoding notes", false},
      {"encoding notes, then CODING=latin-1", true},  // a later occurrence counts
      {"no coding", false},                           // the word alone, at the very end
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_directive(c.body), c.directive) << c.body;
}

// The marker must open the body, in capitals, as a word of its own. A ticket is then a non-empty
// parenthesised tag right after it, or a number or link further on. Lookalikes such as "utf-8" or
// "#3" inside a word do not count.
TEST(IsTicketedTodo, Cases) {
  struct Case {
    std::string body;
    bool ticketed;
  } cases[] = {
      {"TODO(ABC-12): retry", true},
      {"FIXME(#88)", true},
      {"XXX(bob) odd", true},
      {"HACK(x)", true},
      {"TODO(a)(b)", true},
      {"TODO: retry", false},
      {"TODO(): retry", false},
      {"TODO(ABC-12", false},
      {"todo(ABC-12)", false},
      {"TODO (ABC-12)", false},
      {"NOTE(ABC-12): x", false},
      {"XXX", false},
      {"", false},
      {"see TODO(ABC-12)", false},
      // A note that names its ticket by number or link further on.
      {"TODO: remove in 3.0, see #2811", true},
      {"FIXME https://github.com/org/repo/issues/7", true},
      {"XXX: http://bugs.example.org/12", true},
      {"HACK #12", true},
      {"TODO: drop when gh-1234 lands", true},
      {"FIXME: bpo-4321", true},
      {"TODO(ABC-12 see #9", true},  // an unclosed ticket, but a number after it
      {"TODO: retry, see the tracker", false},
      {"TODO: handle utf-8 and sha-256", false},  // a number, not a ticket number
      {"TODO: item#3 of the list", false},       // `#3` is the tail of a word
      {"TODO: use a # 3 spacer", false},
      {"TODO: see https://", false},
      {"TODOS: see #12", false},  // the marker is a word of its own
      {"todo: see #12", false},
      {"NOTE: see #12", false},
      {"see #12 TODO", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_ticketed_todo(c.body), c.ticketed) << c.body;
}

// Only a hash directly followed by a colon counts. A space or a second hash before the colon
// breaks it.
TEST(IsAttributeDoc, OnlyAHashFollowedByAColon) {
  EXPECT_TRUE(is_attribute_doc("#: seconds before giving up"));
  EXPECT_TRUE(is_attribute_doc("#:"));
  EXPECT_TRUE(is_attribute_doc("#:seconds"));
  EXPECT_FALSE(is_attribute_doc("# : seconds"));
  EXPECT_FALSE(is_attribute_doc("##: seconds"));
  EXPECT_FALSE(is_attribute_doc("# seconds:"));
}

// ---------------------------------------------------------------------------------------------
// Running the rules over parsed snippets

std::unique_ptr<Rule> make_rule(std::string_view code) {
  // Built once and shared by every lint() call. nullptr means the code is unknown or its entry has
  // no factory, and lint() reports that as a failure.
  static const Registry registry = Registry::shipped();
  const RegistryEntry* entry = registry.find(code);
  if (entry == nullptr || entry->make == nullptr) return nullptr;
  return entry->make();
}

// A source that does not parse fails the test and yields no findings, so later checks see an empty
// vector. Every snippet is checked as "pkg/mod.py" with exactly one rule.
std::vector<Diagnostic> lint(std::string_view source, std::string_view code,
                             const Config& config = Config{}) {
  auto module = py::parse_module(source);
  EXPECT_TRUE(module.ok()) << source << "\n" << module.error().display();
  if (!module) return {};
  RuleSet rules;
  rules.push_back(make_rule(code));
  EXPECT_NE(rules.front(), nullptr) << code << " is not registered";
  if (rules.front() == nullptr) return {};
  LintContext ctx{"pkg/mod.py", source, *module, config.limits, config};
  return check_file(ctx, rules);
}

// TWK010 flags each comment that is not a directive, a ticketed note or an attribute doc. Its one
// fix deletes the comment.
TEST(CommentPolicy, FlagsProseCommentsOnly) {
  struct Case {
    std::string comment;
    bool fires;
  } cases[] = {
      {"# grab the value", true},
      {"# TODO: drop this", true},
      {"# TODO(JIRA-42): drop this", false},
      {"# NOTE: see above", true},
      {"# noqa: TWK050", false},
      {"# type: ignore", false},
      {"# Type: int", false},
      {"# typing notes", true},
      {"# pylint: disable=foo", false},
      {"#!/usr/bin/env python3", false},
      {"# -*- coding: utf-8 -*-", false},
      {"# fmt: off", false},
      {"# ruff: noqa: E501", false},
      {"#", true},  // an empty body is neither a directive nor a ticket
      {"# SPDX-License-Identifier: MIT", true},
      {"# TODO: remove in 3.0, see #2811", false},
      {"# FIXME https://example.org/issues/9", false},
      {"# TODO: remove in 3.0", true},
      {"#: seconds before giving up", false},  // Sphinx reads it as the attribute's doc
      {"# : not an attribute doc", true},
  };
  for (const Case& c : cases) {
    // "x = 1\n" is 6 bytes, so the comment starts at offset 6. For example "# grab the value"
    // gives the range {6, 22}.
    std::string source = "x = 1\n" + c.comment + "\n";
    auto found = lint(source, "TWK010");
    ASSERT_EQ(found.size(), c.fires ? 1u : 0u) << c.comment;
    if (!c.fires) continue;
    const Diagnostic& d = found.front();
    EXPECT_EQ(d.code, "TWK010");
    EXPECT_EQ(d.message,
              "comment is not allowed (comments are banned by default; allow specific paths in "
              "config)");
    EXPECT_EQ(d.severity, Severity::Warning);
    EXPECT_EQ(d.range, (TextRange{6, static_cast<uint32_t>(6 + c.comment.size())}));
    ASSERT_TRUE(d.fix.has_value());
    EXPECT_FALSE(d.fix->unsafe);
    ASSERT_EQ(d.fix->edits.size(), 1u);
    // An empty replacement means the fix is a pure deletion of the edit's range.
    EXPECT_EQ(d.fix->edits.front().content, "");
  }
}

// The text after applying every TWK010 fix, as `check --fix` would.
std::string fixed_text(std::string_view source) {
  auto found = lint(source, "TWK010");
  return apply_fixes(source, found, /*unsafe_allowed=*/false).new_text;
}

TEST(CommentPolicy, FixDeletesExactlyTheComment) {
  struct Case {
    const char* name;
    std::string source, fixed;
  } cases[] = {
      {"trailing comment keeps code and line break", "x = compute()  # grab the value\ny = 2\n",
       "x = compute()\ny = 2\n"},
      {"trailing comment after a tab", "x = 1\t# c\n", "x = 1\n"},
      {"trailing comment on the last line without terminator", "x = 1  # c", "x = 1"},
      {"trailing comment with CRLF", "x = 1  # c\r\ny = 2\r\n", "x = 1\r\ny = 2\r\n"},
      {"own-line comment with LF", "x = 1\n# c\ny = 2\n", "x = 1\ny = 2\n"},
      {"indented own-line comment with CRLF", "def f():\r\n    # grab it\r\n    return 1\r\n",
       "def f():\r\n    return 1\r\n"},
      {"own-line comment with lone CR", "x = 1\r# c\ry = 2\r", "x = 1\ry = 2\r"},
      {"indented own-line comment with lone CR", "def f():\r    # c\r    return 1\r",
       "def f():\r    return 1\r"},
      {"trailing comment with lone CR", "x = 1\ry = 2  # c\rz = 3\r", "x = 1\ry = 2\rz = 3\r"},
      {"own-line comment on the last line without terminator", "x = 1\n    # c", "x = 1\n"},
      {"only a comment", "# c", ""},
      {"first line after a byte-order mark keeps the mark", "\ufeff# c\nx = 1\n", "\ufeffx = 1\n"},
      {"code after a byte-order mark", "\ufeffx = 1  # c\n", "\ufeffx = 1\n"},
      {"bare hash", "#\nx = 1\n", "x = 1\n"},
      {"directives stay", "#!/usr/bin/env python3\n# note\nx = 1  # type: ignore\n",
       "#!/usr/bin/env python3\nx = 1  # type: ignore\n"},
      {"attribute docs and ticketed notes stay",
       "class C:\n    # note\n    #: seconds\n    timeout = 5  #: after a reset\n"
       "    # TODO: drop, see #12\n    retries = 3  # note\n",
       "class C:\n    #: seconds\n    timeout = 5  #: after a reset\n"
       "    # TODO: drop, see #12\n    retries = 3\n"},
      {"every comment of a block", "if x:\n    # a\n    # b\n    y = 1  # c\n# d\n",
       "if x:\n    y = 1\n"},
      {"comment inside brackets", "x = [\n    1,  # one\n    # two\n    2,\n]\n",
       "x = [\n    1,\n    2,\n]\n"},
      {"comment after a backslash continuation", "x = 1 + \\\n    2  # c\ny = 2\n",
       "x = 1 + \\\n    2\ny = 2\n"},
      {"own-line comment joined by a backslash", "x = 1 \\\n# c\ny = 2\n", "x = 1\ny = 2\n"},
      {"own-line comment joined by a backslash at the end of the file", "x = 1 \\\n# c", "x = 1"},
      {"own-line comment joined by a backslash with CRLF", "x = 1 \\\r\n# c\r\ny = 2\r\n",
       "x = 1\r\ny = 2\r\n"},
      {"own-line comment joined by a backslash with lone CR", "x = 1 \\\r# c\ry = 2\r",
       "x = 1\ry = 2\r"},
      {"indented comment joined by a backslash", "if x:\n    y = 1 \\\n    # c\n",
       "if x:\n    y = 1\n"},
      {"chain of backslash continuations", "x = 1 \\\n    \\\n# c\ny = 2\n", "x = 1\ny = 2\n"},
      {"backslash alone on the line before", "x = 1\n\\\n# c\ny = 2\n", "x = 1\n\ny = 2\n"},
      {"backslash inside brackets", "x = [1, \\\n  # c\n 2]\n", "x = [1,\n 2]\n"},
      {"a comment ending in a backslash continues nothing", "x = 1\n# a \\\n# b\ny = 2\n",
       "x = 1\ny = 2\n"},
      // Python honours an encoding declaration only in the first two lines: removing them would
      // pull a later one up and change how the file decodes.
      {"first two lines stay before a later encoding declaration",
       "# a\n# b\n# vim: set fileencoding=bogus :\nx = 1\n",
       "\n\n# vim: set fileencoding=bogus :\nx = 1\n"},
      {"second line stays after a shebang", "#!/usr/bin/env python3\n# b\n# coding: latin-1\n",
       "#!/usr/bin/env python3\n\n# coding: latin-1\n"},
      {"backslash on the first line before an encoding declaration",
       "\\\n# c\n# coding: latin-1\nx = 1\n", "\\\n\n# coding: latin-1\nx = 1\n"},
      {"backslashes on the first two lines before an encoding declaration",
       "\\\n\\\n# c\n## c\n# coding: bogus\nx = 1\n",
       "\\\n\\\n\n# coding: bogus\nx = 1\n"},
      {"code and a backslash on the second line before an encoding declaration",
       "#!/usr/bin/env python3\ny = 1 \\\n# c\n# coding: latin-1\n",
       "#!/usr/bin/env python3\ny = 1 \\\n\n# coding: latin-1\n"},
      {"lines after the second go whole", "x = 1\n\n# a\n# b\n# coding: latin-1\n",
       "x = 1\n\n# coding: latin-1\n"},
      {"a trailing encoding comment is no declaration", "# a\nx = 1  # coding: latin-1\n",
       "x = 1  # coding: latin-1\n"},
  };
  // Each case also checks that the fixed text parses and that fixing it again changes nothing. The
  // encoding cases empty the first two lines instead of deleting them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fixed = fixed_text(c.source);
    EXPECT_EQ(fixed, c.fixed);
    // Deleting comments never breaks a file that parsed, and a second run finds nothing more
    // to delete.
    EXPECT_TRUE(py::parse_module(fixed).ok()) << fixed;
    EXPECT_EQ(fixed_text(fixed), fixed);
  }
}

// fixed counts the fixes actually applied. Four shows none was dropped as overlapping a neighbour.
TEST(CommentPolicy, FixOfEachCommentStandsAlone) {
  // The fixes of neighbouring comments touch but never overlap, so one pass takes them all.
  std::string source = "# a\n# b\nx = 1  # c\n# d";
  auto found = lint(source, "TWK010");
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(apply_fixes(source, found, false).fixed.size(), 4u);
}

// ---------------------------------------------------------------------------------------------
// TWK004

constexpr const char* kDeferral =
    "deferral/incompleteness language in a comment (\"{}\") \u2014 "
    "signals a corner was cut, not finished work";
constexpr const char* kHedging = "hedging/uncertainty language in a comment (\"{}\")";
constexpr const char* kNarrator =
    "narrator comment (\"{}\u2026\") \u2014 describes what the code is, not why";
constexpr const char* kStep =
    "step-narration comment (`Step N:` / `Phase N`) \u2014 narrating the code, not documenting it";
constexpr const char* kDivider = "ASCII section-divider comment \u2014 structural noise";

// Replaces only the first "{}". A pattern without one comes back unchanged, which is why kStep and
// kDivider are used directly.
std::string fill(std::string_view pattern, std::string_view phrase) {
  std::string out(pattern);
  size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, phrase);
  return out;
}

struct TellCase {
  std::string comment;
  // An empty message means the comment must give no finding at all.
  std::string message;  // empty: no finding
  // Deferral findings are Errors. Every other category stays at this default.
  Severity severity = Severity::Warning;
};

void expect_tells(const std::vector<TellCase>& cases, const Config& config = Config{}) {
  for (const TellCase& c : cases) {
    // The comment trails "x = 1  ", which is 7 bytes, so its range starts at offset 7.
    std::string source = "x = 1  " + c.comment + "\n";
    auto found = lint(source, "TWK004", config);
    if (c.message.empty()) {
      // gtest evaluates the streamed message only when the expectation fails, so front() is
      // reached only when found is non-empty.
      EXPECT_TRUE(found.empty()) << c.comment << " gave " << found.front().message;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.comment;
    const Diagnostic& d = found.front();
    EXPECT_EQ(d.code, "TWK004");
    EXPECT_EQ(d.message, c.message) << c.comment;
    EXPECT_EQ(d.severity, c.severity) << c.comment;
    EXPECT_EQ(d.range, (TextRange{7, static_cast<uint32_t>(7 + c.comment.size())}));
    // TWK004 only reports. It offers no fix.
    EXPECT_FALSE(d.fix.has_value());
  }
}

// Phrases match on word boundaries, as "for nowhere" and "surreal-worldly" show. Ticketed notes
// and directives are exempt, and deferral is reported as an Error.
TEST(CommentTells, Deferral) {
  expect_tells({
      {"# this should work for now", fill(kDeferral, "for now"), Severity::Error},
      {"# placeholder for now", fill(kDeferral, "for now"), Severity::Error},
      {"# For now, skip", fill(kDeferral, "for now"), Severity::Error},
      {"# works for now.", fill(kDeferral, "for now"), Severity::Error},
      {"# search for nowhere", ""},
      {"# In production, this would call the API", fill(kDeferral, "in production, this would"),
       Severity::Error},
      {"# real-world data", fill(kDeferral, "real-world"), Severity::Error},
      {"# surreal-worldly", ""},
      {"# TODO: not implemented yet", fill(kDeferral, "not implemented yet"), Severity::Error},
      {"# a simplified version of the merge", fill(kDeferral, "simplified version"),
       Severity::Error},
      {"# wait for now_ready", ""},  // the underscore joins words
      {"# TODO(ABC-1): for now", ""},
      {"# TODO: for now, see #12", ""},  // a ticketed note, by number
      {"# TODO: for now, see the tracker", fill(kDeferral, "for now"), Severity::Error},
      {"# pragma: for now", ""},
  });
}

// Hedging is a Warning. "ai thinks" and "improbably" show that a phrase must stand as whole words.
TEST(CommentTells, Hedging) {
  expect_tells({
      {"# hopefully fast", fill(kHedging, "hopefully")},
      {"# I think this is right", fill(kHedging, "i think")},
      {"# ai thinks so", ""},
      {"# Replace this with your key", fill(kHedging, "replace this with your")},
      {"# probably", fill(kHedging, "probably")},
      {"# improbably", ""},
      {"# for simplicity, use a list", fill(kHedging, "for simplicity")},
  });
}

// A configured phrase is matched regardless of case but reported as written, so "tbd." reports
// "TBD". The empty entry matches nothing. "probably not" reports the built-in "probably", which is
// checked first.
TEST(CommentTells, ConfiguredPhrasesComeAfterTheBuiltInOnes) {
  Config config;
  config.comments.extra = {"", "TBD", "probably not"};
  expect_tells(
      {
          {"# values TBD", fill(kHedging, "TBD")},
          {"# values tbd.", fill(kHedging, "TBD")},
          {"# TBDX", ""},
          {"# probably not", fill(kHedging, "probably")},
          {"# nothing to see", ""},
      },
      config);
}

// Only step, phase or part fire, followed by a number, a number word or a colon. A plural, a later
// word between them, or a preceding word does not fire.
TEST(CommentTells, StepNarration) {
  expect_tells({
      {"# Step 1: parse the input", kStep},
      {"# Phase 2", kStep},
      {"# part 3:", kStep},
      {"# step: load", kStep},
      {"# step one: load", kStep},
      {"## STEP 4 - save", kStep},
      {"# Steps are cached", ""},
      {"# steps to reproduce", ""},
      {"# partial results", ""},
      {"# step by step", ""},
      {"# step", ""},
      {"# step through the list 1", ""},  // the number stands too far away
      {"# see step 1", ""},
  });
}

// Only punctuation may remain after the hashes, with spaces allowed. Three characters are too few
// while "----" is enough, and any word cancels the finding.
TEST(CommentTells, Dividers) {
  expect_tells({
      {"# ======", kDivider},
      {"# -- -- --", kDivider},
      {"#----", kDivider},
      {"# =-*~ _+#", kDivider},
      {"# ===", ""},
      {"# === Setup ===", ""},
      {"######", ""},  // nothing left after the hashes
      {"#", ""},
  });
}

// The phrase must open the body and matches as a prefix, so "this classification" reports "this
// class". The report is lowercased and followed by an ellipsis.
TEST(CommentTells, Narrator) {
  expect_tells({
      {"# This function returns the total", fill(kNarrator, "this function")},
      {"# this classification is lossy", fill(kNarrator, "this class")},
      {"# We are going to sort", fill(kNarrator, "we are going to")},
      {"# Returns the total of this function", ""},
  });
}

TEST(CommentTells, LicenseTextAndOrderOfChecks) {
  expect_tells({
      {"# SPDX-License-Identifier: MIT", ""},
      {"# Copyright 2024 ACME, for now", ""},
      {"# compute f(c) for now", ""},
      {"# Licensed under the Apache License", ""},
      // Deferral before hedging before step narration before dividers before narrator.
      {"# this function should work for now", fill(kDeferral, "for now"), Severity::Error},
      {"# step 1: hopefully", fill(kHedging, "hopefully")},
      {"# This function: step 1", fill(kNarrator, "this function")},
      // Within the phrases the list order wins, wherever each stands in the comment.
      {"# hopefully this works for now", fill(kDeferral, "for now"), Severity::Error},
      {"# in real code, a placeholder implementation",
       fill(kDeferral, "placeholder implementation"), Severity::Error},
      {"# In The Real World, I think", fill(kDeferral, "in the real world"), Severity::Error},
  });
}

TEST(CommentTells, OneFindingPerCommentAndOnlyComments) {
  // The string literal holds "# for now" but is not a comment. The trailing comment holds both
  // step narration and a deferral phrase and gets one finding, the deferral.
  std::string source =
      "s = '# for now'  # step 1: for now\n"
      "# ======\n"
      "def f():\n"
      "    # This method hopefully works\n"
      "    pass\n";
  auto found = lint(source, "TWK004");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].message, fill(kDeferral, "for now"));
  // "s = '# for now'  " is 17 bytes and "# step 1: for now" is 17 more, hence {17, 34}.
  EXPECT_EQ(found[0].range, (TextRange{17, 34}));
  EXPECT_EQ(found[1].message, kDivider);
  EXPECT_EQ(found[2].message, fill(kHedging, "hopefully"));
}

}  // namespace
}  // namespace tw
