// The Markdown documentation of every catalogue rule, shown by `tarnwick rule`. Each text has
// the sections "## What it does", "## Why is this bad?" and "## Example", in that order, and
// ends with the closing fence of its example (no trailing line break).
#include <array>
#include <string_view>

#include "lint/rule.hpp"

namespace tw {
namespace {

struct RuleDoc {
  std::string_view code;
  std::string_view text;
};

constexpr std::string_view kRedundantComment = R"md(## What it does

Flags an inline or standalone comment whose words mostly restate the code it annotates: the
code to its left for a trailing comment, or the first non-blank line below it for a comment on
its own line. A comment of one to six content words is reported when at least half of those
words also occur in that code.

## Why is this bad?

A comment that repeats the code tells the reader nothing new, and it goes stale as soon as the
code changes. Tool directives and to-do notes that name a ticket are exempt. Redundancy is
judged from word overlap, which is a heuristic, so the rule is in preview.

## Example

```python
# compute total
total = compute_total()
```)md";

constexpr std::string_view kRedundantDocstring = R"md(## What it does

Flags a function or method docstring that merely restates the function's signature and body:
a docstring of two to twelve content words, at least half of which occur in the function's own
source.

## Why is this bad?

Such a docstring carries nothing the code does not already say. Docstrings that bring in
outside concepts (units, algorithms, invariants, side effects) share few words with the code
and pass. Module and class docstrings are out of scope. The rule is in preview.

## Example

```python
def add(a, b):
    """Return the sum of a and b."""
    return a + b
```)md";

constexpr std::string_view kCommentTells = R"md(## What it does

Where comments are allowed, flags three kinds of narration, judged from the comment text alone:

- deferral and incompleteness, such as "for now", "would go here" or "placeholder
  implementation" (reported as an error);
- hedging, such as "should work", "probably" or "adjust as needed" (a warning);
- structural noise: step narration (`# Step 1: ...`), ASCII divider lines and narrator comments
  that start "this function ..." (a warning).

A comment gets at most one finding. More hedging phrases can be added with `extra` in the
`[comments]` section of `tarnwick.toml`.

## Why is this bad?

These are strong tells of a model narrating its work instead of documenting the code, or
admitting that a corner was left unfinished. Comments that explain why, licence headers, tool
directives and to-do notes that name a ticket are exempt. The rule is in preview.

## Example

```python
# Step 1: parse the input
data = parse(raw)  # this should work for now
```)md";

constexpr std::string_view kCommentPolicy = R"md(## What it does

Flags prose comments: by default, production code carries no comments at all. Functional
comments are exempt: tool directives (`# noqa`, `# type: ignore`, `# pylint: disable=...`,
`# fmt: off`), the shebang, encoding declarations, and TODO/FIXME notes that name a ticket
(`# TODO(ABC-123): ...`). Every finding has a safe fix that deletes the comment
(`tarnwick check --fix`).

## Why is this bad?

Comments drift away from the code they describe, and they are where narration piles up. Code
should explain itself through its names and structure. Paths where comments belong can
opt back in via `allow_comments` in config; a profile whose `ignore` list holds `TWK010` turns
the rule off for the profile's paths.

## Example

```python
x = compute()  # grab the value and store it
```)md";

constexpr std::string_view kClones = R"md(## What it does

Flags functions that are exact or near-duplicate copies of another function anywhere in the
project. Identifier names, literal values and comments are ignored in the comparison, so
renamed copies are found too. Functions with at least `min_statements` statements (default 3)
whose token structure is at least `similarity` alike (default 0.85, both in the `[clone]`
section) are reported, each naming its closest copy.

## Why is this bad?

Every change has to be repeated in each copy, and the copies drift apart when one is missed.
Duplicated functions are also a tell of pasted generated code.

## Example

```python
def cart_total(items):
    total = 0
    for item in items:
        total += item.price
    return total * 1.2


def order_total(lines):
    amount = 0
    for line in lines:
        amount += line.price
    return amount * 1.2
```)md";

