/*
 * Derives from one parsed function definition its parameter count, how many parameters carry
 * annotations and whether the return does, and the physical size of an opening docstring.
 * receiver_of first settles whether one implicit receiver is present, and signature_of then leaves
 * that receiver out of the annotation figures while still counting it among the parameters.
 */
#include "metrics/signature.hpp"

#include <algorithm>

namespace tw::metrics {

namespace {

bool is_staticmethod(const py::FunctionDef& def) {
  // Compares the decorator's terminal name, so a dotted `x.staticmethod` also matches while a
  // called `staticmethod()` does not.
  return std::ranges::any_of(def.decorator_list, [](const py::Expr* decorator) {
    return terminal_name(*decorator) == "staticmethod";
  });
}

// Decided from the signature alone: any function whose first positional parameter is named
// `self` or `cls` has one, unless it is a static method.
uint64_t receiver_of(const py::FunctionDef& def) {
  if (is_staticmethod(def)) return 0;
  const py::Parameters& params = *def.parameters;
  // Keyword-only parameters never supply the receiver: in `def f(*, self)` both lists are empty
  // and the result is 0.
  const py::Parameter* first = !params.posonly.empty() ? &params.posonly.front()
                               : !params.args.empty()  ? &params.args.front()
                                                       : nullptr;
  if (!first) return 0;
  return first->name.text == "self" || first->name.text == "cls" ? 1 : 0;
}

}  // namespace

Signature signature_of(const py::FunctionDef& def) {
  const py::Parameters& params = *def.parameters;
  Signature sig;
  sig.receiver = receiver_of(def);
  uint64_t named = params.posonly.size() + params.args.size() + params.kwonly.size();
  // `*args` and `**kwargs` add to params but never to the annotatable or typed figures: `def
  // m(self, a: int, *rest)` gives params 3, receiver 1, annotatable 1, typed 1.
  sig.params = named + (params.vararg ? 1 : 0) + (params.kwarg ? 1 : 0);
  sig.annotatable_params = named - sig.receiver;
  uint64_t skip = sig.receiver;
  for (auto list : {params.posonly, params.args, params.kwonly}) {
    for (const py::Parameter& param : list) {
      if (skip > 0) {
        --skip;
        continue;
      }
      if (param.annotation) ++sig.typed_params;
    }
  }
  sig.has_return_annotation = def.returns != nullptr;
  return sig;
}

Docstring docstring_figures(py::StmtList body, const LineTable& lines) {
  const py::StringLiteral* literal = docstring_of(body);
  if (!literal) return {};
  return {true, std::max<uint64_t>(1, lines.lines_in(literal->range.start, literal->range.end))};
}

}  // namespace tw::metrics
