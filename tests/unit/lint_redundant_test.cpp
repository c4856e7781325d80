// Content words and the rules built on them (redundant comments and docstrings), and the
// ASCII-only rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "diagnostics/position.hpp"
#include "lint/engine.hpp"
#include "lint/registry.hpp"
#include "lint/words.hpp"
#include "lint_rule_runner.hpp"
#include "python/python.hpp"

namespace tw {
namespace {

// ---------------------------------------------------------------------------------------------
// content_words

// The words of content_words, ASCII-lowercased (they are views of the text as written).
std::vector<std::string> lowered_words(std::string_view text, size_t limit = kMaxContentWords) {
  std::vector<std::string> words;
  // Named: a range-for over the view of a temporary would outlive the words.
  const ContentWords found = content_words(text, limit);
  for (std::string_view word : found.view()) {
    words.push_back(to_lower_ascii(word));
  }
  return words;
}

std::vector<std::string> sorted_words(std::string_view text) {
  std::vector<std::string> words = lowered_words(text);
  std::ranges::sort(words);
  return words;
}

TEST(ContentWords, SplitsLowercasesAndDropsShortPiecesAndStopWords) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"compute_total", {"compute", "total"}},
      {"total = compute_total()", {"compute", "total"}},  // a set: no duplicates
      {"\"\"\"Return the sum of a and b.\"\"\"", {"return", "sum"}},
      {"Total TOTAL totals", {"total", "totals"}},  // no stemming
      {"x y z 1 2", {}},                            // pieces under 2 bytes
      {"The AND Of Is It WHEN", {}},                // stop words compare lowercased
      {"see RFC 7231", {"7231", "rfc", "see"}},
      {"v2 3x", {"3x", "v2"}},
      {"caf\u00e9 na\u00efve", {"caf\u00e9", "na\u00efve"}},  // non-ASCII letters join words
      {"\u00c9T\u00c9 \u00e9t\u00e9", {"\u00c9t\u00c9", "\u00e9t\u00e9"}},  // only ASCII is lowered
      {"\u00e9", {"\u00e9"}},                                 // one character, but 2 bytes: kept
      {"price\u20acunit", {"price", "unit"}},                 // a currency sign separates
      {"\u0663\u0664 \u2167x", {"\u0663\u0664", "\u2167x"}},  // Nd and Nl digits are numeric
      {"a\u00a0b\u2014cd", {"cd"}},                           // NBSP and em dash separate
      {"bad\xff\xfe_bytes", {"bad", "bytes"}},                // invalid UTF-8 separates
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(sorted_words(c.text), c.words) << c.text;
}

