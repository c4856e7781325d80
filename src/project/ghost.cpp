#include "project/ghost.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/utf8.hpp"
#include "python/literals.hpp"
#include "python/python.hpp"
#include "python/visitor.hpp"

namespace tw::ghost {

namespace {

bool is_upper_snake(std::string_view name) {
  if (name.size() < 2) return false;
  bool letter = false;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      letter = true;
    } else if (!(c >= '0' && c <= '9') && c != '_') {
      return false;
    }
  }
  return letter;
}

bool is_config_object(std::string_view name) {
  constexpr std::array<std::string_view, 11> kNames = {
      "cfg",     "conf",     "opts",       "flags",        "config",       "options",
      "features", "settings", "app_config", "app_settings", "feature_flags"};
  return std::ranges::any_of(kNames, [&](std::string_view n) { return equals_ascii_nocase(name, n); });
}

// `StorageBase`, `ReaderProtocol`: the suffix alone (`Base`) is an ordinary name.
bool has_abstract_suffix(std::string_view name) {
  constexpr std::array<std::string_view, 6> kSuffixes = {"Base",      "ABC",      "Mixin",
                                                         "Interface", "Protocol", "Meta"};
  return std::ranges::any_of(kSuffixes, [&](std::string_view suffix) {
    return name.size() > suffix.size() && name.ends_with(suffix);
  });
}

// `Protocol`, `abc.ABC`, `Protocol[T]`: a base that makes the class an interface.
bool is_abstract_base(const py::Expr* base) {
  if (const auto* subscript = base->as<py::Subscript>()) base = subscript->value;
  std::string_view name;
  if (const auto* bare = base->as<py::Name>()) {
    name = bare->id;
  } else if (const auto* dotted = base->as<py::Attribute>()) {
    name = dotted->attr.text;
  }
  return name == "Protocol" || name == "ABCMeta" || name == "ABC";
}

bool is_allowlisted_class(const py::ClassDef& cls) {
  return has_abstract_suffix(cls.name.text) || std::ranges::any_of(cls.bases, is_abstract_base);
}

// An ASCII letter, digit or `_`: the characters of the words taken from strings.
constexpr std::array<bool, 256> kWordChar = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
  }
  return table;
}();

uint64_t load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t load32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One step of the hash; a bijection of the state for a given word.
uint64_t absorb_word(uint64_t state, uint64_t word) {
  uint64_t h = (state ^ word) * 0x9E3779B97F4A7C15ULL;
  return h ^ (h >> 29);
}

// name_hash, inline for the walk that hashes every name of a file.
[[gnu::always_inline]] inline NameHash hash_name(std::string_view name) {
  const char* p = name.data();
  const size_t n = name.size();
  uint64_t h = 0x243F6A8885A308D3ULL + n;
  if (n >= 8) {
    // Whole words, the last one ending at the name's end (it may overlap the one before).
    const char* last = p + n - 8;
    for (; p < last; p += 8) h = absorb_word(h, load64(p));
    h = absorb_word(h, load64(last));
  } else if (n >= 4) {
    h = absorb_word(h, uint64_t{load32(p)} << 32 | load32(p + n - 4));
  } else if (n > 0) {
    auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    h = absorb_word(h, byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1));
  }
  // A last multiply spreads the short names' bits up to the ones the tables use.
  h = (h ^ (h >> 32)) * 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 29);
}

// The text of an f-string before its first replacement field.
std::string constant_start(const py::FString& formatted) {
  std::string start;
  for (const py::FStringPart& part : formatted.parts) {
    if (!part.is_formatted) return {};  // `"visit_" f"{kind}"` is too rare to decode
    for (const py::FStringElement& element : part.elements) {
      if (element.kind != py::FStringElementKind::Literal) return start;
      start += py::literal_element_value(part, element);
    }
  }
  return start;
}

