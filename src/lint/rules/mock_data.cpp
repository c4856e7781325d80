// TWK230: mock and placeholder data left in production code: placeholder e-mail addresses,
// telephone numbers and low-entropy UUIDs in string literals, placeholder credentials assigned
// to credential-like names, and functions that return a placeholder value or a dummy
// dictionary. Every check is a literal comparison; test files are skipped by their path.
// The lists left to our choice (the generic placeholder domains and the placeholder passwords)
// are written down in docs/rules/TWK230.md; keep the two in step.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "lint/rule.hpp"
#include "python/ast.hpp"
#include "python/literals.hpp"
#include "python/python.hpp"
#include "python/visitor.hpp"

namespace tw {

namespace {

constexpr std::array<std::string_view, 7> kPlaceholderDomains = {
    // RFC 2606's reserved example second-level domains.
    "example.com", "example.net", "example.org",
    // Generic placeholder company and domain names.
    "acme.com", "company.com", "domain.com", "yourdomain.com"};

// RFC 2606's reserved top-level names, with their leading full stop.
constexpr std::array<std::string_view, 4> kReservedTopLevel = {".test", ".example", ".invalid",
                                                               ".localhost"};

constexpr std::array<std::string_view, 8> kPlaceholderPhones = {
    "123-456-7890", "(123) 456-7890", "123.456.7890", "1234567890",
    "123-4567",     "555-0100",       "555-0123",     "000-000-0000"};

constexpr std::string_view kPhonePunctuation = " -.()+";

// E.164 caps a telephone number, country code included, at 15 digits.
constexpr size_t kMostPhoneDigits = 15;

// The labels under which a telephone number follows a colon with no space (`tel:555-0100`);
// after any other word the colon joins the fields of an identifier (`arn:aws:iam::...`).
constexpr std::array<std::string_view, 3> kPhoneSchemes = {"tel", "phone", "fax"};

// Conversions whose string argument is a number written as text, not data.
constexpr std::array<std::string_view, 11> kNumberConversions = {
    "int",     "float",    "complex", "Decimal", "Fraction", "Integer",
    "Rational", "Float",   "mpf",     "mpz",     "mpq"};

// The conventional placeholder password that tells the reader to replace it.
constexpr std::string_view kChangeMe = "changeme";

constexpr std::array<std::string_view, 11> kPlaceholderReturns = {
    "bar",     "baz",     "foo",         "tbd",      "todo",   "dummy",
    "fixme",   "example", "foo bar",     "placeholder", kChangeMe};

constexpr std::array<std::string_view, 7> kDummyDictTokens = {"bar",     "baz",        "foo", "key",
                                                              "value",   "example",    "placeholder"};

constexpr std::array<std::string_view, 11> kCredentialSuffixes = {
    "password", "passwd",     "pwd",         "secret",     "token",   "api_key",
    "apikey",   "access_key", "private_key", "credential", "auth_key"};

constexpr std::array<std::string_view, 29> kPlaceholderCredentials = {
    // Plain words.
    "admin", "changeit", kChangeMe, "default", "dummy", "example", "fake", "foobar", "guest",
    "letmein", "mock", "pass", "passwd", "password", "placeholder", "qwerty", "sample", "secret",
    "test", "todo",
    // Digits only, then letters and digits.
    "123456", "12345678", "abc123",
    // With underscores.
    "change_me", "my_password", "my_secret", "secret_key", "super_secret", "test_secret"};

constexpr size_t kValueDisplayLimit = 32;

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_alnum(char c) {
  return is_ascii_digit(c) || (ascii_to_lower(c) >= 'a' && ascii_to_lower(c) <= 'z');
}
bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (ascii_to_lower(c) >= 'a' && ascii_to_lower(c) <= 'f');
}

// `lower` is already lowercase.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(),
                    [](char a, char b) { return ascii_to_lower(a) == b; });
}
bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  return text.size() >= lower.size() &&
         equals_ignoring_ascii_case(text.substr(text.size() - lower.size()), lower);
}

template <size_t N>
bool is_one_of(std::string_view lower, const std::array<std::string_view, N>& list) {
  return std::ranges::find(list, lower) != list.end();
}

