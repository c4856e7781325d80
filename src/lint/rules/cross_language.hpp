// What the project pass needs of TWK250 to judge a listed name against the whole run: a listed
// name that some file gives meaning to (`def length(self)` in one module, `.length` read in
// another) is that project's own Python, not a foreign idiom.
#pragma once

#include <cstdint>

#include "diagnostics/diagnostic.hpp"

namespace tw {

namespace py {
class ParsedModule;
}

// A set of listed names, one bit each: the whole idiom table fits in one word.
using IdiomSet = uint64_t;

// The listed names the module gives meaning to: defines as a function, method or class, assigns
// or deletes as an attribute (`self.length = n`), or sets directly in a class body.
IdiomSet idioms_given_meaning(const py::ParsedModule& module);

// The listed name a TWK250 finding is about, as its bit; 0 for any other finding.
IdiomSet idiom_of_finding(const Diagnostic& finding);

}  // namespace tw
