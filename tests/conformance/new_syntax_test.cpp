// Syntax of Python 3.12 to 3.14, which the machine's older CPython cannot judge: PEP 695 type
// parameters and `type` statements, PEP 696 defaults, PEP 701 f-strings, PEP 750 t-strings and
// PEP 758 `except A, B:`, each next to invalid neighbours. A case is valid exactly when
// CPython 3.14's ast.parse accepts it; checks CPython makes later, when it compiles (a
// non-default type parameter after a default one), are not syntax errors here.
#include <gtest/gtest.h>

#include <string>

#include "python/python.hpp"

namespace tw::py {
namespace {

// One source snippet and the verdict expected of the parser: when valid is true, parse_module must
// accept it, and otherwise it must reject it.
struct Case {
  const char* source;
  bool valid;
};

// Runs every case in [begin, end) without stopping at a failure, since EXPECT rather than ASSERT
// is used, so one run reports every wrong verdict together with its source.
void expect_verdicts(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    // A trailing line break is added so that each case is a complete module; cases that carry
    // their own line breaks, like the try blocks, still end with one.
    const std::string source = std::string(c->source) + "\n";
    auto module = parse_module(source);
    if (c->valid) {
      EXPECT_TRUE(module.ok()) << c->source << "\n  rejected: " << module.error().display();
    } else {
      EXPECT_FALSE(module.ok()) << c->source << "\n  was accepted";
    }
  }
}

// Covers PEP 695 and 696: type parameter lists on def, class and type, with their bounds,
// constraints and defaults, and `type` still usable as an ordinary name. It also covers malformed
// lists, such as empty brackets or a bound on *Ts or **P.
TEST(NewSyntax, TypeParametersAndTypeStatements) {
  const Case cases[] = {
      {"def f[T](x: T) -> T: pass", true},
      {"async def f[T](): pass", true},
      {"def f[T: int, *Ts, **P](*args: *Ts, **kwargs: P.kwargs): pass", true},
      {"def f[T: (int, str)](): pass", true},
      {"def f[T,](): pass", true},
      {"class C[T]: pass", true},
      {"class C[K, V](dict[K, V], metaclass=M): pass", true},
      {"type X = int", true},
      {"type X[T] = list[T]", true},
      {"type X[T: int, *Ts, **P] = Callable[P, tuple[T, *Ts]]", true},
      {"type\\\n X = int", true},
      // PEP 696 defaults; their order is checked by the compiler, not the parser.
      {"def f[T = int](): pass", true},
      {"class C[T: int = bool, *Ts = *tuple[int], **P = [int, str]]: pass", true},
      {"type A[T = int] = T", true},
      {"type X[T] = lambda: T", true},
      {"def f[T](x: T = 1, /, *, y: T): pass", true},
      {"def f[T = int, U](): pass", true},
      // `type` stays a name elsewhere.
      {"type = 1", true},
      {"type(x)", true},
      {"print(type)", true},
      {"type.x = 1", true},
      {"type[int] = 1", true},
      {"def f[](): pass", false},
      {"class C[]: pass", false},
      {"def f[T:](): pass", false},
      {"def f[*Ts: int](): pass", false},
      {"def f[**P: int](): pass", false},
      {"def f[T = ](): pass", false},
      {"def f[1](): pass", false},
      {"type X", false},
      {"type X[T] int", false},
      {"type X[] = int", false},
      {"type X = int = str", false},
      {"type X = yield", false},
      {"type X = *a", false},
      {"class C[T](): pass\n  pass", false},
  };
  expect_verdicts(std::begin(cases), std::end(cases));
}

// PEP 701 lets a replacement field reuse the enclosing quote, nest f-strings, span lines and hold
// comments. The invalid cases cover empty fields, bad conversions, a bare lambda, format specs
// nested past two levels, lone braces and mixing with bytes.
TEST(NewSyntax, FStringsOfPep701) {
  const Case cases[] = {
      {R"(f"{"nested"}")", true},
      {R"(f"{f"{f"{1}"}"}")", true},
      {R"(f"{'\n'.join(a)}")", true},
      {R"(f"{"\N{BULLET}"}")", true},
      {R"(f"{a["b"]:>{width}.{precision}}")", true},
      {"f'{1 +\n 2}'", true},
      {"f'''{x # a comment\n}'''", true},
      {"f'{x # a comment\n}'", true},
      {R"(f"{x=}" f"{x = }" f"{x=!r:^20}")", true},
      {R"(f"{x!r}" f"{x!s:}" f"{x!a:{y}}")", true},
      {R"(f"{x:=10}" f"{(x:=10)}")", true},
      {R"(f"{(lambda x: x)(1)}")", true},
      {R"(f"{x:{y:{z}}}")", true},
      {R"(f"{*a,}")", true},
      {R"(f"{yield}")", true},
      {R"(f"{{}}" f"{{{x}}}")", true},
      {R"(rf"\{x}\d" fr'{x}\n')", true},
      {R"("a" f"{b}" 'c')", true},
      {R"(f"{x=!r}" f"{x!r:}" f"{a:{b}{c}}")", true},
      {R"(f"{'a' if b else 'c'}")", true},
      {R"(f"{}")", false},
      {R"(f"{ }")", false},
      {R"(f"{!r}")", false},
      {R"(f"{x!}")", false},
      {R"(f"{x!z}")", false},
      {R"(f"{x!r=}")", false},
      {R"(f"{lambda x: x}")", false},
      {R"(f"{x:{y:{z:{w}}}}")", false},
      {R"(f"{x" )", false},
      {R"(f"}")", false},
      {R"(f"{x}}")", false},
      {R"(f"{x # }")", false},
      {"f'{x:\n}'", false},
      {R"(f"{x!r:{y}" )", false},
      {R"(f"\x4{x}")", false},
      {R"(f"a" b"b")", false},
  };
  expect_verdicts(std::begin(cases), std::end(cases));
}

// PEP 750 t-strings may be concatenated only with other t-strings, so pairing one with a plain, f-
// or bytes literal is rejected, as are the b, u and f prefixes combined with t.
TEST(NewSyntax, TStringsOfPep750) {
  const Case cases[] = {
      {R"(t"hello {name}")", true},
      {R"(t"{x!r:>10}" t"{x=}")", true},
      {R"(tr"raw {x}\d" Rt'{x}')", true},
      {R"(t"{t'{nested}'}")", true},
      {R"(t"a" t"b{c}")", true},
      {"t'''multi\nline {x}'''", true},
      {R"(t"{x:{y}}")", true},
      {R"(t"{f'{x}'}")", true},
      {R"(t"a" "b")", false},
      {R"("a" t"b")", false},
      {R"(t"a" f"b")", false},
      {R"(t"a" b"b")", false},
      {R"(bt"x")", false},
      {R"(ut"x")", false},
      {R"(ft"x")", false},
      {R"(t"{}")", false},
      {R"(t"{x!z}")", false},
      {R"(t"}")", false},
  };
  expect_verdicts(std::begin(cases), std::end(cases));
}

// PEP 758 allows an unparenthesized list of exception types, with or without the star, but only
// without `as`; binding a name still needs the parentheses.
TEST(NewSyntax, ExceptWithoutParenthesesOfPep758) {
  const Case cases[] = {
      {"try:\n  pass\nexcept A, B:\n  pass", true},
      {"try:\n  pass\nexcept A, B, C:\n  pass", true},
      {"try:\n  pass\nexcept* A, B:\n  pass", true},
      {"try:\n  pass\nexcept (A, B) as e:\n  pass", true},
      {"try:\n  pass\nexcept A,:\n  pass", true},  // `expressions` takes a lone trailing comma
      {"try:\n  pass\nexcept A as e:\n  pass", true},
      {"try:\n  pass\nexcept A, B as e:\n  pass", false},
      {"try:\n  pass\nexcept* A, B as e:\n  pass", false},
      {"try:\n  pass\nexcept , A:\n  pass", false},
  };
  expect_verdicts(std::begin(cases), std::end(cases));
}

// Beyond accepting the syntax, checks the tree built for it: a type alias with one defaulted
// parameter, and an except clause whose types form one unparenthesized tuple.
TEST(NewSyntax, ShapesOfTheNewStatements) {
  const std::string source =
      "type X[T = int] = list[T]\n"
      "try:\n  pass\nexcept A, B:\n  pass\n";
  auto module = parse_module(source);
  ASSERT_TRUE(module.ok()) << module.error().display();
  ASSERT_EQ(module->body().size(), 2u);

  const auto* alias = module->body()[0]->as<TypeAlias>();
  ASSERT_NE(alias, nullptr);
  ASSERT_EQ(alias->type_params.size(), 1u);
  EXPECT_EQ(alias->type_params[0].name.text, "T");
  ASSERT_NE(alias->type_params[0].default_value, nullptr);
  // The alias spans offsets 0 to 25, the length of "type X[T = int] = list[T]", so its range stops
  // before the line break.
  EXPECT_EQ(alias->range.start, 0u);
  EXPECT_EQ(alias->range.end, 25u);

  const auto* handler_try = module->body()[1]->as<Try>();
  ASSERT_NE(handler_try, nullptr);
  ASSERT_EQ(handler_try->handlers.size(), 1u);
  const auto* types = handler_try->handlers[0].type->as<Tuple>();
  ASSERT_NE(types, nullptr);
  // parenthesized is false because the PEP 758 form has no brackets, and the tuple's range covers
  // only "A, B", not the colon after it.
  EXPECT_FALSE(types->parenthesized);
  EXPECT_EQ(types->elts.size(), 2u);
  const TextRange r = types->range;
  EXPECT_EQ(source.substr(r.start, r.end - r.start), "A, B");
}

}  // namespace
}  // namespace tw::py