bool is_test_path(std::string_view display_path) {
  std::string path(display_path);
  std::ranges::replace(path, '\\', '/');
  std::string_view view = path;
  const std::string_view file = view.substr(view.rfind('/') + 1);
  if (file == "conftest.py") return true;
  if (file.starts_with("test_") && file.ends_with(".py")) return true;
  if (file.ends_with("_test.py")) return true;
  size_t start = 0;
  while (start <= view.size()) {
    size_t slash = view.find('/', start);
    if (slash == std::string_view::npos) slash = view.size();
    if (view.substr(start, slash - start) == "tests") return true;
    start = slash + 1;
  }
  return false;
}

// The start offsets of the module's docstring and of the docstrings of every definition that
// stands directly in a body already visited (not inside `if`, `for`, `try`, ... blocks).
void collect_docstrings(py::StmtList body, std::vector<uint32_t>& starts) {
  if (!body.empty()) {
    if (const auto* expr = body.front()->as<py::ExprStmt>()) {
      if (expr->value->is<py::StringLiteral>()) starts.push_back(expr->value->range.start);
    }
  }
  for (const py::Stmt* stmt : body) {
    if (const auto* def = stmt->as<py::FunctionDef>()) collect_docstrings(def->body, starts);
    if (const auto* def = stmt->as<py::ClassDef>()) collect_docstrings(def->body, starts);
  }
}

// The e-mail domain after the first "@": the longest run of ASCII letters, digits, hyphens
// and full stops.
std::string_view email_domain(std::string_view text, size_t at) {
  size_t end = at + 1;
  while (end < text.size() && (is_ascii_alnum(text[end]) || text[end] == '-' || text[end] == '.')) {
    ++end;
  }
  return text.substr(at + 1, end - at - 1);
}

bool is_placeholder_domain(std::string_view domain) {
  for (std::string_view name : kPlaceholderDomains) {
    if (equals_ignoring_ascii_case(domain, name)) return true;
  }
  for (std::string_view top : kReservedTopLevel) {
    if (ends_with_ignoring_ascii_case(domain, top)) return true;
  }
  return false;
}

// 8-4-4-4-12 hexadecimal digits using at most two distinct digit values.
bool is_low_entropy_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  char seen[2] = {0, 0};
  size_t distinct = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      continue;
    }
    if (!is_hex_digit(text[i])) return false;
    const char digit = ascii_to_lower(text[i]);
    if (std::find(seen, seen + distinct, digit) != seen + distinct) continue;
    if (distinct == 2) return false;
    seen[distinct++] = digit;
  }
  return true;
}

bool is_phone_char(char c) {
  return is_ascii_digit(c) || kPhonePunctuation.find(c) != std::string_view::npos;
}

// A decimal number: an optional sign, digits, one full stop, digits ("0.000000", "-.0000000").
bool is_decimal(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  const size_t point = text.find('.');
  if (point == std::string_view::npos || text.size() < 2) return false;
  return std::ranges::all_of(text.substr(0, point), is_ascii_digit) &&
         std::ranges::all_of(text.substr(point + 1), is_ascii_digit);
}

// Only digits and telephone punctuation, 7, 10 or 11 digits, all the same. A decimal number is
// no telephone number, and a group of one digit stands only first, as a country code:
// "000000.0" is a time of day.
bool is_repeated_digit_phone(std::string_view text) {
  if (is_decimal(text)) return false;
  size_t digits = 0;
  size_t group = 0;  // digits of the current group
  bool first_group = true;
  char digit = 0;
  for (char c : text) {
    if (is_ascii_digit(c)) {
      if (digits > 0 && c != digit) return false;
      digit = c;
      ++digits;
      ++group;
    } else if (kPhonePunctuation.find(c) != std::string_view::npos) {
      if (group == 1 && !first_group) return false;
      if (group > 0) first_group = false;
      group = 0;
    } else {
      return false;
    }
  }
  if (group == 1 && !first_group) return false;
  return digits == 7 || digits == 10 || digits == 11;
}