// The constant start of an attribute name built at run time, as `getattr(obj, "visit_" + kind)`,
// `"_resolve_%s" % name`, `f"handle_{event}"` or `"on_{}".format(x)` build it; empty when the
// expression builds no name or its constant start could be the start of anything.
std::string built_name_prefix(const py::Expr& expr) {
  std::string prefix;
  if (const auto* op = expr.as<py::BinOp>()) {
    const auto* left = op->left->as<py::StringLiteral>();
    if (!left || (op->op != py::Operator::Add && op->op != py::Operator::Mod)) return {};
    prefix = py::string_value(*left);
    if (op->op == py::Operator::Mod) prefix.resize(std::min(prefix.size(), prefix.find('%')));
  } else if (const auto* call = expr.as<py::Call>()) {
    const auto* method = call->func->as<py::Attribute>();
    const auto* text = method ? method->value->as<py::StringLiteral>() : nullptr;
    if (!text || method->attr.text != "format") return {};
    prefix = py::string_value(*text);
    prefix.resize(std::min(prefix.size(), prefix.find('{')));
  } else if (const auto* formatted = expr.as<py::FString>()) {
    prefix = constant_start(*formatted);
  } else {
    return {};
  }
  // A start like `_` or `x` would cover half the module's names.
  size_t alphanumerics = 0;
  for (char c : prefix) {
    if (!kWordChar[static_cast<unsigned char>(c)]) return {};
    alphanumerics += c != '_';
  }
  return alphanumerics >= 2 ? prefix : std::string();
}