TEST(ContentWords, FirstOccurrenceOrderAndEarlyStopPastTheLimit) {
  EXPECT_EQ(lowered_words("beta alpha beta gamma"),
            (std::vector<std::string>{"beta", "alpha", "gamma"}));
  // Each word is its first occurrence as written.
  EXPECT_EQ(content_words("Beta alpha BETA").words[0], "Beta");
  // Past the limit collection stops with one word more than the limit.
  EXPECT_EQ(lowered_words("one two three four five", 2),
            (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(content_words("one two one two", 2).size, 2u);
  std::string many;
  for (int i = 0; i < 40; ++i) {
    many += 'w';
    many += std::to_string(i);
    many += ' ';
  }
  EXPECT_EQ(content_words(many).size, kMaxContentWords + 1);
}

TEST(WordOverlap, CountsWordsPresentAmongTheCodesPieces) {
  std::vector<std::string_view> words = {"compute", "Total", "rfc"};
  WordOverlap overlap(words);
  overlap.scan("x = COMPUTE_subtotal(totals)");  // case ignored; whole pieces only
  EXPECT_EQ(overlap.found(), 1u);
  EXPECT_FALSE(overlap.at_least_half());
  overlap.scan("return total");  // several texts add up
  EXPECT_EQ(overlap.found(), 2u);
  EXPECT_TRUE(overlap.at_least_half());

  std::vector<std::string_view> two = {"alpha", "beta"};
  WordOverlap half(two);
  half.scan("alphabeta beta");
  EXPECT_EQ(half.found(), 1u);
  EXPECT_TRUE(half.at_least_half());  // exactly 0.5 fires
}

// ---------------------------------------------------------------------------------------------
// Running the rules over parsed snippets

// "{line}:{column}-{line}:{column}" for each finding of `code` on `source`; the message is
// checked on the way.
std::vector<std::string> run(std::string_view code, std::string_view message,
                             std::string_view source) {
  std::vector<std::string> found;
  for (const Diagnostic& d : testing::run_rule(code, source)) {
    EXPECT_EQ(d.message, message);
    LineCol from = line_col(source, d.range.start);
    LineCol to = line_col(source, d.range.end);
    found.push_back(std::to_string(from.line) + ":" + std::to_string(from.column) + "-" +
                    std::to_string(to.line) + ":" + std::to_string(to.column));
  }
  return found;
}

TEST(RedundantRules, RegisteredUnderTheirCatalogueNames) {
  Registry registry = Registry::shipped();
  for (std::string_view code : {"TWK001", "TWK002", "TWK050"}) {
    const RegistryEntry* entry = registry.find(code);
    ASSERT_TRUE(entry && entry->make) << code;
    auto rule = entry->make();
    EXPECT_EQ(rule->code(), code);
    EXPECT_EQ(rule->name(), entry->name);
  }
}

struct Case {
  std::string source;
  std::vector<std::string> found;
};

// ---------------------------------------------------------------------------------------------
// TWK001 RedundantComment

constexpr std::string_view kComment = "comment restates the code (redundant 'what' comment)";

TEST(RedundantComment, OwnLineCommentsAgainstTheNextNonBlankLine) {
  Case cases[] = {
      {"# compute total\ntotal = compute_total()\n", {"1:1-1:16"}},
      {"# see RFC 7231\nparse(header)\n", {}},
      // 7 content words: over the limit of 6, whatever the overlap.
      {"# retry because the upstream API drops the first request\nretry(fetch)\n", {}},
      {"# retry fetch upstream api drops request\nretry(fetch, upstream, api, drops)\n",
       {"1:1-1:41"}},
      // Blank and white-space-only lines are skipped, CR LF included.
      {"# load config\r\n\r\n   \t\r\nconfig = load()\r\n", {"1:1-1:14"}},
      {"# load config\rconfig = load()\r", {"1:1-1:14"}},  // lone carriage returns end lines
      // Only the first line of code counts.
      {"# load config\nx = 1\nconfig = load()\n", {}},
      // Half the words is enough; less is not.
      {"# open the file handle\nhandle = open(path)\n", {"1:1-1:23"}},
      {"# open the file handle quickly now\nhandle = open(path)\n", {}},
      // The last line of the file, with or without a terminator: no code to compare with.
      {"x = 1\n# compute total\n", {}},
      {"x = 1\n# compute total", {}},
      {"x = 1\n# compute total\n\n  \n", {}},
      // No content words at all (stop words, single letters, dividers).
      {"# is it the x\nis_it_the_x = 1\n", {}},
      {"# ------\nx = 1\n", {}},
      {"#\nx = 1\n", {}},
      // Indented, inside a function.
      {"def f():\n    # return total\n    return total\n", {"2:5-2:19"}},
      // A byte-order mark before a first-line comment belongs to no code.
      {"\xEF\xBB\xBF# load config\nconfig = load()\n", {"1:2-1:15"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run("TWK001", kComment, c.source), c.found) << c.source;
}

TEST(RedundantComment, ConsecutiveOwnLineCommentsAreOneBlock) {
  Case cases[] = {
      // Judged as one text, reported once over the whole block.
      {"# compute\n# total\ntotal = compute_total()\n", {"1:1-2:8"}},
      {"def f():\n    # compute\n    # total\n    return compute_total()\n", {"2:5-3:12"}},
      {"# compute\r\n# total\r\ntotal = compute_total()\r\n", {"1:1-2:8"}},
      // One line of a longer comment is not judged alone: neither the first against what
      // follows, nor the last against the code below it.
      {"# compute total\n# with the slow path because the cache is cold\n"
       "total = compute_total()\n",
       {}},
      {"# Retries are costly and the server slow,\n# so compute total\n"
       "total = compute_total()\n",
       {}},
      // Against the code after the block: a repeated line is no code, and a block above
      // another comment annotates no code.
      {"# load config\n# load config\nx = 1\n", {}},
      {"# compute total\n#\n# compute total\ntotal = compute_total()\n", {"1:1-3:16"}},
      {"# compute total\n\n# see RFC 7231\ntotal = compute_total()\n", {}},
      {"#class Total\n\n\n# Totals\nclass Total:\n    pass\n", {}},
      // A blank line or another column ends a block.
      {"# compute total\n\n# compute total\ntotal = compute_total()\n", {"3:1-3:16"}},
      {"if x:\n    pass\n    # compute total\n# compute total\ntotal = compute_total()\n",
       {"4:1-4:16"}},
      // A trailing comment starts no block.
      {"x = 1  # why\n# compute total\ntotal = compute_total()\n", {"2:1-2:16"}},
      // A directive or an attribute doc stands for itself and parts blocks.
      {"# pylint: disable=x\n# compute total\ntotal = compute_total()\n", {"2:1-2:16"}},
      {"# compute total\n# type: ignore\ntotal = compute_total()\n", {"1:1-1:16"}},
      {"# compute total\n\n# fmt: off\n\ntotal = compute_total()\n", {"1:1-1:16"}},
      {"#: the total\n# compute total\ntotal = compute_total()\n", {"2:1-2:16"}},
      // The lines that go on with a ticketed note share its exemption.
      {"# TODO(ABC-1): speed up\n# compute total\ntotal = compute_total()\n", {}},
      {"# TODO: speed up, see #12\n# compute\n# total\ntotal = compute_total()\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(run("TWK001", kComment, c.source), c.found) << c.source;
}

TEST(RedundantComment, ReasonsConditionsAndResultsAreNotRestatements) {
  Case cases[] = {
      {"return Float(str(rv))  # use str or else it won't be a float\n", {}},
      {"# Guard 'default_handler' in case it is\n# overloaded.\nlog('in default handler')\n",
       {}},
      {"# add node, but not connected\nadd_node(node)\n", {}},
      {"# dedent() should not mangle tabs\nassert dedent(tabs) == tabs\n", {}},
      {"# can't use the key with a mapping\nkey = mapping.key\n", {}},
      {"# interleave(x) -> x_0, e, x_1\nreturn interleave(x)\n", {}},
      {"# BNF: decl_list : decl+\ndef parse_decl_list(): pass\n", {}},
      {"# decl_list ::= decl+\ndef parse_decl_list(): pass\n", {}},
      // The words alone: `butter` holds no `but`, `sinceptor` no `since`.
      {"# butter sinceptor\nbutter = sinceptor\n", {"1:1-1:19"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run("TWK001", kComment, c.source), c.found) << c.source;
}

TEST(RedundantComment, HeadingsNameTheirSectionNotTheNextLine) {
  Case cases[] = {
      {"#####\n# Type checks\n#####\ndef check_type(value): pass\n", {}},
      {"#\n# Bounded semaphore\n#\n\nclass BoundedSemaphore: pass\n", {}},
      {"# ---- Type checks ----\ndef check_type(value): pass\n", {}},
      {"# Type checks\n# ===\ndef check_type(value): pass\n", {}},
      {"#--! DEBUG\ndebug.debug(state)\n#--! DEBUG\n", {}},
      {"# --\n# Function keys\nkeys = function_keys()\n", {}},
      {"# == mysuper(F)\nassert mysuper(F) == f\n", {}},
      {"# --verbose flag\nparser.add('--verbose', flag)\n", {"1:1-1:17"}},
      // An empty line above the text parts nothing from the code.
      {"#\n# compose the builtins set\nbuiltins_set = compose()\n", {"1:1-2:27"}},
      // Short rules are punctuation.
      {"# type ~~ checks\ndef check_type(value): pass\n", {"1:1-1:17"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run("TWK001", kComment, c.source), c.found) << c.source;
}

TEST(RedundantComment, CommentedOutCodeIsNotAComment) {
  Case cases[] = {
      {"# total = compute_total()\ntotal = compute_total()\n", {}},
      {"x = compute(a)  # compute(b)\n", {}},
      {"x = compute()  # x.compute\n", {}},
      {"#if total:\n#    compute(total)\nif total:\n    compute(total)\n", {}},
      // Prose that introduces the code it shows.
      {"# Same as:\n#   compute(total)\ncompute(total)\n", {}},
      // Words that happen to parse are still prose.
      {"# total\ntotal = 1\n", {"1:1-1:8"}},
      {"def f():\n    # return total\n    return total\n", {"2:5-2:19"}},
      {"# not done\ndone = False\n", {"1:1-1:11"}},
      {"# Note: total\ntotal = 1\n", {"1:1-1:14"}},
      {"# read-only, thread-safe\nread_only = thread_safe = True\n", {"1:1-1:25"}},
      {"# input/output\ninput_output = 1\n", {"1:1-1:15"}},
      {"# read - only\nread_only = 1\n", {}},  // a subtraction
      // An alternative or an example after a lead-in word.
      {"r = -q/2 + root  # or -q/2 - root\n", {}},
      {"# e.g. parse(header)\nparse(header)\n", {}},
      {"r = root  # or root\n", {"1:11-1:20"}},  // words again
  };
  for (const Case& c : cases) EXPECT_EQ(run("TWK001", kComment, c.source), c.found) << c.source;
}

TEST(RedundantComment, TrailingCommentsAgainstTheCodeToTheirLeft) {
  Case cases[] = {
      {"x = compute()  # compute x\n", {"1:16-1:27"}},
      {"x = compute()  # compute y first\n", {"1:16-1:33"}},  // 1 of {compute, first}: 0.5
      {"x = compute()  # compute later and store\n", {}},
      // Only the code on the comment's own line counts, not the next one.
      {"x = 1  # compute total\ntotal = compute_total()\n", {}},
      {"items = [\n    total,  # total\n]\n", {"2:13-2:20"}},
      {"s = 'a # compute'  # compute s\n", {"1:20-1:31"}},  // the string is code text too
  };
  for (const Case& c : cases) EXPECT_EQ(run("TWK001", kComment, c.source), c.found) << c.source;
}

TEST(RedundantComment, DirectivesAttributeDocsAndTicketedTodosAreNeverJudged) {
  for (std::string source : {
           "# noqa: TWK050\nnoqa = TWK050\n",
           "# TODO(ABC-1): compute total\ntotal = compute_total(todo, abc)\n",
           "x = compute()  # type: compute\n",
           "# pylint: disable=compute\ncompute = disable = pylint = 1\n",
           "# TODO: compute total, see #12\ntotal = compute_total(todo)\n",
           "#: compute total\ntotal = compute_total()\n",
           "total = compute_total()  #: compute total\n",
       }) {
    EXPECT_EQ(run("TWK001", kComment, source), std::vector<std::string>{}) << source;
  }
  // An unticketed to-do note is prose like any other.
  EXPECT_EQ(run("TWK001", kComment, "# TODO compute total\ntotal = compute_total()\n"),
            std::vector<std::string>{"1:1-1:21"});
}

// ---------------------------------------------------------------------------------------------
// TWK002 RedundantDocstring

constexpr std::string_view kDocstring = "docstring restates the signature (redundant docstring)";

TEST(RedundantDocstring, FunctionDocstringsAgainstTheirOwnFunction) {
  Case cases[] = {
      {"def add(a, b):\n    \"\"\"Return the sum of a and b.\"\"\"\n    return a + b\n",
       {"2:5-2:37"}},
      // Methods, async and nested functions, decorated definitions.
      {"class C:\n    def get_name(self):\n        'Get name.'\n        return self.name\n",
       {"3:9-3:20"}},
      {"async def fetch_page(url):\n    r'''Fetch the page at url.'''\n    return url\n",
       {"2:5-2:34"}},
      {"def outer():\n    def load_rows(path):\n        \"Load rows.\"\n        return path\n"
       "    return load_rows\n",
       {"3:9-3:21"}},
      {"@cache\ndef cached_value():\n    'Cache the value.'\n    return 1\n", {"3:5-3:23"}},
      // The docstring's own words never count: it is replaced by a space.
      {"def f():\n    'Compute checksum twice.'\n", {}},
      // Words the function does not say.
      {"def add(a, b):\n    \"\"\"Saturating addition in two's complement.\"\"\"\n"
       "    return a + b\n",
       {}},
      // Implicit concatenation is one literal; its range is the whole docstring.
      {"def load_rows(path):\n    'Load' ' rows'\n    return path\n", {"2:5-2:19"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run("TWK002", kDocstring, c.source), c.found) << c.source;
  }
}

TEST(RedundantDocstring, WordCountWindowAndOutOfScopeDocstrings) {
  Case cases[] = {
      {"def helper():\n    \"\"\"Helper.\"\"\"\n", {}},  // one content word
      // Twelve words, all in the code, fire; thirteen never do.
      {"def f(a1, a2, a3, a4, a5, a6, a7, a8, a9, b1, b2, b3, b4):\n"
       "    'a1 a2 a3 a4 a5 a6 a7 a8 a9 b1 b2 b3'\n",
       {"2:5-2:42"}},
      {"def f(a1, a2, a3, a4, a5, a6, a7, a8, a9, b1, b2, b3, b4):\n"
       "    'a1 a2 a3 a4 a5 a6 a7 a8 a9 b1 b2 b3 b4'\n",
       {}},
      // Module and class docstrings are out of scope.
      {"'''Load rows.'''\ndef load_rows(): pass\n", {}},
      {"class LoadRows:\n    'Load rows.'\n    def load_rows(self): pass\n", {}},
      // Not the first statement, not a plain string literal.
      {"def load_rows():\n    x = 1\n    'Load rows.'\n", {}},
      {"def load_rows():\n    f'Load rows {x}.'\n", {}},
      {"def load_rows():\n    b'Load rows.'\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run("TWK002", kDocstring, c.source), c.found) << c.source;
  }
}

// ---------------------------------------------------------------------------------------------
// TWK050 AsciiOnly

constexpr std::string_view kAscii = "non-ASCII character; tarnwick enforces ASCII-only source";

TEST(AsciiOnly, OneFindingPerRunOfNonAsciiCharacters) {
  Case cases[] = {
      {"status = \"done \u2705\"  # \u2705 done\n", {"1:16-1:17", "1:22-1:23"}},
      {"# caf\u00e9\n", {"1:6-1:7"}},
      {"x = 1\n", {}},
      {"", {}},
      {"# only a comment \u00e9\u00e8\u00ea", {"1:18-1:21"}},  // a run at the very end
      {"s = '\u00e9\u2014\U0001F600'\n", {"1:6-1:9"}},         // mixed widths: one run
      {"s = '\u00e9 \u00e9'\nt = '''\u00e9\n\u00e9'''\n",      // any ASCII character ends a run
       {"1:6-1:7", "1:8-1:9", "2:8-2:9", "3:1-3:2"}},
      {"\xEF\xBB\xBFx = 1\n", {"1:1-1:2"}},  // a byte-order mark is a character of the text
      // Runs that straddle and fill the eight-byte blocks of the fast scan.
      {"x = '0123456\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9z'\n", {"1:13-1:21"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run("TWK050", kAscii, c.source), c.found) << c.source;
}

TEST(AsciiOnly, RangesAreExactBytes) {
  std::vector<Diagnostic> found = testing::run_rule("TWK050", "a = '\u00e9\U0001F600'  # \u00e9");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].range, (TextRange{5, 11}));
  EXPECT_EQ(found[1].range, (TextRange{16, 18}));
}

}  // namespace
}  // namespace tw
