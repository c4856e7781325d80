// collect_functions, collect_classes and for_each_child_block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python/python.hpp"

namespace tw::py {
namespace {

// Every compound statement kind holds a definition here: if/elif/else, try with except, else and
// finally, except*, match cases, for-else, while-else and with, plus a decorated def. Lambdas at
// module level, in a default, in the return annotation and in a body, and a string annotation that
// reads like a def, must all yield nothing: only def, async def and class statements count.
const char* const kNested = R"py(
if x:
    class A:
        def m(self):
            def inner(): pass
        async def am(self): pass
elif v:
    def in_elif(): pass
else:
    def in_else_clause(): pass
try:
    def in_try(): pass
except E:
    def in_except(): pass
except F:
    pass
else:
    def in_try_else(): pass
finally:
    def in_finally(): pass
try:
    pass
except* G:
    def in_except_star(): pass
match y:
    case 1:
        def in_case(): pass
    case _:
        class InCase: pass
for i in z:
    def in_for(): pass
else:
    class InForElse: pass
while w:
    pass
else:
    def in_while_else(): pass
with c:
    @decorator
    def in_with(): pass
f = lambda: 0
def outer(a=lambda: 0, b: "def not_me(): pass" = None) -> (lambda: 0):
    g = lambda: 1
    class Local:
        def method(self): pass
)py";

// Copies each definition's name text so that a whole collection compares in one EXPECT_EQ; the
// auto parameter lets the same helper take both the FunctionDef and the ClassDef vectors.
std::vector<std::string> names_of(const auto& defs) {
  std::vector<std::string> names;
  for (const auto* def : defs) names.emplace_back(def->name.text);
  return names;
}

// The expected order is pre-order. A definition comes before those nested in it (m before inner),
// and inner comes before am, so m's body is finished before its next sibling is visited. From the
// last def only outer and the method of Local appear; its lambdas and its string annotation add
// nothing.
TEST(Collect, DefinitionsAtAnyDepthInSourcePreOrder) {
  std::string source = kNested;
  auto module = parse_module(source);
  ASSERT_TRUE(module.ok()) << module.error().display();

  std::vector<const FunctionDef*> functions;
  collect_functions(module->body(), functions);
  EXPECT_EQ(names_of(functions),
            (std::vector<std::string>{"m", "inner", "am", "in_elif", "in_else_clause", "in_try",
                                      "in_except", "in_try_else", "in_finally", "in_except_star",
                                      "in_case", "in_for", "in_while_else", "in_with", "outer",
                                      "method"}));

  std::vector<const ClassDef*> classes;
  collect_classes(module->body(), classes);
  EXPECT_EQ(names_of(classes), (std::vector<std::string>{"A", "InCase", "InForElse", "Local"}));
}

// The statement holding each function of kNested directly, named by its kind and, for a
// definition, its name.
TEST(Collect, EnclosingStatementOfEachDefinition) {
  std::string source = kNested;
  auto module = parse_module(source);
  ASSERT_TRUE(module.ok()) << module.error().display();
  std::vector<const FunctionDef*> functions;
  collect_functions(module->body(), functions);
  // A null owner means the definition sits directly in the module body. Otherwise the result is
  // the owner's kind, with its name added when the owner is itself a class or a function.
  auto describe = [](const Stmt* owner) -> std::string {
    if (owner == nullptr) return "module";
    std::string kind(kind_name(owner->kind));
    if (const auto* cls = owner->as<ClassDef>()) return kind.append(" ").append(cls->name.text);
    if (const auto* fn = owner->as<FunctionDef>()) return kind.append(" ").append(fn->name.text);
    return kind;
  };
  std::vector<std::string> owners;
  // The owner is the nearest enclosing statement, not a clause. in_elif and in_except_star report
  // the If and the Try, and the decorated in_with reports the With.
  for (const FunctionDef* def : functions) {
    std::string line(def->name.text);
    owners.push_back(
        line.append(" in ").append(describe(enclosing_statement(module->body(), *def))));
  }
  EXPECT_EQ(owners,
            (std::vector<std::string>{
                "m in ClassDef A", "inner in FunctionDef m", "am in ClassDef A", "in_elif in If",
                "in_else_clause in If", "in_try in Try", "in_except in Try", "in_try_else in Try",
                "in_finally in Try", "in_except_star in Try", "in_case in Match", "in_for in For",
                "in_while_else in While", "in_with in With", "outer in module",
                "method in ClassDef Local"}));

  // A statement of another tree is not found.
  auto other = parse_module(source);
  ASSERT_TRUE(other.ok());
  // Both trees come from the same text, so this statement matches the first tree's first statement
  // in content. Finding nothing shows that the search goes by which node it is, not by what it
  // contains.
  EXPECT_EQ(enclosing_statement(module->body(), *other->body()[0]), nullptr);
}

// The second call appends b after a without clearing the vector, and collect_functions passes over
// class C.
TEST(Collect, AppendsToWhatTheCallerHas) {
  std::string first = "def a(): pass\n";
  std::string second = "def b(): pass\nclass C: pass\n";
  auto m1 = parse_module(first);
  auto m2 = parse_module(second);
  ASSERT_TRUE(m1.ok() && m2.ok());
  std::vector<const FunctionDef*> functions;
  collect_functions(m1->body(), functions);
  collect_functions(m2->body(), functions);
  EXPECT_EQ(names_of(functions), (std::vector<std::string>{"a", "b"}));
}

TEST(Collect, NothingInAFileWithoutDefinitions) {
  // An empty file, a file of lambdas only and a lone comment each leave both vectors empty.
  for (std::string source : {"", "x = lambda: 0\nprint([lambda: 1])\n", "# only a comment\n"}) {
    auto module = parse_module(source);
    ASSERT_TRUE(module.ok());
    std::vector<const FunctionDef*> functions;
    std::vector<const ClassDef*> classes;
    collect_functions(module->body(), functions);
    collect_classes(module->body(), classes);
    EXPECT_TRUE(functions.empty()) << source;
    EXPECT_TRUE(classes.empty()) << source;
  }
}

// The first statement of each nested block, as a name, in the order the blocks are visited.
std::vector<std::string> child_blocks(const ParsedModule& module) {
  // Visits only the direct child blocks of the first top-level statement. A block whose first
  // statement is not a bare name records "?", so the mismatch shows up in the comparison.
  std::vector<std::string> firsts;
  for_each_child_block(*module.body()[0], [&](StmtList body) {
    const auto* expr = body[0]->as<ExprStmt>();
    const auto* name = expr ? expr->value->as<Name>() : nullptr;
    firsts.emplace_back(name ? name->id : "?");
  });
  return firsts;
}

TEST(Collect, ChildBlocksInSourceOrder) {
  struct Case {
    const char* source;
    std::vector<std::string> blocks;
  };
  // Each elif, each except handler and each match case gives its own block. A with of two items
  // still gives one block, and a simple statement gives none.
  const Case cases[] = {
      {"if a:\n    b1\nelif c:\n    b2\nelif d:\n    b3\nelse:\n    b4\n",
       {"b1", "b2", "b3", "b4"}},
      {"try:\n    b1\nexcept A:\n    b2\nexcept B:\n    b3\nelse:\n    b4\nfinally:\n    b5\n",
       {"b1", "b2", "b3", "b4", "b5"}},
      {"try:\n    b1\nfinally:\n    b2\n", {"b1", "b2"}},
      {"for x in y:\n    b1\nelse:\n    b2\n", {"b1", "b2"}},
      {"while x:\n    b1\n", {"b1"}},
      {"async def f():\n    b1\n", {"b1"}},
      {"class A:\n    b1\n", {"b1"}},
      {"with a, b:\n    b1\n", {"b1"}},
      {"match x:\n    case 1:\n        b1\n    case _:\n        b2\n", {"b1", "b2"}},
      {"x = 1\n", {}},
  };
  for (const Case& c : cases) {
    std::string source = c.source;
    auto module = parse_module(source);
    ASSERT_TRUE(module.ok()) << c.source;
    EXPECT_EQ(child_blocks(*module), c.blocks) << c.source;
  }
}

}  // namespace
}  // namespace tw::py