// The part of the run a name built at run time may reach: the first directory of the file's
// path (a project's package, one distribution of a site-packages), "" for a file at the top.
// Dispatch through `getattr` stays within its package; a run over many packages would
// otherwise let one package's `"is_" + name` reach every `is_...` function of all of them.
std::string_view reach_of(std::string_view path) {
  size_t slash = path.find_first_of("/\\");
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

NameHash reach_hash(std::string_view reach, std::string_view prefix) {
  std::string key;
  key.reserve(reach.size() + 1 + prefix.size());
  key.append(reach).push_back('/');
  key.append(prefix);
  return hash_name(key);
}

// The per-file names, kept in the order they came so that the table, reused from file to file,
// can be emptied without sweeping all its room.
class FileNames {
 public:
  void add(std::string_view name, uint8_t uses) {
    NameHash hash = hash_name(name);
    if (table_.add(hash, uses)) order_.push_back(hash);
  }
  std::vector<UsedName> take() {
    std::vector<UsedName> out = table_.take(order_);
    order_.clear();
    return out;
  }

 private:
  NameTable table_{2};
  std::vector<NameHash> order_;
};

// One per thread, reused for every file it scans: a fresh table per file would grow by
// doubling, rehashing its names each time.
FileNames& file_names() {
  thread_local FileNames names;
  return names;
}

// Fills the names and the flag reads from every node of a module.
class Collector : public py::RecursiveVisitor<Collector> {
 public:
  // `imported`: the names the module's top-level imports bind.
  Collector(FileScan& scan, FileNames& names, std::vector<std::string_view> imported)
      : scan_(scan), names_(names), imported_(std::move(imported)) {}

  void visit_name(const py::Name& name) {
    names_.add(name.id, uses_of(name.id, name.ctx));
  }

  void visit_attribute(const py::Attribute& attribute) {
    std::string_view attr = attribute.attr.text;
    names_.add(attr, uses_of(attr, attribute.ctx));
    if (attribute.ctx == py::ExprContext::Load && is_upper_snake(attr) &&
        reads_config_object(attribute)) {
      scan_.flag_reads.push_back({std::string(attr), attribute.range});
    }
    walk_attribute(attribute);
  }

  // `getattr(sys.modules[__name__], "visit_" + kind)` and `globals().get("visit_" + kind)`
  // reach every definition whose name starts `visit_`.
  void visit_call(const py::Call& call) {
    if (const auto* callee = call.func->as<py::Name>();
        callee && (callee->id == "getattr" || callee->id == "hasattr") && call.args.size() >= 2 &&
        may_be_module(*call.args[0])) {
      add_prefix(*call.args[1]);
    } else if (const auto* method = call.func->as<py::Attribute>();
               method && method->attr.text == "get" && !call.args.empty() &&
               is_namespace(*method->value)) {
      add_prefix(*call.args[0]);
    }
    walk_call(call);
  }

  // `globals()["pde_" + hint]`.
  void visit_subscript(const py::Subscript& subscript) {
    if (is_namespace(*subscript.value)) add_prefix(*subscript.slice);
    walk_subscript(subscript);
  }

  void visit_import(const py::Import& import) {
    for (const py::Alias& alias : import.names) {
      std::string_view bound = alias.asname ? alias.asname.text : alias.name.text;
      names_.add(bound.substr(0, bound.find('.')), kReference);
    }
  }

  // `from m import y as z` binds z, but it names y too: importing a definition under another
  // name still uses it.
  void visit_import_from(const py::ImportFrom& from) {
    for (const py::Alias& alias : from.names) {
      if (alias.name.text == "*") continue;
      names_.add(alias.name.text, kReference);
      if (alias.asname) names_.add(alias.asname.text, kReference);
    }
  }

  // The text of every string, docstrings included, passes through here. A literal of one part
  // without escapes or carriage returns is its own value and is read in place.
  void visit_string_literal(const py::StringLiteral& literal) {
    if (literal.parts.size() == 1) {
      std::string_view body = py::string_literal_body(literal.parts[0].text);
      if (std::memchr(body.data(), '\\', body.size()) == nullptr &&
          std::memchr(body.data(), '\r', body.size()) == nullptr) {
        add_words(body);
        return;
      }
    }
    add_words(py::string_value(literal, buffer_));
  }

 private:
  void add_prefix(const py::Expr& built) {
    std::string prefix = built_name_prefix(built);
    if (!prefix.empty()) scan_.name_prefixes.push_back(reach_hash(reach_of(scan_.path), prefix));
  }

  // The module's namespace as a dictionary: `globals()`, `vars(module)`, `module.__dict__`.
  bool is_namespace(const py::Expr& object) const {
    if (const auto* call = object.as<py::Call>()) {
      const auto* name = call->func->as<py::Name>();
      if (!name) return false;
      if (name->id == "globals") return call->args.empty();
      return name->id == "vars" && call->args.size() == 1 && may_be_module(*call->args[0]);
    }
    const auto* attribute = object.as<py::Attribute>();
    return attribute && attribute->attr.text == "__dict__" && may_be_module(*attribute->value);
  }

  // Only a module object holds module-level definitions as attributes: `sys.modules[...]`, a
  // module the file imports at top level, or one imported by a call. `getattr(self, ...)`
  // reaches methods, and `getattr(node, "is_" + k)` the attributes of whatever `node` is.
  bool may_be_module(const py::Expr& object) const {
    if (const auto* subscript = object.as<py::Subscript>()) {
      const auto* table = subscript->value->as<py::Attribute>();
      return table && table->attr.text == "modules";
    }
    if (const auto* call = object.as<py::Call>()) {
      std::string_view callee;
      if (const auto* name = call->func->as<py::Name>()) callee = name->id;
      if (const auto* attribute = call->func->as<py::Attribute>()) callee = attribute->attr.text;
      return callee == "import_module" || callee == "__import__";
    }
    const auto* name = object.as<py::Name>();
    return name && std::ranges::find(imported_, name->id) != imported_.end();
  }

  static uint8_t uses_of(std::string_view name, py::ExprContext ctx) {
    if (ctx == py::ExprContext::Store && is_upper_snake(name)) return kReference | kAssignedFlag;
    return kReference;
  }

  static bool reads_config_object(const py::Attribute& attribute) {
    const auto* object = attribute.value->as<py::Name>();
    return object && is_config_object(object->id);
  }

  void add_words(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end) {
      while (p != end && !kWordChar[static_cast<unsigned char>(*p)]) ++p;
      const char* start = p;
      while (p != end && kWordChar[static_cast<unsigned char>(*p)]) ++p;
      if (p != start) names_.add(std::string_view(start, p - start), kMention);
    }
  }

  FileScan& scan_;
  FileNames& names_;
  std::string buffer_;  // a string's value when it differs from its source text
  std::vector<std::string_view> imported_;
};

std::vector<std::string_view> top_level_imports(py::StmtList body) {
  std::vector<std::string_view> names;
  for (const py::Stmt* stmt : body) {
    if (const auto* import = stmt->as<py::Import>()) {
      for (const py::Alias& alias : import->names) {
        std::string_view bound = alias.asname ? alias.asname.text : alias.name.text;
        names.push_back(bound.substr(0, bound.find('.')));
      }
    } else if (const auto* from = stmt->as<py::ImportFrom>()) {
      for (const py::Alias& alias : from->names) {
        names.push_back(alias.asname ? alias.asname.text : alias.name.text);
      }
    }
  }
  return names;
}