// A character that makes a placeholder beside it part of a longer token: a letter or digit
// (the account number "123456789012"), or a symbol that no text puts against a telephone number
// (the character row "1234567890#:+=()").
bool is_glued(char c) {
  constexpr std::string_view kSymbols = "#$%&*<>@[\\]^_`{|}~";
  return is_ascii_alnum(c) || kSymbols.find(c) != std::string_view::npos;
}

// Whether the colon at `colon` follows a telephone label such as "tel".
bool follows_phone_scheme(std::string_view text, size_t colon) {
  size_t word = colon;
  while (word > 0 && is_ascii_alnum(text[word - 1])) --word;
  const std::string_view label = text.substr(word, colon - word);
  return std::ranges::any_of(kPhoneSchemes, [&](std::string_view scheme) {
    return equals_ignoring_ascii_case(label, scheme);
  });
}

bool is_space_at(std::string_view text, size_t at) {
  return text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r';
}

// Whether the placeholder at [at, end) of `text` stands there as a telephone number. It does
// not when it is part of something longer: letters, digits or symbols right beside it (the
// account number "123456789012", the character row "1234567890#:+="); a run of digits and
// telephone punctuation with more digits than any telephone number has (the ruler
// "1234567890 1234567890"); a field of a colon-separated identifier
// ("arn:aws:iam::1234567890:role/x"); or, for the bare digits, an integer in a code sample
// ("i = 1234567890", "format(1234567890)").
bool stands_as_phone(std::string_view text, size_t at, size_t end) {
  if (at > 0 && is_glued(text[at - 1])) return false;
  if (end < text.size() && is_glued(text[end])) return false;

  size_t run_start = at, run_end = end;
  while (run_start > 0 && is_phone_char(text[run_start - 1])) --run_start;
  while (run_end < text.size() && is_phone_char(text[run_end])) ++run_end;
  const auto digits = static_cast<size_t>(std::count_if(
      text.begin() + static_cast<std::ptrdiff_t>(run_start),
      text.begin() + static_cast<std::ptrdiff_t>(run_end), is_ascii_digit));
  if (digits > kMostPhoneDigits) return false;

  // The same run without spaces: a colon glued to it, with more text glued to the colon, joins
  // identifier fields; a colon before a space or at the end is punctuation.
  size_t word_start = at, word_end = end;
  while (word_start > 0 && is_phone_char(text[word_start - 1]) && text[word_start - 1] != ' ') {
    --word_start;
  }
  while (word_end < text.size() && is_phone_char(text[word_end]) && text[word_end] != ' ') {
    ++word_end;
  }
  if (word_start >= 2 && text[word_start - 1] == ':' && !is_space_at(text, word_start - 2) &&
      !follows_phone_scheme(text, word_start - 1)) {
    return false;
  }
  if (word_end + 1 < text.size() && text[word_end] == ':' && !is_space_at(text, word_end + 1)) {
    return false;
  }

  // Bare digits read as an integer where code surrounds them: after " = " or "==", as a value
  // after a quoted key (`"size": 1234567890`), or as the one argument of a call.
  if (std::ranges::all_of(text.substr(at, end - at), is_ascii_digit)) {
    size_t before = at;
    while (before > 0 && text[before - 1] == ' ') --before;
    const bool spaced = before < at;
    if (before > 0 && text[before - 1] == '=' &&
        (spaced || (before >= 2 && text[before - 2] == '='))) {
      return false;
    }
    if (before >= 2 && text[before - 1] == ':' &&
        (text[before - 2] == '"' || text[before - 2] == '\'')) {
      return false;
    }
    if (at >= 2 && text[at - 1] == '(' && (is_ascii_alnum(text[at - 2]) || text[at - 2] == '_') &&
        end < text.size() && text[end] == ')') {
      return false;
    }
  }
  return true;
}

// Where in `text` a placeholder telephone number stands, as [start, end), if anywhere.
std::optional<std::pair<size_t, size_t>> placeholder_phone(std::string_view text) {
  if (std::ranges::none_of(text, is_ascii_digit)) return std::nullopt;
  for (std::string_view phone : kPlaceholderPhones) {
    for (size_t at = text.find(phone); at != std::string_view::npos;
         at = text.find(phone, at + 1)) {
      if (stands_as_phone(text, at, at + phone.size())) {
        return std::pair<size_t, size_t>{at, at + phone.size()};
      }
    }
  }
  if (is_repeated_digit_phone(text)) return std::pair<size_t, size_t>{0, text.size()};
  return std::nullopt;
}

