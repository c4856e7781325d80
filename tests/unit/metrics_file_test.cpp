// Function and file metrics: line counts, complexity rules, signatures, exception handlers and
// top-level code, each as a table of snippets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metrics/file.hpp"
#include "python/python.hpp"

namespace tw::metrics {
namespace {

FileMetrics measure(const std::string& source) {
  auto module = py::parse_module(std::string_view(source));
  EXPECT_TRUE(module.ok()) << source;
  if (!module) return {};
  return file_metrics(source, *module);
}

// The metrics of the function called `name` in `source`.
FunctionMetrics function_named(const std::string& source, std::string_view name) {
  FileMetrics file = measure(source);
  for (const FunctionMetrics& fn : file.functions) {
    if (fn.name == name) return fn;
  }
  ADD_FAILURE() << "no function " << name << " in\n" << source;
  return {};
}

TEST(FileMetrics, LineCounts) {
  struct Case {
    std::string source;
    uint64_t loc, comment_lines, nloc;
  };
  const Case cases[] = {
      {"", 0, 0, 0},
      {"x = 1\n# note\n\n", 3, 1, 1},
      {"a\nb", 2, 0, 2},
      {"a\nb\n", 2, 0, 2},
      {"x = 1  # trailing\n", 1, 1, 1},
      // Every line of a multi-line string is code, blank lines inside it too.
      {"s = \"\"\"one\n\ntwo\"\"\"\n", 3, 0, 3},
      // Blank and comment-only lines inside brackets are not.
      {"x = [\n    1,\n\n    # c\n    2,\n]\n", 6, 1, 4},
      // A backslash continuation leaves its next line code through the tokens on it.
      {"x = 1 + \\\n    2\n", 2, 0, 2},
      {"\n\n\n", 3, 0, 0},
      {"x = 1\r\ny = 2\r\n", 2, 0, 2},
  };
  for (const Case& c : cases) {
    FileMetrics file = measure(c.source);
    EXPECT_EQ(file.loc, c.loc) << c.source;
    EXPECT_EQ(file.comment_lines, c.comment_lines) << c.source;
    EXPECT_EQ(file.nloc, c.nloc) << c.source;
  }
}

struct FnCase {
  std::string source;  // the function measured is `f`
  uint64_t cyclomatic, cognitive, max_nesting;
};

TEST(FunctionMetrics, ComplexityAndNesting) {
  const FnCase cases[] = {
      {"def f(): return 1", 1, 0, 0},
      {"def f(x):\n    if x and y or z:\n        return 1\n    return 2\n", 4, 3, 1},
      {"def f(x):\n    for a in x:\n        if a:\n            pass\n", 3, 3, 2},
      {"def f(x):\n    if a:\n        pass\n    elif b:\n        pass\n    else:\n        pass\n",
       3, 3, 1},
      // An if in an else block is nested one level deeper than an elif.
      {"def f():\n    if a:\n        pass\n    else:\n        if b:\n            pass\n", 3, 4, 2},
      // with: no cognitive increment or nesting level, but one block deeper for max_nesting.
      {"def f():\n    if a:\n        with b:\n            pass\n", 2, 1, 2},
      {"def f():\n    with a:\n        if b:\n            pass\n", 2, 1, 2},
      // match: 1 + n once, each case a cyclomatic point, case bodies not entered for nesting.
      {"def f(v):\n    match v:\n        case 1:\n            if a:\n                pass\n"
       "        case _:\n            pass\n",
       4, 3, 0},
      // Guards are scanned at the match's level.
      {"def f(v):\n    match v:\n        case 1 if a and b:\n            pass\n", 4, 2, 0},
      // try: each handler 1 + n; the try body stays at n; else and finally add nothing.
      {"def f():\n    try:\n        if a:\n            pass\n    except E:\n        if b:\n"
       "            pass\n    except:\n        pass\n    else:\n        pass\n"
       "    finally:\n        pass\n",
       5, 5, 2},
      {"def f():\n    while a:\n        pass\n    else:\n        pass\n", 2, 1, 1},
      // Boolean-operator sequences: one per run of the same operator.
      {"def f():\n    return a and b and c\n", 3, 1, 0},
      {"def f():\n    return a and b or c and d\n", 4, 3, 0},
      // Conditional expressions count 1 + n, lexically at the if.
      {"def f():\n    for x in y:\n        z = 1 if x else 2\n", 3, 3, 1},
      // Comprehension filters: (1 + n) per filter; the `for` is a cyclomatic point only.
      {"def f():\n    return [x for x in y if x if x > 1]\n", 4, 2, 0},
      {"def f():\n    return [x for x in y]\n", 2, 0, 0},
      {"def f():\n    if a:\n        return {k: v for k, v in d if v}\n", 4, 3, 1},
      // Lambdas are scanned; nested comprehensions too.
      {"def f():\n    g = lambda: a or b\n", 2, 1, 0},
      {"def f():\n    return [[y for y in x if y] for x in z]\n", 4, 1, 0},
      // A keyword in a decorator, default or annotation belongs to the definition.
      {"@d(a or b)\ndef f(x=1 if c else 2):\n    pass\n", 3, 0, 0},
      // Nested definitions are measured on their own.
      {"def f():\n    if a:\n        def g():\n            if b and c:\n                pass\n"
       "        return g\n",
       2, 1, 1},
      {"def f():\n    class C:\n        if a:\n            x = 1\n        def m(self):\n"
       "            if b:\n                pass\n",
       2, 1, 0},
      // else/try/with/assert/lambda add no cyclomatic point.
      {"def f():\n    try:\n        pass\n    finally:\n        pass\n    assert x\n", 1, 0, 1},
      {"def f():\n    async for a in b:\n        pass\n    async with c:\n        pass\n", 2, 1,
       1},
      {"def f():\n    try:\n        pass\n    except* ValueError:\n        pass\n", 2, 1, 1},
      {"def f():\n    pass\n", 1, 0, 0},
  };
  for (const FnCase& c : cases) {
    FunctionMetrics fn = function_named(c.source, "f");
    EXPECT_EQ(fn.cyclomatic, c.cyclomatic) << c.source;
    EXPECT_EQ(fn.cognitive, c.cognitive) << c.source;
    EXPECT_EQ(fn.max_nesting, c.max_nesting) << c.source;
  }
}

TEST(FunctionMetrics, NestedFunctionsAreCountedOnlyInTheirOwnRow) {
  FileMetrics file = measure(
      "def outer(a):\n"
      "    if a:\n"
      "        pass\n"
      "    def inner(b):\n"
      "        if b or a:\n"
      "            return 1\n"
      "        yield b\n"
      "    return inner\n");
  ASSERT_EQ(file.functions.size(), 2u);
  const FunctionMetrics& outer = file.functions[0];
  const FunctionMetrics& inner = file.functions[1];
  EXPECT_EQ(outer.name, "outer");
  EXPECT_EQ(outer.ncss, 4u);  // if, pass, def, return
  EXPECT_EQ(outer.cyclomatic, 2u);
  EXPECT_EQ(outer.exits, 1u);
  EXPECT_EQ(outer.loc, 8u);
  EXPECT_EQ(inner.ncss, 3u);
  EXPECT_EQ(inner.cyclomatic, 3u);
  EXPECT_EQ(inner.exits, 2u);
  EXPECT_EQ(inner.loc, 4u);
  EXPECT_EQ(inner.line, 4u);
  EXPECT_EQ(file.function_statements, 7u);
}

// Every definition of a file takes the keywords it holds outside the definitions nested in it,
// whatever comes before or after: siblings, a method of a class inside a function, and a
// keyword of the outer body after a nested definition ends.
TEST(FunctionMetrics, EachKeywordCountsForItsInnermostDefinition) {
  FileMetrics file = measure(
      "def a(x):\n"
      "    if x and y:\n"
      "        pass\n"
      "    class K:\n"
      "        def m(self):\n"
      "            for i in r:\n"
      "                pass\n"
      "        z = [i for i in r if i]\n"
      "    @d(p if q else s)\n"
      "    def b():\n"
      "        while w:\n"
      "            return u and v\n"
      "    return x or y\n"
      "def c():\n"
      "    return 1\n"
      "def e(t=f if g else h):\n"
      "    if t:\n"
      "        pass\n");
  struct Row {
    const char* name;
    uint64_t cyclomatic, cognitive;
  };
  // a: if, and, the comprehension's for and if, or; cognitive: the if, its `and`, the filter,
  // the `or`. b: the decorator's if, while, and; cognitive: while, the `and` (the decorator is
  // not its body).
  const Row rows[] = {{"a", 6, 4}, {"m", 2, 1}, {"b", 4, 2}, {"c", 1, 0}, {"e", 3, 1}};
  ASSERT_EQ(file.functions.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(file.functions[i].name, rows[i].name);
    EXPECT_EQ(file.functions[i].cyclomatic, rows[i].cyclomatic) << rows[i].name;
    EXPECT_EQ(file.functions[i].cognitive, rows[i].cognitive) << rows[i].name;
  }
  ASSERT_EQ(file.classes.size(), 1u);
  EXPECT_EQ(file.classes[0].wmc, 2u);
}

TEST(FunctionMetrics, StatementsAndExits) {
  struct Case {
    std::string source;
    uint64_t ncss, exits, loc;
  };
  const Case cases[] = {
      {"def f(): return 1", 1, 1, 1},
      {"def f():\n    yield 1\n    yield 2\n    return\n", 3, 3, 4},
      // A yield inside a lambda is the lambda's.
      {"def f():\n    g = lambda: (yield)\n    yield from g()\n", 2, 1, 3},
      {"def f():\n    raise E\n", 1, 1, 2},
      // Every block of a compound statement counts, case bodies included.
      {"def f(v):\n    match v:\n        case 1:\n            return 1\n        case _:\n"
       "            raise E\n",
       3, 2, 6},
      {"def f():\n    for a in b:\n        x = 1\n    else:\n        y = 2\n", 3, 0, 5},
      // A nested class counts once; its methods' returns are theirs.
      {"def f():\n    class C:\n        def m(self):\n            return 1\n    return C\n", 2, 1,
       5},
      // Decorators are part of the definition's lines.
      {"@a\n@b\ndef f():\n    pass\n", 1, 0, 4},
      {"def f():\n    x = (yield)\n    await g(y for y in (yield z))\n", 2, 2, 3},
  };
  for (const Case& c : cases) {
    FunctionMetrics fn = function_named(c.source, "f");
    EXPECT_EQ(fn.ncss, c.ncss) << c.source;
    EXPECT_EQ(fn.exits, c.exits) << c.source;
    EXPECT_EQ(fn.loc, c.loc) << c.source;
  }
}

TEST(FunctionMetrics, Signatures) {
  struct Case {
    std::string source;
    uint64_t params, arity, annotatable, typed;
    bool returns;
  };
  const Case cases[] = {
      {"def f(self, a: int, *args, b=1, **kw): pass", 5, 4, 2, 1, false},
      {"@staticmethod\ndef f(self): pass", 1, 1, 1, 0, false},
      {"@builtins.staticmethod\ndef f(cls): pass", 1, 1, 1, 0, false},
      // Decided by the name alone, wherever the function stands.
      {"def f(self): pass", 1, 0, 0, 0, false},
      {"@classmethod\ndef f(klass, x: int) -> int: pass", 2, 2, 2, 1, true},
      {"def f(cls, /, a: int, *, b: str) -> None: pass", 3, 2, 2, 2, true},
      // A receiver after the first position is an ordinary parameter.
      {"def f(a, self): pass", 2, 2, 2, 0, false},
      {"def f(*args: int, **kw: str): pass", 2, 2, 0, 0, false},
      {"def f(): pass", 0, 0, 0, 0, false},
      // A called decorator has no terminal name.
      {"@staticmethod()\ndef f(self): pass", 1, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    FunctionMetrics fn = function_named(c.source, "f");
    EXPECT_EQ(fn.params, c.params) << c.source;
    EXPECT_EQ(fn.arity, c.arity) << c.source;
    EXPECT_EQ(fn.annotatable_params, c.annotatable) << c.source;
    EXPECT_EQ(fn.typed_params, c.typed) << c.source;
    EXPECT_EQ(fn.has_return_annotation, c.returns) << c.source;
  }
}

TEST(FunctionMetrics, Docstrings) {
  struct Case {
    std::string source;
    bool has;
    uint64_t lines;
  };
  const Case cases[] = {
      {"def f():\n    \"\"\"One.\"\"\"\n", true, 1},
      {"def f():\n    \"\"\"One.\n\n    Two.\n    \"\"\"\n    return 1\n", true, 4},
      {"def f():\n    'a' 'b'\n", true, 1},
      {"def f():\n    f'x'\n", false, 0},
      {"def f():\n    b'x'\n", false, 0},
      {"def f():\n    x = 1\n    'late'\n", false, 0},
  };
  for (const Case& c : cases) {
    FunctionMetrics fn = function_named(c.source, "f");
    EXPECT_EQ(fn.has_docstring, c.has) << c.source;
    EXPECT_EQ(fn.docstring_lines, c.lines) << c.source;
  }
}

TEST(FileMetrics, ExceptionHandlers) {
  struct Case {
    std::string source;
    uint64_t handlers, bare, broad, swallowing;
  };
  const Case cases[] = {
      {"try:\n    pass\nexcept (ValueError, Exception):\n    pass\n", 1, 0, 1, 1},
      {"try:\n    pass\nexcept:\n    ...\n", 1, 1, 0, 1},
      {"try:\n    pass\nexcept builtins.BaseException as e:\n    log(e)\n", 1, 0, 1, 0},
      {"try:\n    pass\nexcept ValueError:\n    pass\n    pass\n", 1, 0, 0, 0},
      {"try:\n    pass\nexcept [Exception]:\n    raise\n", 1, 0, 0, 0},
      {"for x in y:\n    try:\n        pass\n    except E:\n        continue\n"
       "    except Exception:\n        x = 1\n",
       2, 0, 1, 1},
      {"try:\n    pass\nexcept* Exception:\n    pass\n", 1, 0, 1, 1},
      // Handlers inside functions, methods and other handlers count too.
      {"class C:\n    def m(self):\n        try:\n            pass\n        except:\n"
       "            try:\n                pass\n            except Exception:\n"
       "                pass\n",
       2, 1, 1, 1},
      {"x = 1\n", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FileMetrics file = measure(c.source);
    EXPECT_EQ(file.except_handlers, c.handlers) << c.source;
    EXPECT_EQ(file.bare_excepts, c.bare) << c.source;
    EXPECT_EQ(file.broad_excepts, c.broad) << c.source;
    EXPECT_EQ(file.swallowing_excepts, c.swallowing) << c.source;
  }
}

TEST(FileMetrics, TopLevelStatements) {
  struct Case {
    std::string source;
    uint64_t top_level;
  };
  const Case cases[] = {
      {"if __name__ == \"__main__\":\n    main()\n", 0},
      {"if '__main__' != __name__:\n    main()\n", 0},
      {"if __name__ == \"__main__\" and x:\n    main()\n", 2},
      {"print(\"hi\")\n", 1},
      {"for x in y:\n    a()\n    b()\n", 3},
      {"X = 3\nX: int = 3\n__all__ = [\"a\", \"b\"]\nY = -1\nZ = {'a': (1, None, ...)}\n", 0},
      {"X = compute()\n", 1},
      {"X: int\n", 1},
      {"X = {**base}\nY = f'x'\nZ = [a]\n", 3},
      {"\"\"\"Doc.\"\"\"\n\"not a docstring\"\n", 1},
      {"import a\nfrom b import c\ndef f():\n    pass\nclass C:\n    pass\ntype T = int\n", 0},
      // A definition nested in top-level code counts once, its body not entered.
      {"if x:\n    def f():\n        a()\n        b()\n", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(measure(c.source).top_level_statements, c.top_level) << c.source;
  }
}

TEST(FunctionMetrics, HugeFunctionsAreMeasured) {
  std::string flat = "def f(x):\n";
  for (int i = 0; i < 5000; ++i) flat += "    if x == " + std::to_string(i) + ":\n        x += 1\n";
  FunctionMetrics wide = function_named(flat, "f");
  EXPECT_EQ(wide.cyclomatic, 5001u);
  EXPECT_EQ(wide.cognitive, 5000u);
  EXPECT_EQ(wide.ncss, 10000u);

  // 98 nested blocks: the indentation limit.
  std::string deep = "def f(x):\n";
  std::string indent = "    ";
  for (int i = 0; i < 98; ++i) {
    deep += indent + "if x:\n";
    indent += " ";
  }
  deep += indent + "pass\n";
  FunctionMetrics nested = function_named(deep, "f");
  EXPECT_EQ(nested.max_nesting, 98u);
  EXPECT_EQ(nested.cognitive, 98u * 99u / 2u);

  // `a or a and a or a and a ...`: one `or` sequence over 1000 `and` pairs.
  std::string chain = "def f():\n    return a";
  for (int i = 0; i < 2000; ++i) chain += i % 2 ? " and a" : " or a";
  FunctionMetrics long_chain = function_named(chain + "\n", "f");
  EXPECT_EQ(long_chain.cyclomatic, 2001u);
  EXPECT_EQ(long_chain.cognitive, 1001u);
}

}  // namespace
}  // namespace tw::metrics