// The string entries of `__all__ = [...]` or `__all__ = (...)`.
void add_exports(const py::Assign& assign, FileNames& names) {
  bool names_all = std::ranges::any_of(assign.targets, [](const py::Expr* target) {
    const auto* name = target->as<py::Name>();
    return name && name->id == "__all__";
  });
  if (!names_all) return;
  py::ExprList elements;
  if (const auto* list = assign.value->as<py::List>()) {
    elements = list->elts;
  } else if (const auto* tuple = assign.value->as<py::Tuple>()) {
    elements = tuple->elts;
  } else {
    return;
  }
  for (const py::Expr* element : elements) {
    if (const auto* literal = element->as<py::StringLiteral>()) {
      names.add(py::string_value(*literal), kExport);
    }
  }
}

// Test code may define helpers nothing else calls: pytest and unittest find them by name or
// by class. A `test` directory holds test code as surely as a `tests` one (CPython's own).
bool is_test_path(std::string_view raw_path) {
  std::string path(raw_path);
  std::ranges::replace(path, '\\', '/');
  std::string_view view = path;
  size_t slash = view.rfind('/');
  std::string_view file = slash == std::string_view::npos ? view : view.substr(slash + 1);
  if (file == "conftest.py" || (file.starts_with("test_") && file.ends_with(".py")) ||
      file.ends_with("_test.py")) {
    return true;
  }
  if (slash == std::string_view::npos) return false;
  std::string_view dirs = view.substr(0, slash);
  size_t start = 0;
  for (;;) {
    size_t end = dirs.find('/', start);
    std::string_view dir = dirs.substr(start, end - start);
    if (dir == "tests" || dir == "test") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

// Names that frameworks and entry points call without the project naming them.
bool is_entry_point_name(std::string_view name) {
  constexpr std::array<std::string_view, 12> kNames = {
      "run",     "app",      "cli",        "main",        "Test",           "setup",
      "handler", "teardown", "create_app", "application", "lambda_handler", "get_application"};
  if (std::ranges::find(kNames, name) != kNames.end()) return true;
  return name.size() >= 5 && (name.starts_with("test_") || name.starts_with("Test"));
}

bool is_dunder(std::string_view name) {
  return name.starts_with("__") && name.ends_with("__");
}

std::string_view kind_name(DefinitionKind kind) {
  return kind == DefinitionKind::Function ? "function" : "class";
}

// Whether a definition can never be reported, whatever the other files hold.
bool exempt(const Definition& def) {
  return def.decorated || def.allowlisted || is_dunder(def.name) || is_entry_point_name(def.name);
}

}  // namespace

NameHash name_hash(std::string_view name) {
  return hash_name(name);
}

bool FileScan::uses(std::string_view name, NameUse use) const {
  const uint64_t key = NameTable::key_of(name_hash(name));
  return std::ranges::any_of(names, [&](const UsedName& used) {
    return used.key() == key && (used.uses() & use) != 0;
  });
}

uint8_t NameTable::uses(NameHash hash) const {
  if (slots_.empty()) return 0;
  return static_cast<uint8_t>(slots_[find(key_of(hash))] & kUseMask);
}

std::vector<UsedName> NameTable::take(std::span<const NameHash> order) {
  constexpr size_t kCachedSlots = 4096;  // 32 KiB
  // A table that outgrew the caches is let go whole; a smaller one is kept and has only its
  // taken slots emptied, which needs them listed (no more than it has slots).
  const bool keep = slots_.size() <= kCachedSlots;
  uint32_t taken[kCachedSlots];
  std::vector<UsedName> out;
  out.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t slot = find(key_of(order[i]));
    out.push_back({slots_[slot]});
    if (keep) taken[i] = static_cast<uint32_t>(slot);
  }
  size_ = 0;
  if (!keep) {
    release();
    return out;
  }
  // Emptied only now: a slot emptied earlier would cut the probe run of a name after it.
  for (size_t i = 0; i < out.size(); ++i) slots_[taken[i]] = 0;
  return out;
}

void NameTable::grow() {
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 256 : old.size() * 2, 0);
  limit_ = slots_.size() / 4 * max_load_;
  for (uint64_t slot : old) {
    if (slot != 0) slots_[find(slot & ~kUseMask)] = slot;
  }
}

