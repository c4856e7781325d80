// The parser: its verdict on valid and invalid Python, its messages, the tree it builds, soft
// keywords, structural properties over the standard library, and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/io.hpp"
#include "python/dump.hpp"
#include "python/parser.hpp"
#include "python/python.hpp"
#include "python/visitor.hpp"

namespace tw::py {
namespace {

// One source and whether parsing must succeed; only the verdict is compared, not the tree or the
// message.
struct VerdictCase {
  const char* source;
  bool valid;
};

// Parses each case on its own. The text streamed after EXPECT_TRUE is evaluated only when the
// expectation fails, so error() is read only for a module that did not parse.
void expect_verdicts(std::span<const VerdictCase> cases) {
  for (const VerdictCase& c : cases) {
    auto module = parse_module(c.source);
    if (c.valid) {
      EXPECT_TRUE(module.ok()) << "should parse:\n" << c.source << "\n" << module.error().display();
    } else {
      EXPECT_FALSE(module.ok()) << "should be rejected:\n" << c.source;
    }
  }
}

// Verdicts checked against CPython's ast.parse (3.11 for the syntax it has).
const VerdictCase kGrammarCases[] = {
    {"x = 1", true},
    {"x = y = z = 1", true},
    {"x, y = 1, 2", true},
    {"[x, *y] = z", true},
    {"(x, y), z = a", true},
    {"x: int", true},
    {"x: int = 5", true},
    {"(x): int = 5", true},
    {"x.y: int", true},
    {"x[0]: int = 1", true},
    {"x += 1", true},
    {"x.y += 1", true},
    {"x[0] //= 2", true},
    {"(x) += 1", true},
    {"(x, y) += 1", false},
    {"[x] += 1", false},
    {"f() += 1", false},
    {"x, y: int", false},
    {"*x = 1", true},
    {"*x, y = 1", true},
    {"x = *y", true},
    {"x = *y, z", true},
    {"x = yield", true},
    {"x = yield y", true},
    {"x = yield from y", true},
    {"x = await y", true},
    {"del x", true},
    {"del x, y", true},
    {"del x,", true},
    {"del (x, y)", true},
    {"del [x, y]", true},
    {"del x.y, x[0]", true},
    {"del f()", false},
    {"del *x", false},
    {"del (x), [y, (z)]", true},
    {"del", false},
    {"del x + 1", false},
    {"assert x", true},
    {"assert x, y", true},
    {"assert (x, y)", true},
    {"assert x = 1", false},
    {"raise", true},
    {"raise x", true},
    {"raise x from y", true},
    {"raise from y", false},
    {"return", true},
    {"return x", true},
    {"return x, y", true},
    {"return *x, y", true},
    {"global x, y", true},
    {"nonlocal x", true},
    {"global x.y", false},
    {"import a", true},
    {"import a.b.c", true},
    {"import a.b as c, d", true},
    {"import a as b.c", false},
    {"import (a)", false},
    {"import a,", false},
    {"from a import b", true},
    {"from a import (b, c,)", true},
    {"from a import (b, c", false},
    {"from a import b,", false},
    {"from . import a", true},
    {"from .. import a", true},
    {"from ... import a", true},
    {"from .... import a", true},
    {"from .a.b import c as d", true},
    {"from a import *", true},
    {"from a import (*)", false},
    {"from . import *", true},
    {"from a.b import c.d", false},
    {"from import a", false},
    {"pass; pass", true},
    {"pass;", true},
    {";", false},
    {"pass;;", false},
    {"if x: pass", true},
    {R"py(if x:
    pass
elif y:
    pass
elif z:
    pass
else:
    pass)py",
     true},
    {R"py(if x:
pass)py",
     false},
    {R"py(if x
    pass)py",
     false},
    {R"py(if x: pass
else: pass
elif y: pass)py",
     false},
    {R"py(while x:
    pass
else:
    pass)py",
     true},
    {R"py(for x in y:
    pass
else:
    pass)py",
     true},
    {"for x, y in z: pass", true},
    {"for x, in z: pass", true},
    {"for (x, y) in z: pass", true},
    {"for [x, *y] in z: pass", true},
    {"for x.y in z: pass", true},
    {"for x[0] in z: pass", true},
    {"for f() in z: pass", false},
    {"for x in y, z: pass", true},
    {"for x in *y, z: pass", true},
    {"for x in *y: pass", true},
    {"for x in y if z: pass", false},
    {"for x in lambda: y: pass", true},
    {R"py(async def f():
    async for x in y: pass
    async with a as b: pass
    await x)py",
     true},
    {"async for x in y: pass", true},
    {"async with x: pass", true},
    {"async x = 1", false},
    {"with a: pass", true},
    {"with a as b: pass", true},
    {"with a as b, c as d: pass", true},
    {"with (a, b): pass", true},
    {"with (a, b) as c: pass", true},
    {"with (a as b, c as d): pass", true},
    {"with (a as b, c as d,): pass", true},
    {"with (a, b,): pass", true},
    {"with (): pass", true},
    {"with (yield): pass", true},
    {"with (a := b): pass", true},
    {"with (a for a in b): pass", true},
    {"with (a), b: pass", true},
    {"with (a, b), c: pass", true},
    {"with a as (b, c): pass", true},
    {"with a as [b, c]: pass", true},
    {"with a as b.c: pass", true},
    {"with a as f(): pass", false},
    {"with a as *b: pass", true},
    {"with a,: pass", false},
    {"with a as b,: pass", false},
    {"with (a as b): pass", true},
    {"with (a as b).c: pass", false},
    {"with (a).b as c: pass", true},
    {"with (a, *b): pass", true},
    {"with (a, b) as c, d: pass", true},
    {R"py(with (a
      as b): pass)py",
     true},
    {R"py(try:
    pass
except:
    pass)py",
     true},
    {R"py(try:
    pass
except E:
    pass
except (A, B) as e:
    pass
else:
    pass
finally:
    pass)py",
     true},
    {R"py(try:
    pass
finally:
    pass)py",
     true},
    {R"py(try:
    pass)py",
     false},
    {R"py(try:
    pass
else:
    pass)py",
     false},
    {R"py(try:
    pass
except* E:
    pass
except* (A, B) as e:
    pass)py",
     true},
    {R"py(try:
    pass
except* E:
    pass
except F:
    pass)py",
     false},
    {R"py(try:
    pass
except E:
    pass
except* F:
    pass)py",
     false},
    {R"py(try:
    pass
except*:
    pass)py",
     false},
    {R"py(try:
    pass
except E as e.f:
    pass)py",
     false},
    {R"py(try:
    pass
except E as (e):
    pass)py",
     false},
    {R"py(try:
    pass
except:
    pass
except E:
    pass)py",
     true},
    {R"py(try: pass
except E: pass)py",
     true},
    {"def f(): pass", true},
    {"def f(a, b): pass", true},
    {"def f(a, b=1): pass", true},
    {"def f(a=1, b): pass", false},
    {"def f(a, /, b): pass", true},
    {"def f(a, /): pass", true},
    {"def f(/): pass", false},
    {"def f(/, a): pass", false},
    {"def f(a, /, /): pass", false},
    {"def f(a=1, /, b): pass", false},
    {"def f(a=1, /, b=2): pass", true},
    {"def f(a, /, b=1, *, c): pass", true},
    {"def f(*, a): pass", true},
    {"def f(*): pass", false},
    {"def f(*,): pass", false},
    {"def f(*, **k): pass", false},
    {"def f(*a, *b): pass", false},
    {"def f(*a, /): pass", false},
    {"def f(**k, a): pass", false},
    {"def f(**k, *a): pass", false},
    {"def f(**k,): pass", true},
    {"def f(*a,): pass", true},
    {"def f(*a=1): pass", false},
    {"def f(**a=1): pass", false},
    {"def f(a, a): pass", true},
    {"def f((a, b)): pass", false},
    {"def f(a: int = 1, *args: str, b: int, **kw: dict) -> None: pass", true},
    {"def f(a, b,): pass", true},
    {"def f(,): pass", false},
    {"def f(a b): pass", false},
    {"def f(a=1, *, b, c=2, d): pass", true},
    {"def f(a, *, b=1, **c,): pass", true},
    {"def f() -> int: pass", true},
    {"def f() -> : pass", false},
    {"def f(self, *args: int): pass", true},
    {"def f(*args: *Ts): pass", true},
    {"def f(a: *b): pass", false},
    {R"py(@decorator
def f(): pass)py",
     true},
    {R"py(@a.b.c
@d(e)
@f[g]
@(h or i)
@x := y
class C: pass)py",
     true},
    {R"py(@a
x = 1)py",
     false},
    {R"py(@a
async def f(): pass)py",
     true},
    {"class A: pass", true},
    {"class A(): pass", true},
    {"class A(B, C): pass", true},
    {"class A(B, metaclass=M): pass", true},
    {"class A(*bases, **kw): pass", true},
    {"class A(x for x in y): pass", false},
    {"class A(x=1, y): pass", false},
    {"class A(x)(y): pass", false},
    {"lambda: 0", true},
    {"lambda x: x", true},
    {"lambda x, y=1, *a, z, **k: 0", true},
    {"lambda *, a: 0", true},
    {"lambda *: 0", false},
    {"lambda x,: 0", true},
    {"lambda (x): 0", false},
    {"lambda x: (yield)", true},
    {"lambda: lambda: 0", true},
    {"lambda x=1, y: 0", false},
    {"lambda a, /, b: 0", true},
    {"f = lambda: x := 1", false},
    {"x := 1", false},
    {"(x := 1)", true},
    {"f(x := 1)", true},
    {"f(a, x := 1)", true},
    {"f(x=y := 1)", false},
    {"[x := 1, 2]", true},
    {"{x := 1}", true},
    {"{x := 1: 2}", false},
    {"{(x := 1): 2}", true},
    {"a[x := 1]", true},
    {"a[x := 1, 2]", true},
    {"a[x := 1:2]", false},
    {"a[(x := 1):2]", true},
    {"(a.b := 1)", false},
    {"(a[0] := 1)", false},
    {"((a) := 1)", false},
    {"(a := b := 1)", false},
    {"(a := (b := 1))", true},
    {"if x := 1: pass", true},
    {"while (x := f()): pass", true},
    {"[y := f(x) for x in z]", true},
    {"[x for x in y if (z := x)]", true},
    {"[x for x in (y := z)]", true},
    {"def f(a=(b := 1)): pass", true},
    {"x = (yield)", true},
    {"x = [(yield)]", true},
    {"x = [yield]", false},
    {"f(yield)", false},
    {"f((yield))", true},
    {"await x", true},
    {"await await x", false},
    {"await (await x)", true},
    {"-await x", true},
    {"await -x", false},
    {"a ** -b", true},
    {"-a ** b", true},
    {"not not a", true},
    {"a not in b", true},
    {"a is not b", true},
    {"a not b", false},
    {"a < b < c", true},
    {"a < b = 1", false},
    {"a if b else c", true},
    {"a if b", false},
    {"a if b else c if d else e", true},
    {"a if b else *c", false},
    {"*a if b else c", false},
    {"f(*a if b else c)", true},
    {"print(*a)", true},
    {"print(*a, *b, c, d=1, *e, **f)", true},
    {"f(**a, *b)", false},
    {"f(**a, b)", false},
    {"f(**a, b=1)", true},
    {"f(a=1, b)", false},
    {"f(a=1, *b)", true},
    {"f(a for a in b)", true},
    {"f(a for a in b, c)", false},
    {"f(c, a for a in b)", false},
    {"f((a for a in b), c)", true},
    {"f(a for a in b,)", false},
    {"f(a=1 for a in b)", false},
    {"f(a.b=1)", false},
    {"f(True=1)", false},
    {"f(a, a=1, a=2)", true},
    {"f(**a, **b)", true},
    {"f(*)", false},
    {"f(a)(b)(c)", true},
    {"a.b.c.d", true},
    {"a[1][2]", true},
    {"a[1:2]", true},
    {"a[1:2:3]", true},
    {"a[::]", true},
    {"a[:]", true},
    {"a[::2]", true},
    {"a[1:2, 3]", true},
    {"a[1,]", true},
    {"a[*b]", true},
    {"a[*b, c]", true},
    {"a[b, *c]", true},
    {"a[*b:c]", false},
    {"a[]", false},
    {"a[b:=1]", true},
    {"a.1", false},
    {"1.real", false},
    {"1 .real", true},
    {"x = [1, 2, 3,]", true},
    {"x = [,]", false},
    {"x = ()", true},
    {"x = (1)", true},
    {"x = (1,)", true},
    {"x = (*a)", false},
    {"x = (*a,)", true},
    {"x = (**a)", false},
    {"x = {}", true},
    {"x = {1}", true},
    {"x = {1: 2}", true},
    {"x = {1: 2, **a, 3: 4}", true},
    {"x = {**a}", true},
    {"x = {*a}", true},
    {"x = {*a, *b}", true},
    {"x = {*a: 1}", false},
    {"x = {a: *b}", false},
    {"x = {a: **b}", false},
    {"x = {a:}", false},
    {"x = {a: b for a in c}", true},
    {"x = {a for a in b}", true},
    {"x = {**a for a in b}", false},
    {"x = [*a for a in b]", false},
    {"x = (*a for a in b)", false},
    {"x = {*a for a in b}", false},
    {"x = [a, b for a in c]", false},
    {"x = [a for a in b for c in d if e if f]", true},
    {"x = [a async for a in b]", true},
    {"x = [a for a in b if c else d]", false},
    {"x = [a for a in lambda: b]", false},
    {"x = [a for a in b if lambda: c]", false},
    {"x = [a for a, in b]", true},
    {"x = [a for *a, b in c]", true},
    {"x = [a for f() in c]", false},
    {"x = [a for a in b, c]", false},
    {"x = (a for a in b, c)", false},
    {R"py(x = "a" "b")py", true},
    {R"py(x = b"a" b"b")py", true},
    {R"py(x = "a" b"b")py", false},
    {R"py(x = b"a" "b")py", false},
    {R"py(x = f"a" b"b")py", false},
    {R"py(x = b"a" f"b")py", false},
    {R"py(x = f"{a}" "b" f"{c!r:>{d}}")py", true},
    {R"py(x = f"{}")py", false},
    {R"py(x = f"{ }")py", false},
    {R"py(x = f"{a!x}")py", false},
    {R"py(x = f"{a!}")py", false},
    {R"py(x = f"{a!r}")py", true},
    {R"py(x = f"{a=}")py", true},
    {R"py(x = f"{a = }")py", true},
    {R"py(x = f"{a=!r:10}")py", true},
    {R"py(x = f"{a:{b}}")py", true},
    {R"py(x = f"{a:{b:{c}}}")py", true},
    {R"py(x = f"{yield}")py", true},
    {R"py(x = f"{*a}")py", true},
    {R"py(x = f"{*a, b}")py", true},
    {R"py(x = f"{a, b}")py", true},
    {R"py(x = f"{lambda: 1}")py", false},
    {R"py(x = f"{(lambda: 1)}")py", true},
    {R"py(x = f"{a:=1}")py", true},
    {R"py(x = f"{(a:=1)}")py", true},
    {R"py(x = f"{a!r=}")py", false},
    {R"py(x = f"{**a}")py", false},
    {R"py(x = f"{a}{b}" f"{{}}" f"}}")py", true},
    {"x = ...", true},
    {"x = None", true},
    {"... = 1", false},
    {"None = 1", false},
    {"True = 1", false},
    {"__debug__ = 1", true},
    {"f() = 1", false},
    {"a + b = 1", false},
    {"-a = 1", false},
    {"(a, b) = 1", true},
    {"[a, b] = 1", true},
    {"(a, f()) = 1", false},
    {"[a, (b, *c)] = 1", true},
    {"(*a) = 1", false},
    {"(*a,) = 1", true},
    {"((a)) = 1", true},
    {"(yield) = 1", false},
    {"x = yield = 1", false},
    {"a = b = yield c", true},
    {R"py("x" = 1)py", false},
    {"a, b += 1", false},
    {"x = 1 if 2 else 3 = 4", false},
    {"x.y = z.w = 1", true},
    {"a[b][c] = 1", true},
    {"f().x = 1", true},
    {R"py("s".x = 1)py", true},
    {"1 .x = 1", true},
    {"(a + b).c = 1", true},
    {"x = lambda: (yield)", true},
    {"x = not", false},
    {"x = 1 +", false},
    {"x = (1 + 2", false},
    {"x = 1 + * 2", false},
    {"x = a + not b", false},
    {"x = - not b", false},
    {"x = a and not b", true},
    {"x = not a and b", true},
    {R"py(print "hello")py", false},
    {R"py(exec "x")py", false},
    {"x = 1 2", false},
    {"x = a b", false},
    {R"py(if x:
    pass
  pass)py",
     false},
    {"  x = 1", false},
    {R"py(if x:
        x = 1
    y = 2)py",
     false},
    {R"py(def f():
    """doc"""
    return)py",
     true},
    {R"py(class A:
    def f(self):
        pass

    @property
    def g(self):
        return 1)py",
     true},
    {R"py(match x:
    case 1:
        pass)py",
     true},
    {R"py(match x:
    case 1 | 2 | 3:
        pass
    case [a, b, *rest]:
        pass
    case (a, b):
        pass
    case {"k": v, **rest}:
        pass
    case Point(x=0, y=0):
        pass
    case Point(1, 2, z=3):
        pass
    case str() | bytes():
        pass
    case a.b.c:
        pass
    case -1:
        pass
    case 1.5 + 2j:
        pass
    case -1 - 2j:
        pass
    case "a" "b":
        pass
    case None | True | False:
        pass
    case _:
        pass)py",
     true},
    {R"py(match x:
    case a, b:
        pass
    case *a, b:
        pass
    case a,:
        pass
    case (a):
        pass
    case ():
        pass
    case []:
        pass
    case {}:
        pass
    case [*_]:
        pass
    case {**rest}:
        pass
    case (a | b) as c:
        pass
    case a if a > 0:
        pass
    case [1, 2] as l if l:
        pass)py",
     true},
    {R"py(match x:
    case *a:
        pass)py",
     false},
    {R"py(match x:
    case _.a:
        pass)py",
     false},
    {R"py(match x:
    case _():
        pass)py",
     false},
    {R"py(match x:
    case a._:
        pass)py",
     true},
    {R"py(match x:
    case a as _:
        pass)py",
     false},
    {R"py(match x:
    case a as b.c:
        pass)py",
     false},
    {R"py(match x:
    case +1:
        pass)py",
     false},
    {R"py(match x:
    case 1 + 2:
        pass)py",
     false},
    {R"py(match x:
    case 1j + 2j:
        pass)py",
     false},
    {R"py(match x:
    case a + 1j:
        pass)py",
     false},
    {R"py(match x:
    case {a: 1}:
        pass)py",
     false},
    {R"py(match x:
    case {**_}:
        pass)py",
     false},
    {R"py(match x:
    case {**a, "b": 1}:
        pass)py",
     false},
    {R"py(match x:
    case {**a,}:
        pass)py",
     true},
    {R"py(match x:
    case A(b=1, c):
        pass)py",
     false},
    {R"py(match x:
    case A(*b):
        pass)py",
     false},
    {R"py(match x:
    case A.B(c=1,):
        pass)py",
     true},
    {R"py(match x:
    case (*a):
        pass)py",
     false},
    {R"py(match x:
    case [*a, *b]:
        pass)py",
     true},
    {R"py(match x:
    case *_, a:
        pass)py",
     true},
    {R"py(match x:
    case a:
        pass
    case b:
        pass)py",
     true},
    {R"py(match x:
    case f"x":
        pass)py",
     true},
    {R"py(match x:
    case 1 if x := 2:
        pass)py",
     true},
    {R"py(match x:
    case 1 if (x := 2):
        pass)py",
     true},
    {R"py(match x, y:
    case a:
        pass)py",
     true},
    {R"py(match x,:
    case a:
        pass)py",
     true},
    {R"py(match *x, y:
    case a:
        pass)py",
     true},
    {R"py(match *x:
    case a:
        pass)py",
     false},
    {R"py(match (x):
    case a:
        pass)py",
     true},
    {R"py(match x := 1:
    case a:
        pass)py",
     true},
    {R"py(match -x:
    case a:
        pass)py",
     true},
    {R"py(match x:
    pass)py",
     false},
    {R"py(match x:
case 1: pass)py",
     false},
    {"match x: case 1: pass", false},
    {"match = 1", true},
    {"match(x)", true},
    {"match[x]: int = 1", true},
    {"match.x = 1", true},
    {"match x", false},
    {"match * 2", true},
    {"match, case = 1, 2", true},
    {"print(match, case, type, _)", true},
    {"def match(case): return case", true},
    {"case = 1", true},
    {R"py(case x:
    pass)py",
     false},
    {"type = 1", true},
    {"type(x)", true},
    {"x = type", true},
    {R"py(match x:
    case case:
        pass)py",
     true},
    {R"py(match match:
    case match:
        pass)py",
     true},
    {R"py(match x:
    case 1:
        pass
    x = 1)py",
     false},
    {R"py(if x:
    match y:
        case 1: pass
        case 2: pass
    z = 1)py",
     true},
    {"a = b if c else d", true},
    {"a = b or c and d or not e", true},
    {"a = b | c ^ d & e << f >> g + h - i * j / k // l % m @ n ** o", true},
    {"a = ~b", true},
    {"a = +b", true},
    {"a = b.c(d)[e].f", true},
    {"x = 0x_ff + 1e3 + 1j + 0b1 + 0o7", true},
    {R"py(x = 'a' 'b' """c""" r'd' u'e')py", true},
    {R"py(x = rb'a' Br"b")py", true},
    {"x = ur'a'", false},
    {R"py(@property
def x(self): pass)py",
     true},
    {R"py(def f():
    yield
    yield x
    yield x, y
    yield from x
    x = yield
    await y)py",
     true},
    {R"py(def f():
    return (yield))py",
     true},
    {R"py(def f():
    return yield)py",
     false},
    {"x = [i async for i in y]", true},
    {"x = {i: j async for i, j in y}", true},
    {R"py(async def f():
    return [await x for x in y])py",
     true},
    {"x[a, b:c, ::d] = 1", true},
    {"x = a if b else lambda: c", true},
    {"x = lambda: a if b else c", true},
    {"for x in range(10): print(x); continue", true},
    {"while 1: break", true},
    {"x = (1 for x in y for z in w)", true},
    {"f(x, y, *z, **w)", true},
    {"class A(B, C, *D, e=1, **F): pass", true},
    {"def f(a, b, /, c, d, *, e, f): pass", true},
    {"x = a[b:c:d, e:f]", true},
    {"x = {**a, **b}", true},
    {"x = [*a, *b]", true},
    {"x = (*a, *b)", true},
    {"print(a, file=sys.stderr)", true},
    {R"py(with open(x) as f, open(y) as g:
    pass)py",
     true},
    {"x = a if b else(c)", true},
    {"x = 1if y else 2", true},
    {"x = [1for x in y]", true},
    {R"py(if x:
    pass
# comment
else:
    pass)py",
     true},
    {R"py(if True:
    x = (1,
  2))py",
     true},
    {R"py(def f(
    a,
    b,
):
    pass)py",
     true},
    {R"py(x = \
    1)py",
     true},
    {"import a.b.c as d, e.f", true},
    {"from .a import (b as c, d)", true},
    {"del a[0], b.c", true},
    {R"py(global a
nonlocal b)py",
     true},
    {"x = a @ b", true},
    {"x @= y", true},
    {"a, *b, *c = d", true},
    {"assert x, (y, z)", true},
    {"x = [i for i in range(10) if i % 2 == 0 if i > 5]", true},
    {"f(*a, b, *c)", true},
    {"f(a, *b, c=1, *d, e=2, **f, g=3)", true},
    {"f(a, *b, c=1, *d, e=2, **f, *g)", false},
    {"f(a, **b, *c)", false},
    {"f(a)[b].c(d)", true},
    {"def f(a, *, b): pass", true},
    {"def f(a, *args, b=1, **kwargs): pass", true},
    {"def f(*args, b): pass", true},
    {"lambda a, b=1, /, c=2, *d, e, f=3, **g: 0", true},
    {"x = {1: 2, 3: 4,}", true},
    {"x = {1, 2, 3,}", true},
    {"x = {1: 2, 3}", false},
    {"x = {1, 2: 3}", false},
    {"x = 1, 2, 3", true},
    {"x = 1,", true},
    {"x = (1, 2), (3, 4)", true},
    {"if (a, b): pass", true},
    {"if a, b: pass", false},
    {"while a, b: pass", false},
    {R"py(for a in b: pass
else: pass)py",
     true},
    {R"py(try:
    pass
except A, B:
    pass)py",
     true},
    {R"py(try:
    pass
except (A, B):
    pass)py",
     true},
    {R"py(try:
    pass
except A as b, c:
    pass
)py",
     false},
    {"1 <> 2", false},
    {"from __future__ import barry_as_FLUFL\n1 <> 2", true},
    {"from __future__ import barry_as_FLUFL\n1 != 2", false},
};

// Syntax from Python 3.12 to 3.14 (PEP 695, 696, 701, 750, 758), with what ast.parse in 3.14
// makes of it, and 3.15 syntax that 3.14 rejects.
const VerdictCase kNewerSyntaxCases[] = {
    {"type X = int", true},
    {"type X[T] = list[T]", true},
    {"type X[T: int, *Ts, **P] = tuple[T, *Ts]", true},
    {"type X[T: (int, str)] = T", true},
    {"type X[T = int, *Ts = *tuple[int], **P = [int]] = T", true},
    {"def f[T](x: T) -> T: pass", true},
    {"def f[T: int = bool](x): pass", true},
    {"class A[T]: pass", true},
    {"class A[T](B[T]): pass", true},
    {"type match = int", true},
    {"type type = int", true},
    {"type X[T,] = T", true},
    {R"py(x = f"{'a'}")py", true},
    {R"py(x = f"{"a"}")py", true},
    {R"py(x = f"{f"{x}"}")py", true},
    {R"py(x = f"""{
x  # comment
}""")py",
     true},
    {R"py(x = f"{x!r:{w}.{p}}")py", true},
    {R"py(x = f"{'\n'.join(a)}")py", true},
    {R"py(x = t"a")py", true},
    {R"py(x = t"{x}")py", true},
    {R"py(x = t"a" t"{b}")py", true},
    {R"py(x = t"{x!r:>{w}}")py", true},
    {R"py(x = t"{x=}")py", true},
    {R"py(x = tr"a\d")py", true},
    {R"py(try:
    pass
except A, B:
    pass)py",
     true},
    {R"py(try:
    pass
except* A, B:
    pass)py",
     true},
    {R"py(try:
    pass
except A,:
    pass)py",
     true},
    {"type X[] = int", false},
    {"type X[*Ts: int] = int", false},
    {"type X[**P: int] = int", false},
    {"type X = int = str", false},
    {"type X", false},
    {"type X[T] int", false},
    {"def f[](): pass", false},
    {R"py(x = t"a" "b")py", false},
    {R"py(x = "a" t"b")py", false},
    {R"py(x = t"a" f"b")py", false},
    {R"py(x = f"a" t"b")py", false},
    {R"py(x = t"a" b"b")py", false},
    {R"py(x = b"a" t"b")py", false},
    {R"py(x = t"{}")py", false},
    {R"py(x = t"{x!z}")py", false},
    {R"py(try:
    pass
except A, B as e:
    pass)py",
     false},
    {R"py(try:
    pass
except* A, B as e:
    pass)py",
     false},
    {"x = [*a for a in b]", false},
    {"x = {**a for a in b}", false},
    {"f(*a for a in b)", false},
    {"lazy import a", false},
    {R"py(x = f"{x:{y:{z}}}")py", true},
    {R"py(x = f"{x:{y:{z:{w}}}}")py", false},
    {R"py(x = f"{x!r }")py", true},
    {R"py(x = f"{x! r}")py", false},
    {R"py(x = f"{lambda x: 1}")py", false},
    {R"py(x = f"{x:=10}")py", true},
    {"def f(*args: *tuple[int, ...]): pass", true},
    {"type X[T] = lambda: T", true},
    {R"py(class A[T: int = int, *Ts = *tuple[int]]: pass
)py",
     true},
};

// Every case in the grammar table must get the verdict listed beside it.
TEST(ParserVerdict, MatchesCPython) {
  expect_verdicts(kGrammarCases);
}

// Runs the same check over the newer syntax table, including the forms that must still be
// rejected.
TEST(ParserVerdict, NewerSyntax) {
  expect_verdicts(kNewerSyntaxCases);
}

// ---- Messages and ranges ----

struct ErrorCase {
  // The exact text the error must carry.
  const char* source;
  const char* message;
  // Byte offset where the reported range starts. In "if x\n    pass\n" the newline after x is byte
  // 4, so that range is 4..5.
  uint32_t start;
  // Exclusive end offset. A range whose start equals its end marks a position, as at the end of
  // the source when a block is missing.
  uint32_t end;
};

TEST(ParserErrors, SayWhatWasExpectedAndPointAtTheToken) {
  // Worked offsets: in "x = 1\n    y = 2\n" the indent runs from byte 6 to 10. "class A:\n\n\n" is
  // 11 bytes long, so the missing block is reported as the empty range 11..11. The print statement
  // is flagged over all 13 of its bytes, and for "a, b += 1" the range 0..4 covers the tuple
  // target, not the operator.
  const ErrorCase cases[] = {
      {"if x\n    pass\n", "expected ':', found newline", 4, 5},
      {"x = (1 +)\n", "expected expression, found ')'", 8, 9},
      {"  x = 1\n", "unexpected indent", 0, 2},
      {"x = 1\n    y = 2\n", "unexpected indent", 6, 10},
      {"if x:\npass\n", "expected an indented block after 'if' statement on line 1", 6, 10},
      {"class A:\n\n\n", "expected an indented block after class definition on line 1", 11, 11},
      {"x = 1 2\n", "expected newline, found number '2'", 6, 7},
      {"print 'hello'\n", "Missing parentheses in call to 'print'. Did you mean print(...)?", 0,
       13},
      {"f() = 1\n", "cannot assign to function call", 0, 3},
      {"(a, b + 1) = c\n", "cannot assign to expression", 4, 9},
      {"for f() in x: pass\n", "cannot assign to function call", 4, 7},
      {"del a, f()\n", "cannot delete function call", 7, 10},
      {"a, b += 1\n", "'tuple' is an illegal expression for augmented assignment", 0, 4},
      {"(a, b): int\n", "only single target (not tuple) can be annotated", 0, 6},
      {"(a.b := 1)\n", "cannot use assignment expressions with attribute", 1, 4},
      {"x = yield = 1\n", "assignment to yield expression not possible", 4, 9},
      {"f(x=1, y)\n", "positional argument follows keyword argument", 7, 8},
      {"f(**k, y)\n", "positional argument follows keyword argument unpacking", 7, 8},
      {"f(**k, *a)\n", "iterable argument unpacking follows keyword argument unpacking", 7, 9},
      {"f(a, b for b in c)\n", "Generator expression must be parenthesized", 5, 6},
      {"def f(a=1, b): pass\n", "parameter without a default follows parameter with a default", 11,
       12},
      {"def f(*, **k): pass\n", "named parameters must follow bare *", 6, 7},
      {"def f(**k, a): pass\n", "parameters cannot follow var-keyword parameter", 11, 12},
      {"lambda *a, *b: 0\n", "* may appear only once", 11, 12},
      {"x = b'a' 'b'\n", "cannot mix bytes and nonbytes literals", 4, 12},
      {"x = f'{}'\n", "f-string: valid expression required before '}'", 7, 8},
      {"x = f'{a!x}'\n", "f-string: invalid conversion character 'x': expected 's', 'r', or 'a'", 9,
       10},
      {"x = a + not b\n", "'not' after an operator must be parenthesized", 8, 11},
      {"x = (*a)\n", "cannot use starred expression here", 5, 7},
      {"try:\n    pass\n", "expected 'except' or 'finally' block", 14, 14},
      {"match x:\n    case 1 + 2: pass\n", "imaginary number required in complex literal", 22, 23},
      {"match x:\n    case A(b=1, c): pass\n", "positional patterns follow keyword patterns", 25,
       26},
      {"match x:\n    case a as _: pass\n", "cannot use '_' as a target", 23, 24},
      {"x = 1 if 2\n", "expected 'else' after 'if' expression", 4, 10},
  };
  // Each source must fail, and the message and both offsets must match exactly; ASSERT_FALSE ends
  // the test at the first source that parses.
  for (const ErrorCase& c : cases) {
    auto module = parse_module(c.source);
    ASSERT_FALSE(module.ok()) << c.source;
    EXPECT_EQ(module.error().message, c.message) << c.source;
    EXPECT_EQ(module.error().start, c.start) << c.source;
    EXPECT_EQ(module.error().end, c.end) << c.source;
  }
}

// The unclosed call on the last line fails the whole parse, so no module comes back even for the
// valid def before it. The displayed error must state its byte range.
TEST(ParserErrors, ASyntaxErrorOnTheLastLineGivesNoTree) {
  auto module = parse_module("def f():\n    return 1\n\nx = f(\n");
  ASSERT_FALSE(module.ok());
  EXPECT_NE(module.error().display().find(" at byte range "), std::string::npos);
}

// ---- Tree shape ----

std::string dump_of(std::string_view source) {
  // Returns the dump, or the error text prefixed with "error: ". A failed parse then shows up as a
  // string mismatch in EXPECT_EQ instead of as a read through a missing module.
  auto module = parse_module(source);
  if (!module) return "error: " + module.error().display();
  return dump_module(module->body());
}

// An empty source gives an empty body, but the token stream still holds exactly one token, the
// EndOfFile marker.
TEST(ParserTree, EmptyFile) {
  auto module = parse_module("");
  ASSERT_TRUE(module.ok());
  EXPECT_TRUE(module->body().empty());
  ASSERT_EQ(module->tokens().size(), 1u);
  EXPECT_EQ(module->tokens()[0].kind(), TokenKind::EndOfFile);
}

// Offsets are bytes into the 52-byte source. The If ends at 51, after f and before the final
// newline, and each clause ends where its last statement ends.
TEST(ParserTree, IfKeepsElifAndElseClauses) {
  // An `else:` holding an `if` is an else clause with a separate If, not an elif.
  EXPECT_EQ(dump_of("if a:\n    b\nelif c:\n    d\nelse:\n    if e:\n        f\n"),
            R"(Module
  body:
    If 0..51
      test: Name 3..4 id='a' ctx=Load
      body:
        ExprStmt 10..11
          value: Name 10..11 id='b' ctx=Load
      clauses:
        Elif 12..25
          test: Name 17..18 id='c' ctx=Load
          body:
            ExprStmt 24..25
              value: Name 24..25 id='d' ctx=Load
        Else 26..51
          body:
            If 36..51
              test: Name 39..40 id='e' ctx=Load
              body:
                ExprStmt 50..51
                  value: Name 50..51 id='f' ctx=Load)");
}

// The def's range starts at the @ of its decorator, byte 0, while its name stays at 7..8. a,
// before the slash, goes to posonly. b's parameter range 18..24 covers its annotation but not its
// default at 27..28. d, after *c, is keyword-only.
TEST(ParserTree, DecoratedDefinitionStartsAtTheDecorator) {
  EXPECT_EQ(dump_of("@d\ndef f[T](a, /, b: int = 1, *c, d, **e) -> T:\n    pass\n"),
            R"(Module
  body:
    FunctionDef 0..56 name='f'@7..8 is_async=false
      decorator_list:
        Name 1..2 id='d' ctx=Load
      type_params:
        TypeVar 9..10 name='T'@9..10
      parameters: Parameters 12..40
        posonly:
          Parameter 12..13 name='a'@12..13
        args:
          Parameter 18..24 name='b'@18..19
            annotation: Name 21..24 id='int' ctx=Load
            default_value: NumberLiteral 27..28 kind=Int text='1'
        vararg: Parameter 31..32 name='c'@31..32
        kwonly:
          Parameter 34..35 name='d'@34..35
        kwarg: Parameter 39..40 name='e'@39..40
      returns: Name 45..46 id='T' ctx=Load
      body:
        Pass 52..56)");
}

// The for-else range 0..29 stops at the end of b, leaving out the trailing comment, the blank line
// and the comment line after it. For "def f(): pass;" the range ends at 13, after pass and before
// the semicolon.
TEST(ParserTree, CompoundStatementsEndWithTheirLastStatement) {
  auto module = parse_module("for x in y:\n    a\nelse:\n    b  # note\n\n# trailing\n");
  ASSERT_TRUE(module.ok());
  EXPECT_EQ(module->body()[0]->range, (TextRange{0, 29}));
  module = parse_module("def f(): pass;\n");
  ASSERT_TRUE(module.ok());
  EXPECT_EQ(module->body()[0]->range, (TextRange{0, 13}));
}

// In the first with, the parentheses group the items, giving two WithItems with the first spanning
// "a as b". In the second, (a, b) followed by as is a parenthesised Tuple expression, giving one
// item whose range starts at the opening parenthesis, byte 32.
TEST(ParserTree, ParenthesisedWithItemsAndParenthesisedExpression) {
  EXPECT_EQ(dump_of("with (a as b, c):\n    pass\nwith (a, b) as c:\n    pass\n"),
            R"(Module
  body:
    With 0..26 is_async=false
      items:
        WithItem 6..12
          context_expr: Name 6..7 id='a' ctx=Load
          optional_vars: Name 11..12 id='b' ctx=Store
        WithItem 14..15
          context_expr: Name 14..15 id='c' ctx=Load
      body:
        Pass 22..26
    With 27..53 is_async=false
      items:
        WithItem 32..43
          context_expr: Tuple 32..38 ctx=Load parenthesized=true
            elts:
              Name 33..34 id='a' ctx=Load
              Name 36..37 id='b' ctx=Load
          optional_vars: Name 42..43 id='c' ctx=Store
      body:
        Pass 49..53)");
}

// A generator that is the only argument takes the call's own parentheses. Its range 1..20 runs
// from ( to ) and shares its end with the Call, while the Comprehension 4..19 spans from for to
// the last condition.
TEST(ParserTree, GeneratorArgumentTakesTheCallParentheses) {
  EXPECT_EQ(dump_of("f(x for x in y if z)\n"), R"(Module
  body:
    ExprStmt 0..20
      value: Call 0..20
        func: Name 0..1 id='f' ctx=Load
        args:
          GeneratorExp 1..20
            elt: Name 2..3 id='x' ctx=Load
            generators:
              Comprehension 4..19 is_async=false
                target: Name 8..9 id='x' ctx=Store
                iter: Name 13..14 id='y' ctx=Load
                ifs:
                  Name 18..19 id='z' ctx=Load)");
}

// Assignment targets are Store, down to the Name inside the Starred. The del target is Del, while
// its value and slice stay Load. A slice leaves out any bound it does not have, so ::3 has only a
// step, and two slices in one subscript form an unparenthesised Tuple 24..32.
TEST(ParserTree, ContextsAndSlices) {
  EXPECT_EQ(dump_of("a, *b = c[0], d.e\ndel x[1:2, ::3]\n"), R"(Module
  body:
    Assign 0..17
      targets:
        Tuple 0..5 ctx=Store parenthesized=false
          elts:
            Name 0..1 id='a' ctx=Store
            Starred 3..5 ctx=Store
              value: Name 4..5 id='b' ctx=Store
      value: Tuple 8..17 ctx=Load parenthesized=false
        elts:
          Subscript 8..12 ctx=Load
            value: Name 8..9 id='c' ctx=Load
            slice: NumberLiteral 10..11 kind=Int text='0'
          Attribute 14..17 attr='e'@16..17 ctx=Load
            value: Name 14..15 id='d' ctx=Load
    Delete 18..33
      targets:
        Subscript 22..33 ctx=Del
          value: Name 22..23 id='x' ctx=Load
          slice: Tuple 24..32 ctx=Load parenthesized=false
            elts:
              Slice 24..27
                lower: NumberLiteral 24..25 kind=Int text='1'
                upper: NumberLiteral 26..27 kind=Int text='2'
              Slice 29..32
                step: NumberLiteral 31..32 kind=Int text='3')");
}

// A plain string next to an f-string merges into one FString whose parts keep source order. Plain
// parts keep their raw text, quotes included. The format spec after the colon splits into the
// Literal > and a nested Interpolation for c.
TEST(ParserTree, ImplicitConcatenationWithAnFString) {
  EXPECT_EQ(dump_of("x = \"a\" f\"{b!r:>{c}}\" \"d\"\n"), R"(Module
  body:
    Assign 0..25
      targets:
        Name 0..1 id='x' ctx=Store
      value: FString 4..25
        parts:
          StringPart 4..7 text='"a"'
          FormattedPart 8..21
            elements:
              Interpolation 10..20 conversion=r
                expression: Name 11..12 id='b' ctx=Load
                format_spec:
                  Literal 15..16 text='>'
                  Interpolation 16..19
                    expression: Name 17..18 id='c' ctx=Load
          StringPart 22..25 text='"d"')");
}

// Two adjacent plain strings stay one StringLiteral with two parts, decoded and joined on request,
// so 'a\n' "b" gives a, a newline, then b. B'\x41' decodes to A, so the bytes line yields xA, and
// \N{BULLET} becomes U+2022.
TEST(ParserTree, LiteralsKeepTheirKindAndDecodeOnRequest) {
  auto module = parse_module("'a\\n' \"b\"\nb'x' B'\\x41'\nu'\\N{BULLET}'\n");
  ASSERT_TRUE(module.ok());
  // Each of the three lines is an expression statement, so casting its body entry reaches the
  // literal.
  auto value = [&](size_t i) { return static_cast<const ExprStmt*>(module->body()[i])->value; };
  ASSERT_TRUE(value(0)->is<StringLiteral>());
  EXPECT_EQ(value(0)->as<StringLiteral>()->parts.size(), 2u);
  EXPECT_EQ(string_value(*value(0)->as<StringLiteral>()), "a\nb");
  ASSERT_TRUE(value(1)->is<BytesLiteral>());
  EXPECT_EQ(bytes_value(*value(1)->as<BytesLiteral>()), "xA");
  EXPECT_EQ(string_value(*value(2)->as<StringLiteral>()), "\u2022");
}

// The view form agrees with the copying form; it copies only what needs decoding.
TEST(ParserTree, StringValueViewsTheSourceUnlessDecodingChangesIt) {
  struct Case {
    std::string source;
    std::string value;
    // Whether the returned view points into the source text itself rather than at decoded bytes.
    bool views_source;
  };
  // The expectations show that a backslash (even in a raw literal), a CRLF, a named escape or a
  // second part forces a decoded copy. A single part with none of these, whether plain, raw or
  // triple-quoted with a bare LF, is viewed in place.
  const Case cases[] = {
      {"'plain text'\n", "plain text", true},
      {"r'raw {x}'\n", "raw {x}", true},
      {"'''a\nb'''\n", "a\nb", true},
      {"'''a\r\nb'''\n", "a\nb", false},
      {"'a\\tb'\n", "a\tb", false},
      {"r'a\\tb'\n", "a\\tb", false},
      {"'\\N{EM DASH}'\n", "\u2014", false},
      {"'ab' 'cd'\n", "abcd", false},
      {"('user@' \"example.com\")\n", "user@example.com", false},
      {"''\n", "", true},
  };
  // The buffer starts with text and is reused across cases, so each result must hold only that
  // literal's value and nothing the buffer held before.
  std::string buffer = "left over";
  for (const Case& c : cases) {
    auto module = parse_module(c.source);
    ASSERT_TRUE(module.ok()) << c.source;
    const auto* literal =
        static_cast<const ExprStmt*>(module->body()[0])->value->as<StringLiteral>();
    ASSERT_TRUE(literal) << c.source;
    // A view that is not into the source refers to decoded text. It is compared here, before the
    // next case writes to the buffer again.
    std::string_view value = string_value(*literal, buffer);
    EXPECT_EQ(value, c.value) << c.source;
    // The copying form must give the same value.
    EXPECT_EQ(string_value(*literal), c.value) << c.source;
    // The view counts as in the source when all of its bytes lie within c.source. The empty
    // literal '' expects this too, so even an empty value must point inside the source.
    const bool in_source = value.data() >= c.source.data() &&
                           value.data() + value.size() <= c.source.data() + c.source.size();
    EXPECT_EQ(in_source, c.views_source) << c.source;
  }
}

// The first case is an or-pattern of a sequence with a star capture and a mapping, plus a guard;
// the mapping's **kw is kept as a rest name, not as a subpattern. The second is a class pattern
// wrapped by "as q" into a MatchAs 75..89. The key's value -1+2j is a BinOp over a UnaryOp, and
// y=_ gives a MatchAs with no name.
TEST(ParserTree, MatchPatterns) {
  EXPECT_EQ(dump_of("match p:\n    case [1, *r] | {\"k\": -1+2j, **kw} if r:\n        pass\n"
                    "    case P(a, y=_) as q:\n        pass\n"),
            R"(Module
  body:
    Match 0..103
      subject: Name 6..7 id='p' ctx=Load
      cases:
        MatchCase 13..65
          pattern: MatchOr 18..46
            patterns:
              MatchSequence 18..25
                patterns:
                  MatchValue 19..20
                    value: NumberLiteral 19..20 kind=Int text='1'
                  MatchStar 22..24 name='r'@23..24
              MatchMapping 28..46 rest='kw'@43..45
                keys:
                  StringLiteral 29..32
                    parts:
                      StringPart 29..32 text='"k"'
                patterns:
                  MatchValue 34..39
                    value: BinOp 34..39 op=+
                      left: UnaryOp 34..36 op=-
                        operand: NumberLiteral 35..36 kind=Int text='1'
                      right: NumberLiteral 37..39 kind=Complex text='2j'
          guard: Name 50..51 id='r' ctx=Load
          body:
            Pass 61..65
        MatchCase 70..103
          pattern: MatchAs 75..89 name='q'@88..89
            pattern: MatchClass 75..84
              cls: Name 75..76 id='P' ctx=Load
              patterns:
                MatchAs 77..78 name='a'@77..78
              keywords:
                PatternKeyword 80..83 attr='y'@80..81
                  pattern: MatchAs 82..83
          body:
            Pass 99..103)");
}

// For "import a . b" the name text is normalised to a.b, while the alias range 7..17 still covers
// the written text from a through c. In "from .. x.y" the two dots give level 2, and the module
// text is x.y.
TEST(ParserTree, DottedImportNamesWrittenWithBlanksAreNormalised) {
  auto module = parse_module("import a . b as c\nfrom .. x.y import (z,)\n");
  ASSERT_TRUE(module.ok());
  const auto* import = module->body()[0]->as<Import>();
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->names[0].name.text, "a.b");
  EXPECT_EQ(import->names[0].range, (TextRange{7, 17}));
  const auto* from = module->body()[1]->as<ImportFrom>();
  ASSERT_NE(from, nullptr);
  EXPECT_EQ(from->module.text, "x.y");
  EXPECT_EQ(from->level, 2u);
  EXPECT_EQ(from->names[0].name.text, "z");
}

// ---- Soft keywords ----

std::vector<TokenKind> kinds_of_words(const ParsedModule& module, std::string_view word) {
  // Gathers, in token order, the kind of every token whose source text is exactly the word, so
  // each occurrence shows whether it was read as a name or as a keyword.
  std::vector<TokenKind> kinds;
  for (const Token& t : module.tokens()) {
    // substr takes the token's start and its length, end minus start.
    if (module.source().substr(t.start(), t.end() - t.start()) == word) kinds.push_back(t.kind());
  }
  return kinds;
}

TEST(ParserSoftKeywords, RelabelledOnlyWhereTheyActAsKeywords) {
  const std::string source =
      "match = 1\nmatch(x)\nmatch[x]: int = 2\nprint(match, case, type)\ntype(x)\n"
      "match x:\n    case case:\n        type = 3\n    case [match]:\n        pass\n"
      "type type = int\n";
  auto module = parse_module(source);
  ASSERT_TRUE(module.ok()) << module.error().display();
  using K = TokenKind;
  // match is a keyword only at the head of the match statement. As an assignment target, a callee,
  // an annotated subscript, an argument and the capture inside [match], it stays a Name.
  EXPECT_EQ(kinds_of_words(*module, "match"),
            (std::vector<K>{K::Name, K::Name, K::Name, K::Name, K::Match, K::Name}));
  // case is a keyword only at the start of each case clause. The capture named case after it and
  // the argument in print stay Names.
  EXPECT_EQ(kinds_of_words(*module, "case"), (std::vector<K>{K::Name, K::Case, K::Name, K::Case}));
  // In "type type = int" only the first type is a keyword. The second one, the assignment "type =
  // 3" in the case body, the call and the argument all stay Names.
  EXPECT_EQ(kinds_of_words(*module, "type"),
            (std::vector<K>{K::Name, K::Name, K::Name, K::Type, K::Name}));
}

// ---- Structural properties over real code ----

// Checks, for every node and part: start <= end, the range lies inside the enclosing node's,
// starts never decrease in the walker's (source) order, and ranges begin at the start of a
// token and end at the end of one.
class RangeChecker : public RecursiveVisitor<RangeChecker> {
 public:
  // Collects every token's start and end offsets into separate sorted vectors, so that enter can
  // test with binary_search whether a range edge falls on a token boundary.
  RangeChecker(const ParsedModule& module) {
    for (const Token& t : module.tokens()) {
      starts_.push_back(t.start());
      ends_.push_back(t.end());
    }
    std::sort(starts_.begin(), starts_.end());
    std::sort(ends_.begin(), ends_.end());
  }
  // One line per violation: the kind, start..end, and the rule that failed.
  std::vector<std::string> problems;

  // enter checks the range and pushes it as the parent of everything visited inside; leave pops it
  // once the children are done. Expressions and patterns are handled the same way.
  void visit_stmt(const Stmt& s) {
    enter(kind_name(s.kind), s.range);
    RecursiveVisitor::visit_stmt(s);
    leave();
  }
  void visit_expr(const Expr& e) {
    enter(kind_name(e.kind), e.range);
    RecursiveVisitor::visit_expr(e);
    leave();
  }
  void visit_pattern(const Pattern& p) {
    enter(kind_name(p.kind), p.range);
    RecursiveVisitor::visit_pattern(p);
    leave();
  }
  void visit_parameters(const Parameters& p) {
    // Parameters is the only node allowed an empty range; every other visitor uses the default.
    enter("Parameters", p.range, true);
    walk_parameters(p);
    leave();
  }
  // A parameter's range is Python's `arg`: the default follows it.
  void visit_parameter(const Parameter& p) {
    enter("Parameter", p.range);
    if (p.annotation) visit_expr(*p.annotation);
    // leave runs before the default is visited. The default is therefore checked against
    // Parameters, not against the Parameter range it lies outside of.
    leave();
    if (p.default_value) visit_expr(*p.default_value);
  }
  void visit_keyword(const Keyword& k) {
    wrap("Keyword", k.range, [&] { visit_expr(*k.value); });
  }
  void visit_alias(const Alias& a) {
    // An alias has no children, so only its own range is checked.
    wrap("Alias", a.range, [] {});
  }
  void visit_except_handler(const ExceptHandler& h) {
    wrap("ExceptHandler", h.range, [&] { walk_except_handler(h); });
  }
  void visit_elif_else_clause(const ElifElseClause& c) {
    wrap("ElifElseClause", c.range, [&] { walk_elif_else_clause(c); });
  }
  void visit_with_item(const WithItem& i) {
    wrap("WithItem", i.range, [&] { walk_with_item(i); });
  }
  void visit_match_case(const MatchCase& c) {
    wrap("MatchCase", c.range, [&] { walk_match_case(c); });
  }
  void visit_comprehension(const Comprehension& c) {
    wrap("Comprehension", c.range, [&] { walk_comprehension(c); });
  }
  void visit_type_param(const TypeParam& p) {
    wrap("TypeParam", p.range, [&] { walk_type_param(p); });
  }
  void visit_pattern_keyword(const PatternKeyword& k) {
    wrap("PatternKeyword", k.range, [&] { visit_pattern(*k.pattern); });
  }
  void visit_fstring_element(const FStringElement& e) {
    wrap("FStringElement", e.range, [&] { walk_fstring_element(e); });
  }

 private:
  // Runs the range check around child visits passed in as a callable. It serves the parts that are
  // not statements, expressions or patterns.
  template <class F>
  void wrap(std::string_view what, TextRange range, F&& children) {
    enter(what, range);
    children();
    leave();
  }
  // Records problems but never stops the walk. Every range is pushed whatever it reported, so each
  // leave stays matched with an enter.
  void enter(std::string_view what, TextRange r, bool may_be_empty = false) {
    auto problem = [&](std::string_view text) {
      problems.push_back(std::string(what) + " " + std::to_string(r.start) + ".." +
                         std::to_string(r.end) + ": " + std::string(text));
    };
    // A start past the end is always reported; an empty range is reported unless may_be_empty is
    // set.
    if (r.start > r.end || (r.start == r.end && !may_be_empty)) problem("empty or inverted");
    // Only the innermost enclosing range is compared. Containment in the outer ranges follows from
    // each parent having been checked against its own parent.
    if (!stack_.empty() && (r.start < stack_.back().start || r.end > stack_.back().end)) {
      problem("outside its parent");
    }
    // last_start_ runs across the whole walk, not per parent, so the visit order must be source
    // order. An equal start passes, as for a child beginning where its parent does.
    if (r.start < last_start_) problem("starts before the previous node");
    last_start_ = r.start;
    // Empty ranges skip both token checks, since a position between tokens does not have to be a
    // token edge.
    if (r.start != r.end && !std::binary_search(starts_.begin(), starts_.end(), r.start)) {
      problem("starts inside a token");
    }
    if (r.start != r.end && !std::binary_search(ends_.begin(), ends_.end(), r.end)) {
      problem("ends inside a token");
    }
    // Pushed even when a problem was recorded, so the stack stays in step with the walk.
    stack_.push_back(r);
  }
  void leave() { stack_.pop_back(); }

  // Sorted start offsets of all tokens, searched by enter.
  std::vector<uint32_t> starts_;
  // Sorted end offsets of all tokens.
  std::vector<uint32_t> ends_;
  // Ranges of the nodes now being visited, innermost last.
  std::vector<TextRange> stack_;
  // Start of the last node entered anywhere in the tree, not just under the current parent.
  uint32_t last_start_ = 0;
};

// Asks python3, through the shell, for its standard library path, with stderr discarded. An empty
// string means no path: popen failed, or python3 printed nothing.
std::string python_stdlib_dir() {
  FILE* pipe = popen(
      "python3 -c 'import sysconfig; print(sysconfig.get_paths()[\"stdlib\"])' 2>/dev/null", "r");
  if (!pipe) return "";
  char buffer[4096];
  std::string out;
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Parses every .py file under the standard library and checks each tree with RangeChecker.
TEST(ParserProperties, RangesNestGrowAndFollowTokensAcrossTheStandardLibrary) {
  std::string dir = python_stdlib_dir();
  // Skips rather than fails when python3 or its standard library directory cannot be found.
  if (dir.empty() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "no python3 stdlib";
  size_t parsed = 0;
  size_t reported = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string path = entry.path().string();
    // Only regular files ending in .py are parsed.
    if (!entry.is_regular_file() || entry.path().extension() != ".py") continue;
    // Any path containing site-packages is left out, keeping to the standard library's own files.
    if (path.find("site-packages") != std::string::npos) continue;
    auto source = read_text_file(path);
    // Unreadable files are skipped without failing the test.
    if (!source) continue;
    auto module = parse_module(*source);
    if (!module) continue;  // the standard library's deliberately broken test files
    ++parsed;
    RangeChecker checker(*module);
    checker.visit_body(module->body());
    for (const std::string& problem : checker.problems) {
      // reported counts every problem, but only the first 20 become failure messages. One repeated
      // problem then does not flood the output, and the final count still shows the total.
      if (++reported <= 20) ADD_FAILURE() << path << ": " << problem;
    }
  }
  // Requires more than 1000 parsed files, so a run that skipped nearly everything still fails.
  EXPECT_GT(parsed, 1000u);
  EXPECT_EQ(reported, 0u);
}

// ---- Depth limits and hostile input ----

std::string repeat(std::string_view piece, size_t n) {
  // Concatenates n copies of piece after reserving the final size; n = 0 gives an empty string.
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// A visitor that touches every node with the default walkers.
struct NodeCounter : RecursiveVisitor<NodeCounter> {
  // Counts expression nodes only. Statements and the other parts are still walked by the default
  // visitors, which is how every expression is reached.
  size_t exprs = 0;
  void visit_expr(const Expr& e) {
    // Counts before descending, then lets the base class walk the children.
    ++exprs;
    RecursiveVisitor::visit_expr(e);
  }
};

TEST(ParserLimits, LongChainsParseAndWalk) {
  // CPython accepts 1,000-term chains; trees this tall must also walk and dump.
  const std::string sources[] = {
      "x = " + repeat("a + ", 1000) + "a\n",         "x = a" + repeat(".b", 1000) + "\n",
      "x = f" + repeat("()", 1000) + "\n",           "x = a" + repeat("[0]", 1000) + "\n",
      "x = " + repeat("not ", 1000) + "a\n",         "x = " + repeat("-", 1000) + "a\n",
      "x = " + repeat("a ** ", 1000) + "a\n",        "x = " + repeat("lambda: ", 1000) + "a\n",
      "x = " + repeat("a if b else ", 1000) + "c\n", "x = " + repeat("a < ", 1000) + "a\n",
      "x = " + repeat("a or ", 1000) + "a\n",
  };
  // Each source must parse. More than 1000 counted expressions shows the walk reached the whole
  // chain; the a + chain, for example, gives 1000 BinOps plus 1001 names. The dump must not be
  // empty either.
  for (const std::string& source : sources) {
    auto module = parse_module(source);
    ASSERT_TRUE(module.ok()) << source.substr(0, 40) << ": " << module.error().display();
    NodeCounter counter;
    counter.visit_body(module->body());
    EXPECT_GT(counter.exprs, 1000u);
    EXPECT_FALSE(dump_module(module->body()).empty());
  }
}

TEST(ParserLimits, TreesAtTheLimitWalkAndDeeperOnesAreRejected) {
  // Each shape nests one level per repetition: with limit - 1 repetitions the value's tree is
  // exactly as tall as the limit allows; one more is a syntax error.
  struct Shape {
    const char* prefix;
    const char* piece;
    const char* suffix;
  };
  const Shape shapes[] = {
      {"x = ", "a + ", "a\n"},  {"x = ", "not ", "a\n"},     {"x = ", "-", "a\n"},
      {"x = ", "a ** ", "a\n"}, {"x = ", "lambda: ", "a\n"}, {"x = ", "a if b else ", "c\n"},
      {"x = a", ".b", "\n"},    {"x = f", "()", "\n"},       {"x = a", "[0]", "\n"},
  };
  // n repetitions give a tree exactly as tall as kMaxNestingDepth allows; n + 1 repetitions make
  // it one level too tall.
  const size_t n = kMaxNestingDepth - 1;
  for (const Shape& shape : shapes) {
    const std::string at_limit = shape.prefix + repeat(shape.piece, n) + shape.suffix;
    auto module = parse_module(at_limit);
    ASSERT_TRUE(module.ok()) << shape.piece << ": " << module.error().display();
    NodeCounter counter;
    counter.visit_body(module->body());
    // Each repetition adds at least one expression node, so the count must exceed n.
    EXPECT_GT(counter.exprs, n);
    EXPECT_FALSE(dump_module(module->body()).empty());

    const std::string beyond = shape.prefix + repeat(shape.piece, n + 1) + shape.suffix;
    auto rejected = parse_module(beyond);
    ASSERT_FALSE(rejected.ok()) << shape.piece;
    // Every shape that goes one level beyond the limit fails with this exact message.
    EXPECT_EQ(rejected.error().message, "expression nested too deeply") << shape.piece;
  }
}

TEST(ParserLimits, DeepRecursionIsASyntaxErrorNotACrash) {
  // 100,000 levels is far beyond any depth the parser accepts, so each source must come back as a
  // syntax error rather than exhausting the stack. Only the verdict is checked, not the message.
  const size_t n = 100000;
  // Covers grouping, a run of unclosed brackets, prefix operators, the right-associative power,
  // lambdas, conditionals, a left-associative sum, attribute and call chains, await, and lambdas
  // nested in parameter defaults.
  const std::string sources[] = {
      repeat("(", n) + repeat(")", n) + "\n",
      repeat("[", n) + "\n",
      "x = " + repeat("not ", n) + "a\n",
      "x = " + repeat("-", n) + "a\n",
      "x = " + repeat("~+", n) + "a\n",
      "x = " + repeat("a ** ", n) + "a\n",
      "x = " + repeat("lambda: ", n) + "a\n",
      "x = " + repeat("a if b else ", n) + "c\n",
      "x = " + repeat("a + ", n) + "a\n",
      "x = a" + repeat(".b", n) + "\n",
      "x = f" + repeat("()", n) + "\n",
      "x = " + repeat("await ", n) + "a\n",
      "def f(a=" + repeat("lambda a=", n) + "0): pass\n",
  };
  for (const std::string& source : sources) {
    auto module = parse_module(source);
    EXPECT_FALSE(module.ok()) << source.substr(0, 40);
  }
}

TEST(ParserLimits, ATenMegabyteLine) {
  // 3.5 million "1, " pieces make a line of about 10.5 MB, and the trailing comma before ] is
  // allowed. A list this wide, unlike a deep tree, must not hit any limit.
  std::string source = "x = [" + repeat("1, ", 3'500'000) + "]\n";
  auto module = parse_module(source);
  ASSERT_TRUE(module.ok());
  const auto* list = static_cast<const Assign*>(module->body()[0])->value->as<List>();
  ASSERT_NE(list, nullptr);
  // Every element is kept.
  EXPECT_EQ(list->elts.size(), 3'500'000u);
}

TEST(ParserRobustness, UnterminatedConstructsAtEndOfFile) {
  // Each input stops in the middle of a construct, mostly without a final newline. There are open
  // brackets, unfinished strings and f-strings, a decorator with nothing after it, block headers
  // with no block, and a lone backslash. Each must come back as a syntax error.
  const char* sources[] = {
      "x = (",
      "x = [1,",
      "def f(",
      "def f(a, *",
      "class A(",
      "if x:",
      "if x:\n",
      "while x:\n    ",
      "x = {1:",
      "x = 'abc",
      "x = \"\"\"abc",
      "x = f'{",
      "x = f'{a!",
      "x = f'{a:",
      "x = t'{a",
      "@",
      "@a",
      "lambda",
      "lambda x",
      "match x:\n",
      "match x:\n    case",
      "try:\n    pass\nexcept",
      "from",
      "from a import (b,",
      "import",
      "x = a if b",
      "x = a if b else",
      "for x in",
      "with a as",
      "x: ",
      "del",
      "async",
      "\\",
      "x = 1 +",
      "type X[",
  };
  for (const char* source : sources) {
    auto module = parse_module(source);
    EXPECT_FALSE(module.ok()) << source;
  }
}

TEST(ParserRobustness, RandomInputNeverCrashes) {
  // Random bytes drawn mostly from Python's punctuation, keywords and layout, plus
  // mutations of valid code; each input must give a tree or a syntax error.
  const std::vector<std::string> pieces = {"(",           ")",
                                           "[",           "]",
                                           "{",           "}",
                                           ":",           ",",
                                           ";",           ".",
                                           "...",         "->",
                                           ":=",          "=",
                                           "==",          "+",
                                           "-",           "*",
                                           "**",          "/",
                                           "//",          "%",
                                           "@",           "|",
                                           "&",           "^",
                                           "~",           "<",
                                           ">",           "!",
                                           "\n",          "\n    ",
                                           " ",           "\t",
                                           "\\\n",        "#c\n",
                                           "'s'",         "\"\"\"d\"\"\"",
                                           "f'{",         "}'",
                                           "f'",          "t'{x}'",
                                           "b'x'",        "1",
                                           "0x1f",        "1.5",
                                           "2j",          "x",
                                           "_",           "match",
                                           "case",        "type",
                                           "if",          "else",
                                           "elif",        "for",
                                           "in",          "while",
                                           "def",         "class",
                                           "lambda",      "yield",
                                           "await",       "async",
                                           "with",        "as",
                                           "try",         "except",
                                           "finally",     "return",
                                           "not",         "and",
                                           "or",          "is",
                                           "None",        "del",
                                           "import",      "from",
                                           "global",      "pass",
                                           "raise",       "\xc3\xa9",
                                           "\xe2\x82\xac"};
  // A fixed seed feeds the same inputs on every run, so a crash can be reproduced. Results are
  // ignored: the test fails only if parsing does not return.
  std::mt19937 rng(12345);
  for (int i = 0; i < 3000; ++i) {
    std::string source;
    // Takes 0 to 59 pieces, so a source can be empty.
    size_t n = rng() % 60;
    for (size_t j = 0; j < n; ++j) source += pieces[rng() % pieces.size()];
    (void)parse_module(source);
  }
  // Second phase: ten single mutations of each grammar case.
  for (const VerdictCase& c : kGrammarCases) {
    std::string base = c.source;
    // Every mutation starts from the unmodified case, so edits do not pile up. The empty-base
    // check keeps rng() % size from dividing by zero.
    for (int k = 0; k < 10 && !base.empty(); ++k) {
      std::string mutated = base;
      size_t at = rng() % mutated.size();
      if (rng() % 2) {
        // Deletes 1 to 3 bytes at a valid position; std::string::erase stops at the end if fewer
        // bytes remain.
        mutated.erase(at, 1 + rng() % 3);
      } else {
        mutated.insert(at, pieces[rng() % pieces.size()]);
      }
      (void)parse_module(mutated);
    }
  }
  // Third phase: 500 sources of up to 199 bytes drawn from the whole ASCII range, NUL and control
  // characters included.
  for (int i = 0; i < 500; ++i) {
    std::string source;
    size_t n = rng() % 200;
    for (size_t j = 0; j < n; ++j) source += static_cast<char>(rng() % 128);
    (void)parse_module(source);
  }
}

}  // namespace
}  // namespace tw::py
