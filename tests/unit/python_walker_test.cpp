// RecursiveVisitor: the default walk reaches every expression in source order, and overrides
// prune or catch whole families of nodes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "python/python.hpp"
#include "python/visitor.hpp"

namespace tw::py {
namespace {

// Every name n01..n99 is a Name node; they appear in this order in the source, in every place
// an expression can hide: decorators, type parameters, annotations before defaults, keywords
// between starred arguments, the body of a conditional expression before its test, f-string
// format specs, patterns and guards.
const char* const kEverywhere = R"py(
@n01.deco(n02)
def f[T: n03 = n04](a: n05 = n06, *args: n07, k: n08 = n09, **kw: n10) -> n11:
    x = n12 if n13 else n14
    y: n15 = n16
    n17 += n18
    del n19[n20]
    assert n21, n22
    raise n23 from n24
    return n25(n26, *n27, key=n28, *n29, **n30)
class C(n31, metaclass=n32, *n33, **n34):
    type Alias[U: n35] = n36
for n37 in n38:
    pass
else:
    n39
while n40:
    n41
if n42:
    n43
elif n44:
    n45
else:
    n46
with n47 as n48, n49:
    pass
try:
    n50
except n51 as e:
    n52
except (n53, n54):
    pass
else:
    n55
finally:
    n56
match n57:
    case [1, n58.x] | {n59.k: _} if n60:
        n61
    case n62.C(n63.v, a=n64.w):
        pass
z = [n65 for n66 in n67 if n68]
z = {n69: n70 for n71, n72 in n73}
z = {n74: n75, **n76, n77: n78}
z = lambda p=n79: n80
z = f"{n81!r:{n82}} {n83=}"
z = n84[n85:n86:n87, n88]
z = (n89 := n90)
z = [*n91, n92]
async def g():
    await n93
    yield n94
    yield from n95
z = n96 < n97 < n98
z = n99.attr
)py";

bool is_numbered(std::string_view id) {
  return id.size() == 3 && id[0] == 'n' && std::isdigit(static_cast<unsigned char>(id[1])) &&
         std::isdigit(static_cast<unsigned char>(id[2]));
}

struct NameCollector : RecursiveVisitor<NameCollector> {
  std::vector<std::string> ids;
  void visit_name(const Name& name) {
    if (is_numbered(name.id)) ids.emplace_back(name.id);
  }
};

TEST(Walker, ReachesEveryExpressionInSourceOrder) {
  std::string source = kEverywhere;
  auto module = parse_module(source);
  ASSERT_TRUE(module.ok()) << module.error().display();
  NameCollector collector;
  collector.visit_body(module->body());
  std::vector<std::string> expected;
  for (int i = 1; i <= 99; ++i) {
    expected.push_back((i < 10 ? "n0" : "n") + std::to_string(i));
  }
  EXPECT_EQ(collector.ids, expected);
}

// A visitor that does not walk into functions or lambdas sees only the module-level code.
struct TopLevelNames : RecursiveVisitor<TopLevelNames> {
  std::vector<std::string> ids;
  void visit_function_def(const FunctionDef&) {}
  void visit_lambda(const Lambda&) {}
  void visit_name(const Name& name) { ids.emplace_back(name.id); }
};

TEST(Walker, AnOverrideThatDoesNotWalkPrunesTheSubtree) {
  std::string source =
      "a = 1\ndef f(x=b):\n    c = 2\n    def g(): d\nclass K:\n    def m(self): e\n"
      "    h = lambda: i\nj\n";
  auto module = parse_module(source);
  ASSERT_TRUE(module.ok());
  TopLevelNames visitor;
  visitor.visit_body(module->body());
  EXPECT_EQ(visitor.ids, (std::vector<std::string>{"a", "h", "j"}));
}

// Overriding visit_stmt catches every statement, nested ones included, before its children.
struct StatementKinds : RecursiveVisitor<StatementKinds> {
  std::vector<std::string> kinds;
  void visit_stmt(const Stmt& stmt) {
    kinds.emplace_back(kind_name(stmt.kind));
    RecursiveVisitor::visit_stmt(stmt);
  }
};

TEST(Walker, FamilyOverridesSeeNestedNodesInPreOrder) {
  std::string source =
      "if a:\n    pass\nelif b:\n    x = 1\nelse:\n    try:\n        return\n"
      "    except E:\n        break\n    finally:\n        continue\n"
      "match m:\n    case 1:\n        del d\n";
  auto module = parse_module(source);
  ASSERT_TRUE(module.ok());
  StatementKinds visitor;
  visitor.visit_body(module->body());
  EXPECT_EQ(visitor.kinds, (std::vector<std::string>{"If", "Pass", "Assign", "Try", "Return",
                                                     "Break", "Continue", "Match", "Delete"}));
}

}  // namespace
}  // namespace tw::py
