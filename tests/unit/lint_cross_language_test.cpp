// TWK250: method, free-function and attribute idioms of other languages, and the prefilter
// its lookups (and TWK210's) go through.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <string>
#include <vector>

#include "lint/name_prefilter.hpp"
#include "lint/rules/cross_language.hpp"
#include "lint_rule_runner.hpp"

namespace tw {
namespace {

using testing::finding_texts;
using testing::findings_of;
using testing::RuleRun;

constexpr std::string_view kCode = "TWK250";

struct Case {
  const char* source;
  std::vector<std::string> texts;  // the source text of each finding's range, in order
};

void expect_texts(const std::vector<Case>& cases, const RuleRun& run = {}) {
  for (const Case& c : cases) {
    EXPECT_EQ(finding_texts(kCode, c.source, run), c.texts) << "source:\n" << c.source;
  }
}

TEST(CrossLanguage, MessagesNameTheLanguageAndTheReplacement) {
  EXPECT_EQ(findings_of(kCode, "label = value.toString()\n"),
            std::vector<std::string>{"1:9 cross-language idiom `toString` (JavaScript/Java) \u2014 "
                                     "use `str(x)` in Python"});
  EXPECT_EQ(findings_of(kCode, "n = x.toFixed(2)\narray_merge(a, b)\nT.prototype\n"),
            (std::vector<std::string>{
                "1:5 cross-language idiom `toFixed` (JavaScript) \u2014 use `f\"{x:.2f}\"` in Python",
                "2:1 cross-language idiom `array_merge` (PHP) \u2014 use `list +` / `dict |` in "
                "Python",
                "3:1 cross-language idiom `prototype` (JavaScript) \u2014 use a class in Python"}));
}

TEST(CrossLanguage, EachTableMatchesOnlyItsOwnShape) {
  expect_texts({
      // Methods: the callee's attribute, ranged from the receiver to the name.
      {"label = value.toString()\n", {"value.toString"}},
      {"c = text.strip().charAt(0)\n", {"text.strip().charAt"}},
      {"value.toString\n", {}},  // not called
      {"toString(value)\n", {}},  // a method name called bare
      {"s.ToString()\n", {}},     // case-sensitive
      // Free functions: bare-name calls only.
      {"array_push(items, x)\n", {"array_push"}},
      {"php.array_push(items, x)\n", {}},
      {"obj.println(x)\n", {}},
      {"printf\n", {}},  // named, not called
      // Attributes: read, called or not.
      {"size = buffer.length\n", {"buffer.length"}},
      {"n = s.length()\n", {"s.length"}},
      {"proto = obj.__proto__\n", {"obj.__proto__"}},
      {"Foo.prototype.bar = 1\n", {"Foo.prototype"}},  // the inner read, not the outer store
      {"buffer.length = 3\n", {}},
      {"buffer.length += 3\n", {}},
      {"del buffer.length\n", {}},
      {"a, buffer.length = 1, 2\n", {}},
      {"def f(length): return length\n", {}},
      // Names that are idiomatic enough elsewhere are not listed.
      {"console.log('x')\nitems.push(x)\ns.find('a')\nlog(x)\n", {}},
      // Nested expressions are reached: arguments, f-string fields, lambdas, decorators.
      {"f(g(x.toUpperCase()))\n", {"x.toUpperCase"}},
      {"t = f'{s.length} {strlen(s)}'\n", {"s.length", "strlen"}},
      {"k = lambda v: v.hashCode()\n", {"v.hashCode"}},
      {"@app.addEventListener('x')\ndef h(): pass\n", {"app.addEventListener"}},
  });
}

TEST(CrossLanguage, OuterIdiomWinsAtAShareStartAndFindingsComeInOffsetOrder) {
  expect_texts({
      {"a.substr(1).toString()\n", {"a.substr(1).toString"}},
      {"x = a.length\ny = puts(b.valueOf())\n", {"a.length", "puts", "b.valueOf"}},
      // Two idioms at one start: the call's method is examined before its callee is read.
      {"q.length.toString()\n", {"q.length.toString"}},
  });
}

TEST(CrossLanguage, AllowListExemptsExactNamesOnly) {
  RuleRun run;
  run.config.crosslang.allow = {"toString", "Length"};
  expect_texts(
      {
          {"value.toString()\n", {}},
          {"s.charAt(0)\n", {"s.charAt"}},
          {"n = s.length\n", {"s.length"}},  // "Length" differs in case
          // The allowed outer idiom records nothing, so the inner one at the same start shows.
          {"a.substr(1).toString()\n", {"a.substr"}},
      },
      run);
}

// Following the advice would break these: the names are the program's own Python API.
TEST(CrossLanguage, NamesTheModuleGivesMeaningToAreNotForeign) {
  expect_texts({
      // Attributes the module assigns, deletes or defines in a class body.
      {"class R:\n    def __init__(self):\n        self.length = None\n"
       "    def left(self):\n        return self.length\n",
       {}},
      {"def trim(r):\n    del r.length\nn = r.length\n", {}},
      {"class Segment:\n    length: float = 0.0\nn = seg.length\n", {}},
      {"class Segment:\n    prototype = None\np = s.prototype\n", {}},
      // Methods the module defines, at any depth.
      {"class DFA:\n    def toString(self, names):\n        return ''\nprint(dfa.toString(n))\n", {}},
      {"@property\ndef length(self): return 3\nn = self.length\n", {}},
      // Functions of an imported module.
      {"import os\nos.splice(0, 1, 2)\n", {}},
      {"import operator as op\nop.indexOf(xs, 3)\n", {}},
      {"def f():\n    import operator\n    return operator.indexOf(xs, 3)\n", {}},
      {"from pkg import jsutil\njsutil.length\n", {}},
      // Free functions the module binds.
      {"def printf(fmt, *args):\n    print(fmt % args)\nprintf('%d', 1)\n", {}},
      {"from libc import strlen\nn = strlen(s)\n", {}},
      {"def run(println):\n    println('x')\n", {}},
      // Still foreign: a local variable of the name, a receiver that is no import, an attribute
      // only read, a function name bound only as an attribute.
      {"length = 3\nn = s.length\n", {"s.length"}},
      {"os = get()\nos.splice(1)\n", {"os.splice"}},
      {"import os\nos.path.splice(1)\n", {"os.path.splice"}},
      {"n = a.length + b.length\n", {"a.length", "b.length"}},
      {"self.printf = log\nprintf('x')\n", {"printf"}},
  });
}

// What a module gives meaning to counts across the run: the project pass takes back the
// findings about those names in every other file.
TEST(CrossLanguage, NamesGivenMeaningAreTheModulesAttributeNames) {
  auto given = [](std::string_view source) {
    auto module = py::parse_module(source);
    EXPECT_TRUE(module.ok()) << source;
    return module ? idioms_given_meaning(*module) : IdiomSet{0};
  };
  auto bit_of = [](std::string_view snippet) {
    std::vector<Diagnostic> found = testing::run_rule(kCode, snippet);
    EXPECT_EQ(found.size(), 1u) << snippet;
    return found.empty() ? IdiomSet{0} : idiom_of_finding(found.front());
  };
  const IdiomSet length = bit_of("n = s.length\n");
  const IdiomSet to_string = bit_of("s.toString()\n");
  const IdiomSet printf = bit_of("printf('x')\n");
  const IdiomSet prototype = bit_of("p = F.prototype\n");
  EXPECT_NE(length, 0u);
  EXPECT_EQ(std::popcount(length | to_string | printf | prototype), 4);
  EXPECT_EQ(given("class Poly:\n    def length(self): return 3\n"), length);
  EXPECT_EQ(given("def toString(x): pass\nself.length = 2\n"), to_string | length);
  EXPECT_EQ(given("class F:\n    prototype = None\ndef printf(): pass\n"), prototype | printf);
  // Reads, local variables, parameters and imports give no meaning to the run.
  EXPECT_EQ(given("n = s.length\nlength = 3\ndef f(toString): pass\nfrom c import printf\n"),
            0u);
  Diagnostic other{
      .code = "TWK240", .message = "cross-language idiom `length`", .fix = {}, .range = {}};
  EXPECT_EQ(idiom_of_finding(other), 0u);
}

TEST(CrossLanguage, TheStandardLibrarysDomIsCamelCaseByDesign) {
  expect_texts({
      {"import xml.dom.minidom\nn = doc.childNodes.length\n", {}},
      {"from xml.dom import minidom\ne = doc.getElementById('w')\n", {}},
      {"from xml import dom\ne = doc.getElementById('w')\n", {}},
      {"from xml.dom.minidom import parseString\nn = d.length\n", {}},
      {"import xml.etree.ElementTree as ET\nn = d.length\n", {"d.length"}},
      {"from xml import etree\nn = d.length\n", {"d.length"}},
      {"import xml.domain\nn = d.length\n", {"d.length"}},
  });
}

TEST(CrossLanguage, QtBindingsImportedAtTopLevelSkipTheFile) {
  expect_texts({
      {"from PySide6.QtCore import QObject\nobj.toString()\n", {}},
      {"import PyQt5.QtWidgets as w\nobj.toString()\n", {}},
      {"import os, qtpy\nobj.toString()\n", {}},
      {"from .PySide2 import QtCore\nobj.toString()\n", {}},
      {"from PyQt4 import QtGui\nobj.toString()\n", {}},
      // Inside a function or a block the import does not count.
      {"def f():\n    from PySide6.QtCore import QObject\nobj.toString()\n", {"obj.toString"}},
      {"try:\n    import PyQt6\nexcept ImportError:\n    pass\nobj.toString()\n",
       {"obj.toString"}},
      // Only the first dotted component names the binding.
      {"import qtpyx\nobj.toString()\n", {"obj.toString"}},
      {"import mylib.PySide6\nobj.toString()\n", {"obj.toString"}},
      {"from . import PySide6\nobj.toString()\n", {"obj.toString"}},
  });
}

// The prefilter may let an unlisted name through, but must never turn a listed one away.
TEST(NamePrefilter, NeverTurnsAwayAListedName) {
  constexpr std::array<std::string_view, 4> kListed = {
      "toString", "printf", "x", "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0"};
  constexpr NamePrefilter filter(kListed, [](std::string_view name) { return name; });
  for (std::string_view name : kListed) EXPECT_TRUE(filter.may_hold(name)) << name;
  for (std::string_view name :
       {"", "append", "ToString", "printf_", "y", "\u00e9t\u00e9", "toStrin",
        "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz01"}) {
    EXPECT_FALSE(filter.may_hold(name)) << name;
  }
}

}  // namespace
}  // namespace tw
