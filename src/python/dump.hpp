// A readable, indented rendering of the syntax tree for debugging (`tarnwick parse`) and tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "python/ast.hpp"

namespace tw::py {

// One line per node: its kind, byte range and scalar fields; child nodes follow, indented
// under the name of the field that holds them. Absent children and empty lists are left out.
//
//   Module
//     body:
//       Assign 0..5
//         targets:
//           Name 0..1 id='x' ctx=Store
//         value: NumberLiteral 4..5 kind=Int text='1'
std::string dump_module(StmtList body);
// The same text, handed to `sink` piece by piece as it is rendered.
using DumpSink = std::function<void(std::string_view)>;
void dump_module(StmtList body, const DumpSink& sink);
std::string dump_stmt(const Stmt& stmt);
std::string dump_expr(const Expr& expr);
std::string dump_pattern(const Pattern& pattern);

}  // namespace tw::py
