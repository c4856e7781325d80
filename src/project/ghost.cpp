#include "project/ghost.hpp"

#include <algorithm>
#include <array>

#include "base/utf8.hpp"
#include "python/python.hpp"
#include "python/visitor.hpp"

namespace tw::ghost {

namespace {

bool is_ascii_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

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

// name_hash fed one byte at a time: FNV-1a, then SplitMix64's finalizer to spread the short
// names' bits.
class NameHasher {
 public:
  void add(char c) {
    hash_ ^= static_cast<unsigned char>(c);
    hash_ *= 0x100000001b3ULL;
    ++length_;
  }
  bool empty() const { return length_ == 0; }
  NameHash finish() const {
    uint64_t h = hash_;
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h == 0 ? 1 : h;
  }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
  size_t length_ = 0;
};

// The distinct hashes of one file, gathered while walking it: a name occurs many times, and
// keeping every occurrence until the end would cost memory and a large sort per file.
class HashSet {
 public:
  void insert(NameHash hash) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      if (slots_[i] == hash) return;
      if (slots_[i] == kEmpty) {
        slots_[i] = hash;
        ++size_;
        return;
      }
    }
  }

  bool contains(NameHash hash) const {
    if (slots_.empty()) return false;
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      if (slots_[i] == hash) return true;
      if (slots_[i] == kEmpty) return false;
    }
  }

  bool empty() const { return size_ == 0; }

  // The members, in a vector of exactly their number.
  std::vector<NameHash> members() const {
    std::vector<NameHash> out;
    out.reserve(size_);
    for (NameHash slot : slots_) {
      if (slot != kEmpty) out.push_back(slot);
    }
    return out;
  }

 private:
  static constexpr NameHash kEmpty = 0;  // name_hash never gives it

  void grow() {
    std::vector<NameHash> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, kEmpty);
    size_ = 0;
    for (NameHash slot : old) {
      if (slot != kEmpty) insert(slot);
    }
  }

  std::vector<NameHash> slots_;
  size_t size_ = 0;
};

// Fills references, mentions, flag reads and assigned flags from every node of a module.
class Collector : public py::RecursiveVisitor<Collector> {
 public:
  explicit Collector(FileScan& scan) : scan_(scan) {}

  // Moves the gathered names into the scan.
  void finish() {
    scan_.references = references_.members();
    scan_.mentions = mentions_.members();
    scan_.assigned_flags = assigned_flags_.members();
  }

  void visit_name(const py::Name& name) {
    references_.insert(name_hash(name.id));
    if (name.ctx == py::ExprContext::Store && is_upper_snake(name.id)) {
      assigned_flags_.insert(name_hash(name.id));
    }
  }

  void visit_attribute(const py::Attribute& attribute) {
    std::string_view attr = attribute.attr.text;
    references_.insert(name_hash(attr));
    if (is_upper_snake(attr)) {
      if (attribute.ctx == py::ExprContext::Store) {
        assigned_flags_.insert(name_hash(attr));
      } else if (attribute.ctx == py::ExprContext::Load && reads_config_object(attribute)) {
        scan_.flag_reads.push_back({std::string(attr), attribute.range});
      }
    }
    walk_attribute(attribute);
  }

  void visit_import(const py::Import& import) {
    for (const py::Alias& alias : import.names) {
      std::string_view bound = alias.asname ? alias.asname.text : alias.name.text;
      references_.insert(name_hash(bound.substr(0, bound.find('.'))));
    }
  }

  // `from m import y as z` binds z, but it names y too: importing a definition under another
  // name still uses it.
  void visit_import_from(const py::ImportFrom& from) {
    for (const py::Alias& alias : from.names) {
      if (alias.name.text == "*") continue;
      references_.insert(name_hash(alias.name.text));
      if (alias.asname) references_.insert(name_hash(alias.asname.text));
    }
  }

  // Each word is hashed as it is read: the text of every string, docstrings included, passes
  // through here.
  void visit_string_literal(const py::StringLiteral& literal) {
    const std::string_view value = py::string_value(literal, buffer_);
    NameHasher word;
    for (char c : value) {
      if (is_ascii_word_char(c)) {
        word.add(c);
      } else if (!word.empty()) {
        mentions_.insert(word.finish());
        word = NameHasher();
      }
    }
    if (!word.empty()) mentions_.insert(word.finish());
  }

 private:
  static bool reads_config_object(const py::Attribute& attribute) {
    const auto* object = attribute.value->as<py::Name>();
    return object && is_config_object(object->id);
  }

  FileScan& scan_;
  HashSet references_;
  HashSet mentions_;
  HashSet assigned_flags_;
  std::string buffer_;  // a string's value when it differs from its source text
};

// The string entries of `__all__ = [...]` or `__all__ = (...)`.
void add_exports(const py::Assign& assign, FileScan& scan) {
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
      scan.exports.push_back(name_hash(py::string_value(*literal)));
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

// The union of one hash list over all scans.
HashSet united(std::span<const FileScan> scans, std::vector<NameHash> FileScan::*list) {
  HashSet all;
  for (const FileScan& scan : scans) {
    for (NameHash hash : scan.*list) all.insert(hash);
  }
  return all;
}

}  // namespace

NameHash name_hash(std::string_view name) {
  NameHasher hasher;
  for (char c : name) hasher.add(c);
  return hasher.finish();
}

bool holds(std::span<const NameHash> hashes, std::string_view name) {
  return std::ranges::find(hashes, name_hash(name)) != hashes.end();
}

FileScan scan(std::string path, const py::ParsedModule& module) {
  FileScan scan;
  scan.path = std::move(path);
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
      add_exports(*assign, scan);
    }
  }
  Collector collector(scan);
  collector.visit_body(module.body());
  collector.finish();
  return scan;
}

std::vector<PathFinding> findings(std::span<const FileScan> scans) {
  const HashSet references = united(scans, &FileScan::references);
  const HashSet mentions = united(scans, &FileScan::mentions);
  const HashSet exports = united(scans, &FileScan::exports);
  const HashSet assigned = united(scans, &FileScan::assigned_flags);

  std::vector<PathFinding> out;
  for (const FileScan& scan : scans) {
    if (is_test_path(scan.path)) continue;
    for (const Definition& def : scan.definitions) {
      if (def.decorated || def.allowlisted || is_dunder(def.name) ||
          is_entry_point_name(def.name)) {
        continue;
      }
      NameHash hash = name_hash(def.name);
      if (references.contains(hash) || mentions.contains(hash) || exports.contains(hash)) {
        continue;
      }
      out.push_back({scan.path,
                     "ghost scaffolding: " + std::string(kind_name(def.kind)) + " `" + def.name +
                         "` is defined but never referenced anywhere in the project (dangling "
                         "\u2014 wire it up or remove it)",
                     def.range});
    }
  }
  if (assigned.empty()) return out;
  for (const FileScan& scan : scans) {
    for (const FlagRead& read : scan.flag_reads) {
      NameHash hash = name_hash(read.name);
      if (assigned.contains(hash) || mentions.contains(hash)) continue;
      out.push_back({scan.path,
                     "ghost config flag: `" + read.name +
                         "` is read but defined/assigned nowhere in the project (the branch is "
                         "dead or relies on an undefined default)",
                     read.range});
    }
  }
  return out;
}

}  // namespace tw::ghost