constexpr std::string_view kDefensiveExcept = R"md(## What it does

Flags a broad `except` handler (a bare `except:`, `except Exception` or `except BaseException`)
whose body is a single statement that does nothing useful: `pass`, a bare re-raise (`raise` or
`raise err`), or a lone logging or `print` call.

## Why is this bad?

It hides failures, or wraps them in noise, while looking like error handling. A handler that
logs and then re-raises (two statements) is legitimate, and so is catching a specific exception
type.

## Example

```python
try:
    risky()
except Exception:
    pass
```)md";

constexpr std::string_view kRedundantTypeHint = R"md(## What it does

Flags an annotation that restates the type of a literal initial value, such as
`count: int = 0`. Only the builtin scalar types `int`, `float`, `complex`, `str`, `bytes` and
`bool`, written as bare names, with a literal of exactly that type are reported.

## Why is this bad?

The annotation carries no information: the reader and every type checker already see the type
in the literal. The rule is in preview.

## Example

```python
count: int = 0
name: str = "x"
```)md";

// The example holds a real emoji (U+2705), spelled in bytes to keep this file ASCII.
constexpr std::string_view kAsciiOnly = R"md(## What it does

Flags every non-ASCII character anywhere in the source (code, comments and string literals
alike), with one finding per contiguous run of such characters.

## Why is this bad?

Non-ASCII text is a strong tell of generated code and a portability hazard: behaviour that
depends on the encoding, and look-alike or invisible characters (homoglyphs, non-breaking and
zero-width spaces) that read as something they are not. Write escapes such as `"\u2705"`
instead.

## Example

```python
status = "Deployment finished )md"
                                        "\xe2\x9c\x85"
                                        R"md("
```)md";

constexpr std::string_view kVerboseNaming = R"md(## What it does

Flags identifiers made of more words than `max_identifier_words` (default 4). Words are split
at underscores and at camelCase humps, so `getUserName` has three. Each distinct name is
reported once per file, at its first occurrence.

## Why is this bad?

Long, mechanical names hurt readability and usually describe what the surrounding code already
makes clear. Naming taste is subjective, so the rule is in preview.

## Example

```python
calculate_total_value_for_user = compute(cart)
```)md";

constexpr std::string_view kOversizedFile = R"md(## What it does

Flags a file with more lines than `file_max_lines` (default 400). The finding points at the
first line.

## Why is this bad?

A module that everything was dumped into is hard to navigate and review, and it signals
missing decomposition into smaller modules.

## Example

```python
# billing.py: 2,140 lines, far past the default limit of 400
def parse_invoice(row):
    ...

# ... 2,100 more lines of pricing, tax, export and e-mail code ...

def send_reminders(customers):
    ...
```)md";

constexpr std::string_view kDeepNesting = R"md(## What it does

Inside a function, flags the first statement nested deeper than `nesting_max_depth` (default
4) levels of `for`, `while`, `if`/`elif`/`else`, `with` and `try` blocks. There is at most one
finding per function. A nested function counts afresh from its own body, and `match` cases are
not counted.

## Why is this bad?

Deeply nested control flow is hard to follow: the reader has to keep every enclosing condition
in mind. Early returns, guard clauses and helper functions flatten it.

## Example

```python
def report(rows):
    for row in rows:
        if row.active:
            for item in row.items:
                if item.price:
                    for tax in item.taxes:
                        emit(tax)
```)md";

constexpr std::string_view kDeepDataNesting = R"md(## What it does

Flags the outermost container of a chain of directly nested list, dict, tuple or set displays
or comprehensions deeper than `data_nesting_max_depth` (default 3). A chain is reported once,
at its outermost container; a container reached through a call, a subscript or a starred item
starts a chain of its own.

## Why is this bad?

Deep inline literals are hard to read and to diff, and easy to get wrong. A named type (a
dataclass, for instance) makes the structure explicit. This is the expression axis of nesting,
distinct from TWK082, which measures control flow. The rule is in preview.

## Example