void NameIndex::add_locked(const FileScan& scan) {
  constexpr size_t kAhead = 8;
  const std::vector<UsedName>& names = scan.names;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i + kAhead < names.size()) names_.prefetch(names[i + kAhead].key());
    names_.add(names[i].key(), names[i].uses());
    if ((names[i].uses() & kAssignedFlag) != 0) any_flag_assigned_ = true;
  }
  // Few files build names at run time, and from few prefixes: a sorted list serves.
  for (NameHash prefix : scan.name_prefixes) {
    auto at = std::ranges::lower_bound(prefixes_, prefix);
    if (at == prefixes_.end() || *at != prefix) prefixes_.insert(at, prefix);
  }
}

void NameIndex::add_reference(std::string_view name) {
  std::lock_guard lock(mutex_);
  names_.add(hash_name(name), kReference);
}

bool NameIndex::prefixed(std::string_view path, std::string_view name) const {
  if (prefixes_.empty()) return false;
  const std::string_view reach = reach_of(path);
  for (size_t n = 1; n < name.size(); ++n) {
    if (std::ranges::binary_search(prefixes_, reach_hash(reach, name.substr(0, n)))) return true;
  }
  return false;
}

void NameIndex::add(const FileScan& scan) {
  std::lock_guard lock(mutex_);
  add_locked(scan);
}

void NameIndex::absorb(FileScan& scan) {
  std::lock_guard lock(mutex_);
  add_locked(scan);
  std::vector<UsedName>().swap(scan.names);
  std::vector<NameHash>().swap(scan.name_prefixes);
  if (is_test_path(scan.path)) {
    scan.definitions.clear();
  } else {
    std::erase_if(scan.definitions, [&](const Definition& def) {
      return exempt(def) || named(name_hash(def.name));
    });
  }
  std::erase_if(scan.flag_reads,
                [&](const FlagRead& read) { return flag_known(name_hash(read.name)); });
}

void NameIndex::clear() {
  std::lock_guard lock(mutex_);
  names_.release();
  std::vector<NameHash>().swap(prefixes_);
  any_flag_assigned_ = false;
}

bool NameIndex::named(NameHash hash) const {
  return (names_.uses(hash) & (kReference | kMention | kExport)) != 0;
}

bool NameIndex::flag_known(NameHash hash) const {
  return (names_.uses(hash) & (kAssignedFlag | kMention)) != 0;
}

FileScan scan(std::string path, const py::ParsedModule& module) {
  FileScan scan;
  scan.path = std::move(path);
  FileNames& names = file_names();
  for (const py::Stmt* stmt : module.body()) {
    if (const auto* function = stmt->as<py::FunctionDef>()) {
      scan.definitions.push_back({std::string(function->name.text), DefinitionKind::Function,
                                  function->name.range, !function->decorator_list.empty(),
                                  false});
    } else if (const auto* cls = stmt->as<py::ClassDef>()) {
      scan.definitions.push_back({std::string(cls->name.text), DefinitionKind::Class,
                                  cls->name.range, !cls->decorator_list.empty(),
                                  is_allowlisted_class(*cls)});
    } else if (const auto* assign = stmt->as<py::Assign>()) {
      add_exports(*assign, names);
    }
  }
  Collector collector(scan, names, top_level_imports(module.body()));
  collector.visit_body(module.body());
  scan.names = names.take();
  return scan;
}

std::vector<PathFinding> findings(std::span<const FileScan> scans, const NameIndex& names) {
  std::vector<PathFinding> out;
  for (const FileScan& scan : scans) {
    if (is_test_path(scan.path)) continue;
    for (const Definition& def : scan.definitions) {
      if (exempt(def) || names.named(name_hash(def.name)) || names.prefixed(scan.path, def.name)) continue;
      out.push_back({scan.path,
                     "ghost scaffolding: " + std::string(kind_name(def.kind)) + " `" + def.name +
                         "` is defined but never referenced anywhere in the project (dangling "
                         "\u2014 wire it up or remove it)",
                     def.range});
    }
  }
  if (!names.any_flag_assigned()) return out;
  for (const FileScan& scan : scans) {
    for (const FlagRead& read : scan.flag_reads) {
      if (names.flag_known(name_hash(read.name))) continue;
      out.push_back({scan.path,
                     "ghost config flag: `" + read.name +
                         "` is read but defined/assigned nowhere in the project (the branch is "
                         "dead or relies on an undefined default)",
                     read.range});
    }
  }
  return out;
}

std::vector<PathFinding> findings(std::span<const FileScan> scans) {
  NameIndex names;
  for (const FileScan& scan : scans) names.add(scan);
  return findings(scans, names);
}

}  // namespace tw::ghost
