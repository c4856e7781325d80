// Class metrics: LCOM4 and the receiver accesses it rests on, attributes, WMC, abstractness,
// coupled names, and inheritance resolved across classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metrics/file.hpp"
#include "metrics/inheritance.hpp"
#include "python/python.hpp"

namespace tw::metrics {
namespace {

// Parses `source` and returns the metrics of its classes, in pre-order as EveryClassInPreOrder
// checks. A parse failure is recorded with the source and yields an empty vector, so callers see
// no classes.
std::vector<ClassMetrics> classes_of(const std::string& source) {
  auto module = py::parse_module(std::string_view(source));
  EXPECT_TRUE(module.ok()) << source;
  // The early return keeps a failed parse from being dereferenced; the EXPECT above has already
  // recorded the failure.
  if (!module) return {};
  return file_metrics(source, *module).classes;
}

// Returns the first class of `source`. With none, it records a failure and returns a default
// ClassMetrics, so the checks that follow compare against zero values instead of reading past an
// empty vector.
ClassMetrics only_class(const std::string& source) {
  std::vector<ClassMetrics> classes = classes_of(source);
  EXPECT_FALSE(classes.empty()) << source;
  return classes.empty() ? ClassMetrics{} : classes.front();
}

// Each case pairs a snippet with the number of connected groups its methods form. Methods join
// when they touch the same receiver attribute or one calls another through the receiver.
TEST(ClassCohesion, Lcom4) {
  struct Case {
    const char* source;
    uint64_t lcom4;
    const char* why;
  };
  // A method that reaches no receiver state and that no method reaches through the receiver
  // is left out of the graph: a stateless helper, a stub or a hook is no group of its own. The
  // cases about what the walk sees give `b` state of its own (`self.y`), so that an access
  // the walk must skip would join it to `a`.
  const Case cases[] = {
      {"class C:\n    def __init__(self): self.x = 1\n", 0, "constructor only"},
      {"class C:\n    def __init__(self): self.x = 1\n    def a(self): self.x\n", 1,
       "one method"},
      {"class C:\n    def __init__(self): self.x = 1\n    def a(self): pass\n", 0,
       "a stateless method is left out"},
      {"class C:\n    def a(self): self.x\n    def b(self): self.x = 2\n    def c(self): self.y\n",
       2, "c alone"},
      {"class C:\n    def a(self): self.x\n    def b(self): self.x\n    def c(self): self.a()\n", 1,
       "a call joins"},
      {"class C:\n    def a(self): self.x\n    def b(self): self.y\n    def c(self): self.__init__()\n",
       2, "constructor names ignored: c reaches nothing"},
      {"class C:\n    def a(self): self.x\n    def b(self): self.y\n"
       "    def c(self): return self\n    def __eq__(self, other): return NotImplemented\n",
       2, "stateless methods and dunders are left out"},
      {"class C:\n    def a(self): self.x\n    def b(self): self.y\n"
       "    @staticmethod\n    def s(): pass\n",
       2, "uncalled static method left out"},
      {"class C:\n    def a(self): self.x; self.s()\n    def b(self): self.y; self.s()\n"
       "    @staticmethod\n    def s(): pass\n",
       1, "static method called through the receiver joins its callers"},
      {"class C:\n    @staticmethod\n    def a(): pass\n    @staticmethod\n    def b(): pass\n",
       0, "static methods only"},
      {"class C:\n    def a(this): this.x\n    def b(this): this.x\n    def c(this): this.y\n",
       2, "any receiver name"},
      {"class C:\n    def a(self): self.x\n    def b(self, other): other.x; self.y\n", 2,
       "only the receiver counts"},
      {"class C:\n    def a(self): self.x\n"
       "    def b(self):\n        self.y\n        def inner(self): self.x\n        return inner\n",
       2, "nested def rebinding self"},
      {"class C:\n    def a(self): self.x\n"
       "    def b(self):\n        self.y\n        def inner(): self.x\n        return inner\n",
       1, "nested def closing over self"},
      {"class C:\n    def a(self): self.x\n"
       "    def b(self):\n        self.y\n        class D:\n            y = self.x\n",
       2, "nested class skipped"},
      {"class C:\n    def a(self): self.x\n    def b(self): return self.y, lambda self: self.x\n",
       2, "lambda rebinding self"},
      {"class C:\n    def a(self): self.x\n    def b(self): return self.y, lambda: self.x\n", 1,
       "lambda closing over self"},
      {"class C:\n    def a(self): self.x\n    def b(self):\n        self.y\n        if 1:\n"
       "            def inner(self): return self.x\n",
       1, "deeper definitions are walked"},
      {"class C:\n    def a(self, /, x): self.x\n    def b(self): self.x\n    def c(self): self.y\n",
       2, "positional-only receiver"},
  };
  // Each case is parsed on its own, and a failure prints the reason and the snippet. For "c
  // alone": a reads `x` and b writes `x`, so they share an attribute and form one group; c reaches
  // only `y` and forms a second, giving 2.
  for (const Case& c : cases) {
    EXPECT_EQ(only_class(c.source).lcom4, c.lcom4) << c.why << "\n" << c.source;
  }
}

// A single class exercises every size figure at once: a dotted and a subscripted base, a two-line
// docstring, a nested function, and a method defined under an `if` in the class body.
TEST(ClassMetrics, SizeWeightAndAttributes) {
  ClassMetrics m = only_class(
      "class C(base.Base, Mixin[int]):\n"
      "    \"\"\"Doc\n    string.\"\"\"\n"
      "    def __init__(self):\n        self.a = 1\n        self.b = 2\n"
      "    def run(self):\n        if self.a and self.b:\n            self.helper()\n"
      "        def inner():\n            if x: pass\n"
      "    def helper(self): return self.c\n"
      "    if DEBUG:\n        def debug(self): pass\n");
  EXPECT_EQ(m.name, "C");
  // The 14 lines run from the `class` header, through the two docstring lines, to `def debug` on
  // the last line.
  EXPECT_EQ(m.loc, 14u);
  // The three methods are __init__, run and helper; `debug` stands under an `if` in the class body
  // and is not counted.
  EXPECT_EQ(m.methods, 3u);
  EXPECT_EQ(m.attributes, 3u);  // a, b, c; `helper` is a method
  // __init__ weighs 1. run weighs 3: 1 for itself plus its `if` and its `and`, since the `if` in
  // `inner` belongs to inner. helper weighs 1.
  EXPECT_EQ(m.wmc, 1u + 3u + 1u);
  // Only each base's last name is kept: the `base.` prefix and the `[int]` subscript are dropped.
  EXPECT_EQ(m.bases, (std::vector<std::string>{"Base", "Mixin"}));
  EXPECT_TRUE(m.has_docstring);
  EXPECT_EQ(m.docstring_lines, 2u);
  EXPECT_FALSE(m.is_abstract);
}

// Marked abstract: a Protocol or ABC base (dotted or subscripted), an ABCMeta metaclass, or an
// abstract decorator directly on a method of the class body. Not marked: another metaclass, a
// plain base, or an abstract method nested under an `if`.
TEST(ClassMetrics, Abstractness) {
  struct Case {
    const char* source;
    bool abstract;
  };
  const Case cases[] = {
      {"class P(Protocol): pass\n", true},
      {"class P(typing.Protocol[T]): pass\n", true},
      {"class A(abc.ABC): pass\n", true},
      {"class M(metaclass=abc.ABCMeta): pass\n", true},
      {"class M(metaclass=Meta): pass\n", false},
      {"class A:\n    @abstractmethod\n    def f(self): pass\n", true},
      {"class A:\n    @abc.abstractproperty\n    def f(self): pass\n", true},
      {"class A:\n    if X:\n        @abstractmethod\n        def f(self): pass\n", false},
      {"class A(Base): pass\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(only_class(c.source).is_abstract, c.abstract) << c.source;
}

// Names come from the base, field and parameter annotations, the return annotation and called
// names. For an attribute call only the last name is taken, so `mod.Bar()` gives Bar and
// `self.save()` gives save.
TEST(ClassMetrics, CoupledNames) {
  ClassMetrics m = only_class(
      "class C(Base):\n"
      "    field: Dict[str, Item]\n"
      "    def f(self, a: A | None, *args: B, **kw: mod.K) -> \"Quoted\":\n"
      "        x = Foo()\n        y = mod.Bar()\n        self.save()\n"
      "        if isinstance(x, (Left, Right)): pass\n"
      "        isinstance(x)\n"
      "        class Inner:\n            z = Hidden()\n"
      "    def g(self) -> list[Out]: pass\n");
  // No `Quoted` (a string), `None` (a literal) or `Hidden` (a nested class).
  EXPECT_EQ(m.coupled_names,
            (std::vector<std::string>{"A", "B", "Bar", "Base", "Dict", "Foo", "Item", "K", "Left",
                                      "Out", "Right", "isinstance", "list", "save", "str"}));
}

// Classes are found at every depth, not only at module level: B inside A, C inside a function
// body, D under an `if`. They come in source order, each outer class before the ones nested in it.
TEST(ClassMetrics, EveryClassInPreOrder) {
  std::vector<ClassMetrics> classes = classes_of(
      "class A:\n    class B: pass\ndef f():\n    class C: pass\nif x:\n    class D: pass\n");
  std::vector<std::string> names;
  for (const ClassMetrics& c : classes) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D"}));
}

// Holds the measured classes of one snippet, so a test can look each class up by name after
// inheritance has been resolved across all of them.
struct Resolved {
  std::vector<ClassMetrics> classes;
  // Linear search that returns the first class with this name. It throws when none matches, so a
  // misspelt name fails the test instead of returning a dangling reference.
  const ClassMetrics& named(std::string_view name) const {
    for (const ClassMetrics& c : classes) {
      if (c.name == name) return c;
    }
    throw std::runtime_error("no class");
  }
};

// Fills in dit, noc and cbo in place. The pointers are taken only after `r.classes` is fully
// built, so no later growth of the vector can move the objects they point to.
Resolved resolve(const std::string& source) {
  Resolved r{classes_of(source)};
  std::vector<ClassMetrics*> all;
  for (ClassMetrics& c : r.classes) all.push_back(&c);
  resolve_inheritance(all);
  return r;
}

// B's base C is not among the measured classes, so B's depth is 0, A's is 1 through B, and D's is
// 2 through A. B has two children, A and D.
TEST(ResolveInheritance, DepthChildrenAndCoupling) {
  Resolved r = resolve(
      "class A(B): pass\n"
      "class B(C): pass\n"
      "class D(A, B, B):\n    def f(self): return A(), Unknown(), D()\n");
  EXPECT_EQ(r.named("A").dit, 1u);
  EXPECT_EQ(r.named("B").dit, 0u);  // C is not measured
  EXPECT_EQ(r.named("D").dit, 2u);
  EXPECT_EQ(r.named("A").noc, 1u);
  EXPECT_EQ(r.named("B").noc, 2u);  // A, and D once although written twice
  EXPECT_EQ(r.named("D").noc, 0u);
  EXPECT_EQ(r.named("D").cbo, 2u);  // A and B; not itself, not Unknown
}

// A class that names itself as base counts once as its own child and reaches depth 1 before the
// loop is stopped.
TEST(ResolveInheritance, LoopsTerminate) {
  Resolved self_loop = resolve("class A(A): pass\n");
  EXPECT_EQ(self_loop.named("A").dit, 1u);
  EXPECT_EQ(self_loop.named("A").noc, 1u);

  Resolved two = resolve("class A(B): pass\nclass B(A): pass\n");
  // A reaches B, whose base A is on the path and counts 0: B is 1, A is 2.
  EXPECT_EQ(two.named("A").dit, 2u);
  EXPECT_EQ(two.named("B").dit, 1u);
}

// The chain is 100000 classes long, each naming the previous one as its base. Its depth must be
// resolved without one stack frame per level.
TEST(ResolveInheritance, DeepChainDoesNotExhaustTheStack) {
  std::vector<ClassMetrics> chain(100000);
  std::vector<ClassMetrics*> all;
  for (size_t i = 0; i < chain.size(); ++i) {
    // Appended rather than concatenated: g++ 12 warns falsely on `"C" + std::to_string(i)`.
    chain[i].name = 'C';
    chain[i].name += std::to_string(i);
    // C0 has no base; every later Ci names C(i-1), giving the chain C0 <- C1 <- ... <- C99999.
    if (i > 0) chain[i].bases = {chain[i - 1].name};
  }
  // Pointers are passed in reverse, so the deepest class comes first and resolution starts at the
  // far end of the chain.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) all.push_back(&*it);
  resolve_inheritance(all);
  // C99999 sits 99999 levels below C0, and C0's only child is C1.
  EXPECT_EQ(chain.back().dit, chain.size() - 1);
  EXPECT_EQ(chain.front().noc, 1u);
}

}  // namespace
}  // namespace tw::metrics