bool is_credential_like(std::string_view name) {
  for (std::string_view suffix : kCredentialSuffixes) {
    if (ends_with_ignoring_ascii_case(name, suffix)) return true;
  }
  return false;
}

// `v` is trimmed and ASCII-lowercased.
bool is_repeated_character(std::string_view v) {
  if (v.size() < 3) return false;
  size_t width = 1;
  while (width < v.size() && (static_cast<unsigned char>(v[width]) & 0xC0) == 0x80) ++width;
  if (v.size() % width != 0) return false;
  for (size_t i = width; i < v.size(); i += width) {
    if (v.compare(i, width, v, 0, width) != 0) return false;
  }
  return true;
}

bool is_password_with_digits(std::string_view v) {
  constexpr std::string_view kWord = "password";
  if (!v.starts_with(kWord) || v.size() == kWord.size()) return false;
  return std::ranges::all_of(v.substr(kWord.size()), is_ascii_digit);
}

// String methods whose string argument is a set of characters, not a value.
bool takes_character_sets(const py::Call& call) {
  const auto* method = call.func->as<py::Attribute>();
  if (!method) return false;
  constexpr std::array<std::string_view, 6> kMethods = {"strip",     "lstrip",    "rstrip",
                                                        "maketrans", "translate", "fromkeys"};
  return std::ranges::find(kMethods, method->attr.text) != kMethods.end();
}

// Calls such as `int("1234567890")` and `Decimal("555.0100")`: their string argument is a
// number written as text.
bool converts_to_number(const py::Call& call) {
  std::string_view callee;
  if (const auto* name = call.func->as<py::Name>()) callee = name->id;
  if (const auto* attr = call.func->as<py::Attribute>()) callee = attr->attr.text;
  return std::ranges::find(kNumberConversions, callee) != kNumberConversions.end();
}

// The value in double quotes, cut after 32 characters with an ellipsis. Control characters are
// shown escaped so that a finding stays on one line in every output format.
std::string quoted_value(std::string_view value) {
  std::string out = "\"";
  size_t pos = 0;
  size_t characters = 0;
  while (pos < value.size() && characters < kValueDisplayLimit) {
    const size_t start = pos;
    const char32_t cp = decode_utf8(value, pos);
    ++characters;
    if (cp == U'\n') {
      out += "\\n";
    } else if (cp == U'\r') {
      out += "\\r";
    } else if (cp == U'\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[cp >> 4];
      out += kHex[cp & 0xF];
    } else {
      out.append(value, start, pos - start);
    }
  }
  if (pos < value.size()) out += "\u2026";
  out += '"';
  return out;
}

class Finder : public py::RecursiveVisitor<Finder> {
 public:
  Finder(const std::vector<std::string>& extra, std::vector<uint32_t> docstrings)
      : docstrings_(std::move(docstrings)) {
    extra_lower_.reserve(extra.size());
    for (const std::string& value : extra) extra_lower_.push_back(to_lower_ascii(value));
  }

  // Findings in the order recorded; the caller orders them and keeps the first per start.
  std::vector<Diagnostic> findings;

  void visit_return(const py::Return& ret) {
    if (ret.value) {
      if (const auto* literal = ret.value->as<py::StringLiteral>()) check_returned_value(*literal);
      if (const auto* dict = ret.value->as<py::Dict>()) check_returned_dict(*dict);
    }
    walk_return(ret);
  }

  void visit_assign(const py::Assign& assign) {
    if (const auto* literal = assign.value->as<py::StringLiteral>()) {
      for (const py::Expr* target : assign.targets) {
        if (const auto* name = target->as<py::Name>()) {
          check_credential(name->id, *literal);
          assigned_to_ = name->id;
        }
      }
    }
    walk_assign(assign);
    assigned_to_ = {};
  }