```python
config = {"a": {"b": {"c": [{"d": 1}]}}}
```)md";

constexpr std::string_view kFanout = R"md(## What it does

Flags a directory that directly holds more than `dir_max_modules` (default 15) Python modules.
Files in sub-directories count toward their own directory, and `__init__.py` counts as a
module.

## Why is this bad?

A flat directory of many modules is a dumping ground with no architectural shape; it signals
missing sub-packages that would group related modules.

## Example

```text
app/
    __init__.py
    accounts.py
    audit.py
    billing.py
    ...            (40 modules side by side, no sub-packages)
    webhooks.py
```)md";

constexpr std::string_view kGodClass = R"md(## What it does

Flags a class whose methods split into two or more unrelated groups, as measured by LCOM4:
methods are linked when they share `self` attributes or call one another through `self`, and
each connected group counts once. Only classes with at least `lcom4_min_methods` methods
(default 3, not counting `__init__`, `__new__` and `__post_init__`) are judged, and a class is
flagged when it has more groups than `lcom4_max_components` (default 1).

## Why is this bad?

Coincidental binding hides the real dependencies and ties unrelated concerns together, so a
change to one of them drags in the others. Data and interface classes (dataclasses, `attrs`
classes, enums, protocols, abstract base classes, named tuples, typed dicts) are allowlisted.
The rule is in preview.

## Example

```python
class Utils:
    def __init__(self, conn):
        self.cache = {}
        self.conn = conn

    def get_cached(self, key):
        return self.cache.get(key)

    def set_cached(self, key, value):
        self.cache[key] = value

    def query(self, sql):
        return self.conn.execute(sql)
```)md";

constexpr std::string_view kDispatchLadder = R"md(## What it does

Flags an `if`/`elif` chain of more than `dispatch_max_branches` conditions (default 3) that
all test the same value, either with `==` against a string or number literal or with
`isinstance`.

## Why is this bad?

It is dispatch unrolled by hand. A lookup table (a dict), `match` or polymorphism states the
same thing once and is easier to extend. Only uniform chains on one subject are reported; a
chain that mixes tests is left alone. The rule is in preview.

## Example

```python
if kind == "a":
    handle_a()
elif kind == "b":
    handle_b()
elif kind == "c":
    handle_c()
elif kind == "d":
    handle_d()
```)md";

constexpr std::string_view kUndeclaredImports = R"md(## What it does

Flags a top-level import of a third-party module whose distribution the project's manifest
does not declare. The manifest is `pyproject.toml` (project dependencies, optional
dependencies, dependency groups or Poetry dependencies), found from the working directory
upwards, or else the `requirements*.txt` files beside it. Standard-library, first-party and
relative imports are never reported, and well-known module names are matched to their
distributions (`yaml` to `pyyaml`). More names can be declared with `extra` in the `[imports]`
section.

## Why is this bad?

The code works on the machine where the package happens to be installed and breaks on a clean
install with `ModuleNotFoundError`. The rule is in preview.

## Example

```python
# pyproject.toml declares dependencies = ["click"]
import requests
```)md";

constexpr std::string_view kPhantomGuard = R"md(## What it does

Flags a call to, or a decorator of, a well-known security-guard name (`requires_auth`,
`validate_token`, `sanitize_input`, ...) that is never defined, imported or otherwise bound in
the module. When a bound name is one edit away, the finding names it as the likely typo. More
guard names can be added with `extra` in the `[security]` section.

## Why is this bad?

The code reads as defended, but at run time the guard fails with an undefined name or does
nothing (CWE-693, Protection Mechanism Failure). The rule is narrow on purpose: only
security-guard names are checked, and only bare-name calls and decorators, so
`auth.validate_token(t)` is never reported. It is in preview.

## Example

```python
@requires_auth
def delete_account(user):
    user.delete()
```)md";

constexpr std::string_view kCorrupted = R"md(## What it does

Flags signs that a file was written back broken or truncated:

- a leftover Markdown code fence, a merge-conflict marker or a stray scaffolding tag such as
  `<file path="...">` on a line of executable code (outside strings and comments);
- a `.py` file that does not parse;
- a file in which a high share of the code lines read like natural-language prose
  (`corrupted_prose_ratio`, default 0.5, judged over more than seven lines).

## Why is this bad?

These are near-unambiguous signs of broken output. A file that does not parse would otherwise
be skipped silently by every other rule. The rule is in preview.

## Example

```python
def merge(a, b):
<<<<<<< HEAD
    return a + b
=======
    return b + a
>>>>>>> feature
```)md";

constexpr std::string_view kMockData = R"md(## What it does

Flags placeholder data in non-test code: e-mail addresses at reserved example domains,
telephone numbers such as `123-456-7890`, all-zero and other low-entropy UUIDs, placeholder
credentials assigned to credential-like names (`api_key = "your_api_key"`), and functions that
return a dummy value (`return "TODO"`, `return {"foo": "bar"}`). More placeholder values can be
added with `extra` in the `[placeholders]` section.

## Why is this bad?

Placeholder data seeded to make the code run tends to ship unreplaced. Test code is excluded:
files under a `tests` directory, `test_*.py`, `*_test.py` and `conftest.py`. The rule is in
preview.

## Example

```python
def default_contact():
    return {
        "email": "jane.doe@example.com",
        "phone": "123-456-7890",
    }
```)md";

constexpr std::string_view kGhostScaffolding = R"md(## What it does

Flags a top-level function or class that nothing in the project refers to, and a read of an
UPPER_SNAKE configuration flag (`settings.ENABLE_BETA`) that nothing in the project assigns.
Decorated definitions, base, abstract and protocol classes, common entry-point names, test
code, names listed in `__all__` or mentioned in a string are left alone, and environment reads
(`os.getenv("ENABLE_BETA")`) count as defining a flag.

## Why is this bad?

Scaffolding that was never wired up looks like planned structure: readers assume it is used
and maintain it. The check is name-based, so the rule is in preview.

## Example

```python
class PaymentGateway:
    def charge(self, amount):
        raise NotImplementedError
```)md";

constexpr std::string_view kCrossLanguage = R"md(## What it does

Flags idioms of other languages: JavaScript and Java method names such as `toString`, `charAt`
and `forEach`, foreign attributes such as `.length` and `.prototype`, and foreign free functions
called by bare name such as `array_push`, `println` and `strlen`. `console.log` is not flagged,
and files that import a Qt binding (whose API is camelCase) are skipped.

## Why is this bad?

Such code is wrong and fails late, with an `AttributeError` or `NameError` at run time. Only
names that are never idiomatic in Python are listed; idioms can be allowed with `allow` in the
`[crosslang]` section. The rule is in preview.

## Example

```python
label = value.toString()
size = buffer.length
```)md";

constexpr std::array<RuleDoc, 21> kDocs{{
    {"TWK001", kRedundantComment},
    {"TWK002", kRedundantDocstring},
    {"TWK004", kCommentTells},
    {"TWK010", kCommentPolicy},
    {"TWK020", kClones},
    {"TWK030", kDefensiveExcept},
    {"TWK040", kRedundantTypeHint},
    {"TWK050", kAsciiOnly},
    {"TWK060", kVerboseNaming},
    {"TWK080", kOversizedFile},
    {"TWK082", kDeepNesting},
    {"TWK084", kDeepDataNesting},
    {"TWK090", kFanout},
    {"TWK120", kGodClass},
    {"TWK130", kDispatchLadder},
    {"TWK180", kUndeclaredImports},
    {"TWK210", kPhantomGuard},
    {"TWK220", kCorrupted},
    {"TWK230", kMockData},
    {"TWK240", kGhostScaffolding},
    {"TWK250", kCrossLanguage},
}};

}  // namespace

std::string_view rule_doc(std::string_view code) {
  for (const auto& doc : kDocs) {
    if (doc.code == code) return doc.text;
  }
  return {};
}

}  // namespace tw