  void visit_ann_assign(const py::AnnAssign& assign) {
    const auto* literal = assign.value ? assign.value->as<py::StringLiteral>() : nullptr;
    const auto* name = assign.target->as<py::Name>();
    if (literal && name) check_credential(name->id, *literal);
    walk_ann_assign(assign);
  }

  void visit_call(const py::Call& call) {
    for (const py::Keyword& keyword : call.keywords) {
      const auto* literal = keyword.value->as<py::StringLiteral>();
      if (keyword.arg && literal) check_credential(keyword.arg.text, *literal);
    }
    if (takes_character_sets(call) || converts_to_number(call)) {
      for (const py::Expr* arg : call.args) {
        if (const auto* literal = arg->as<py::StringLiteral>()) character_rows_.push_back(literal);
      }
    }
    walk_call(call);
  }

  void visit_bin_op(const py::BinOp& op) {
    if (op.op == py::Operator::Mult) {
      for (const py::Expr* side : {op.left, op.right}) {
        if (const auto* literal = side->as<py::StringLiteral>()) character_rows_.push_back(literal);
        if (const auto* name = side->as<py::Name>()) repeated_names_.push_back(name->id);
      }
    }
    walk_bin_op(op);
  }

  // After the walk: a telephone finding on a literal given to a name that the file repeats
  // (`digits = "1234567890"` ... `digits * n`) is a ruler's row, not data.
  void drop_repeated_rows() {
    if (phone_names_.empty() || repeated_names_.empty()) return;
    std::vector<bool> dropped(findings.size(), false);
    for (const auto& [index, name] : phone_names_) {
      dropped[index] = std::ranges::find(repeated_names_, name) != repeated_names_.end();
    }
    size_t kept = 0;
    for (size_t i = 0; i < findings.size(); ++i) {
      if (!dropped[i]) findings[kept++] = std::move(findings[i]);
    }
    findings.resize(kept);
  }

  void visit_string_literal(const py::StringLiteral& literal) {
    if (std::ranges::binary_search(docstrings_, literal.range.start)) return;
    // Each pending row is reached soon after it is noted, so the list stays short.
    if (auto row = std::ranges::find(character_rows_, &literal); row != character_rows_.end()) {
      character_rows_.erase(row);
      return;
    }
    check_text(literal);
  }

 private:
  void record(TextRange range, std::string message) {
    findings.push_back(Diagnostic{.code = "TWK230",
                                  .severity = Severity::Warning,
                                  .message = std::move(message),
                                  .fix = std::nullopt,
                                  .range = range});
  }

  bool is_extra(std::string_view lower) const {
    return std::ranges::find(extra_lower_, lower) != extra_lower_.end();
  }

  // The literal's value trimmed and ASCII-lowercased, in a buffer reused across literals.
  std::string_view lowered(std::string_view value) {
    const std::string_view trimmed = trim_unicode(value);
    lower_.assign(trimmed);
    for (char& c : lower_) c = ascii_to_lower(c);
    return lower_;
  }

  void check_returned_value(const py::StringLiteral& literal) {
    const std::string_view value = py::string_value(literal, value_);
    const std::string_view v = lowered(value);
    if (!is_one_of(v, kPlaceholderReturns) && !is_extra(v)) return;
    record(literal.range, "production function returns the placeholder value " +
                              quoted_value(value) + " \u2014 likely unfinished");
  }

  bool is_dummy_token(const py::Expr* expr) {
    const auto* literal = expr ? expr->as<py::StringLiteral>() : nullptr;
    return literal && is_one_of(lowered(py::string_value(*literal, value_)), kDummyDictTokens);
  }

  void check_returned_dict(const py::Dict& dict) {
    if (dict.values.empty() || dict.values.size() > 3) return;
    for (size_t i = 0; i < dict.values.size(); ++i) {
      if (!is_dummy_token(dict.keys[i]) || !is_dummy_token(dict.values[i])) return;
    }
    record(dict.range,
           "production function returns a dummy placeholder dict (e.g. {\"foo\": \"bar\"}) "
           "\u2014 likely unfinished");
  }

  void check_credential(std::string_view name, const py::StringLiteral& literal) {
    if (!is_credential_like(name)) return;
    const std::string_view value = py::string_value(literal, value_);
    const std::string_view v = lowered(value);
    // A value that spells its own name labels a field or an enum member (`PASSWORD =
    // "password"`); it is no secret to replace.
    if (equals_ignoring_ascii_case(name, v)) return;
    const bool placeholder = is_one_of(v, kPlaceholderCredentials) || is_extra(v) ||
                             v.starts_with("your_") || v.starts_with("your-") ||
                             v.starts_with(kChangeMe) ||
                             v.find("placeholder") != std::string_view::npos ||
                             is_repeated_character(v) || is_password_with_digits(v);
    if (!placeholder) return;
    std::string message = "placeholder credential `" + quoted_value(value) +
                          "` assigned to a credential-like name `";
    message += name;
    message += "` \u2014 replace before production";
    record(literal.range, std::move(message));
  }

  void check_text(const py::StringLiteral& literal) {
    const std::string_view value = py::string_value(literal, value_);
    const std::string_view text = trim_unicode(value);
    if (const size_t at = text.find('@'); at != std::string_view::npos) {
      const std::string_view domain = email_domain(text, at);
      if (is_placeholder_domain(domain)) {
        record(literal.range, "placeholder email address (domain `" + to_lower_ascii(domain) +
                                  "`) in production code");
        return;
      }
    }
    if (is_low_entropy_uuid(text)) {
      record(literal.range, "placeholder / low-entropy UUID in production code");
      return;
    }
    if (auto match = placeholder_phone(text)) {
      const auto offset = static_cast<size_t>(text.data() - value.data());
      if (!assigned_to_.empty()) phone_names_.emplace_back(findings.size(), assigned_to_);
      record(part_range(literal, offset + match->first, offset + match->second),
             "placeholder phone number in production code");
    }
  }

  // The range of the parts of an implicitly concatenated literal that hold the value's bytes
  // [from, to): a long text joined from many parts is reported where the match is.
  TextRange part_range(const py::StringLiteral& literal, size_t from, size_t to) {
    if (literal.parts.size() == 1) return literal.range;
    TextRange range{};
    size_t part_start = 0;
    bool started = false;
    for (const py::StringPart& part : literal.parts) {
      part_value_.clear();
      py::append_string_literal(part_value_, part.text);
      const size_t part_end = part_start + part_value_.size();
      if (!started && from < part_end) {
        range.start = part.range.start;
        started = true;
      }
      if (started) range.end = part.range.end;
      if (started && to <= part_end) break;
      part_start = part_end;
    }
    return started ? range : literal.range;
  }

  const std::vector<uint32_t> docstrings_;  // sorted
  // Literals used as a set of characters, repeated into a ruler ("1234567890" * 8) or
  // converted to a number (`int("1234567890")`): they are no data. Noted at the call or
  // product, dropped when the walk reaches them.
  std::vector<const py::StringLiteral*> character_rows_;
  std::vector<std::string> extra_lower_;
  std::string value_;
  std::string lower_;
  std::string part_value_;
  // The name a plain assignment being walked gives its string literal, if any.
  std::string_view assigned_to_;
  // Telephone findings on such literals, by index into `findings`, with the name.
  std::vector<std::pair<size_t, std::string_view>> phone_names_;
  // Names used as a side of a product anywhere in the file.
  std::vector<std::string_view> repeated_names_;
};

class MockData final : public Rule {
 public:
  std::string_view name() const override { return "MockData"; }
  std::string_view code() const override { return "TWK230"; }

  void check_source(const LintContext& ctx, std::vector<Diagnostic>& out) const override {
    if (is_test_path(ctx.path)) return;
    std::vector<uint32_t> docstrings;
    collect_docstrings(ctx.module.body(), docstrings);
    std::ranges::sort(docstrings);
    Finder finder(ctx.config.placeholders.extra, std::move(docstrings));
    finder.visit_body(ctx.module.body());
    finder.drop_repeated_rows();
    const size_t first = out.size();
    std::ranges::move(finder.findings, std::back_inserter(out));
    order_by_start_keep_first(out, first);
  }
};

}  // namespace

std::unique_ptr<Rule> make_MockData() {
  return std::make_unique<MockData>();
}

}  // namespace tw
