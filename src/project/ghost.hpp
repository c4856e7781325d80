// Ghost scaffolding (TWK240): module-level functions and classes that nothing in the project
// refers to, and configuration flags that are read but assigned nowhere.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostic.hpp"
#include "project/path_finding.hpp"

namespace tw {

namespace py {
class ParsedModule;
}

namespace ghost {

enum class DefinitionKind : uint8_t { Function, Class };

struct Definition {
  std::string name;
  DefinitionKind kind;
  TextRange range;  // the name
  bool decorated = false;
  bool allowlisted = false;  // an abstract-looking class
};

// `settings.ENABLE_X` read from one of the configuration-object names.
struct FlagRead {
  std::string name;
  TextRange range;  // the whole attribute expression
};

// Names that only need a membership test are kept as hashes: the names of every file and the
// words of its strings would otherwise be the largest part of what a run keeps. A collision
// could only hide a finding, never invent one.
using NameHash = uint64_t;
NameHash name_hash(std::string_view name);

// The ways a file uses a name, as bits: one name may be used in several.
enum NameUse : uint8_t {
  kReference = 1,     // a bare name, an attribute or an import binding, at any depth
  kMention = 2,       // an identifier-like word of a plain string literal
  kExport = 4,        // a string entry of `__all__`
  kAssignedFlag = 8,  // an UPPER_SNAKE name or attribute assigned to
};

// One name a file uses, in eight bytes as NameTable keeps it: the hash with its low four bits
// replaced by the NameUse bits. A generated file can use millions of distinct words.
struct UsedName {
  uint64_t bits;
  NameHash key() const { return bits & ~uint64_t{0xF}; }
  uint8_t uses() const { return static_cast<uint8_t>(bits & 0xF); }
};

// What one file defines, uses and assigns.
struct FileScan {
  std::string path;
  std::vector<Definition> definitions;  // module level, in source order
  std::vector<FlagRead> flag_reads;     // in source order
  std::vector<UsedName> names;          // each name once, in no particular order
  // The constant starts of the names built at run time for `getattr` and `hasattr`
  // (`"visit_" + kind`), each hashed with the first directory of the path: every definition
  // under that directory whose name starts so counts as referenced.
  std::vector<NameHash> name_prefixes;

  // Whether the file uses `name` in the way `use`.
  bool uses(std::string_view name, NameUse use) const;
};

FileScan scan(std::string path, const py::ParsedModule& module);

// An open-addressing set of name hashes, each with its NameUse bits. A slot holds the hash
// with its low four bits replaced by the uses, so a collision needs 60 equal bits.
class NameTable {
 public:
  // `max_load` in quarters: the table doubles before more of its slots are taken. A table that
  // lives for the whole run keeps to 3 (less room), one reused for every file to 2 (shorter
  // probes).
  explicit NameTable(unsigned max_load = 3) : max_load_(max_load) {}

  // Adds `uses` to the name's bits; true when the name was not there yet.
  bool add(NameHash hash, uint8_t uses) {
    if (size_ >= limit_) [[unlikely]]
      grow();
    const uint64_t key = key_of(hash);
    uint64_t& slot = slots_[find(key)];
    const bool added = slot == 0;
    slot |= key | uses;
    size_ += added;
    return added;
  }
  // The name's bits, 0 when it is not there.
  uint8_t uses(NameHash hash) const;
  // Asks the processor for the name's first slot ahead of `add` or `uses`: a table of a whole
  // run's names is larger than the caches.
  void prefetch(NameHash hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[(key_of(hash) >> 4) & (slots_.size() - 1)]);
  }
  size_t size() const { return size_; }
  // The hash as the table keys it: without the four bits the uses take, and never 0.
  static uint64_t key_of(NameHash hash) {
    uint64_t key = hash & ~kUseMask;
    if (key == 0) [[unlikely]]
      key = kUseMask + 1;
    return key;
  }
  // The bits of every name, in the order the names came, leaving the table empty for the next
  // file. It keeps its room unless that outgrew the caches: a table grown for one huge file
  // would spread every later file's few names over all of it.
  std::vector<UsedName> take(std::span<const NameHash> order);
  // Empties the table and lets its room go.
  void release() {
    std::vector<uint64_t>().swap(slots_);
    size_ = 0;
    limit_ = 0;
  }

 private:
  static constexpr uint64_t kUseMask = 0xF;
  // The key's slot, or the empty slot where it would go.
  size_t find(uint64_t key) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = (key >> 4) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == 0 || (slots_[i] & ~kUseMask) == key) return i;
    }
  }
  void grow();

  std::vector<uint64_t> slots_;  // 0 is empty; key_of never gives it
  size_t size_ = 0;
  size_t limit_ = 0;  // the size at which the table grows
  unsigned max_load_;
};

// The names of every file of a run, united: all a file's findings need to know about the other
// files. It grows with the number of distinct names, not with the number of files. Files may
// be absorbed from several threads at once and in any order, as a union does not depend on it.
class NameIndex {
 public:
  // Unites the file's names with those of the files before, then keeps in `scan` only what
  // may still give a finding: definitions of a non-test file that nothing named so far and
  // that no exemption covers, and flag reads that nothing assigned or mentioned so far (the
  // union only grows, so what it holds now it holds at the end). The names go.
  void absorb(FileScan& scan);
  // Unites the file's names, keeping the scan as it is.
  void add(const FileScan& scan);
  // A name referred to from outside the run's Python files (an entry point).
  void add_reference(std::string_view name);

  // Some file refers to, mentions or exports the name.
  bool named(NameHash hash) const;
  // Some file under the same first directory as `path` builds names at run time that may be
  // this one.
  bool prefixed(std::string_view path, std::string_view name) const;
  // Some file assigns or mentions the flag.
  bool flag_known(NameHash hash) const;
  // Some file assigns an UPPER_SNAKE name.
  bool any_flag_assigned() const { return any_flag_assigned_; }

  // Lets every name go.
  void clear();

 private:
  void add_locked(const FileScan& scan);

  std::mutex mutex_;
  NameTable names_;
  std::vector<NameHash> prefixes_;  // sorted, distinct
  bool any_flag_assigned_ = false;
};

// The definition findings of every non-test file, then the flag findings of every file, over
// the scans of the whole run in discovery order and the union of their names.
std::vector<PathFinding> findings(std::span<const FileScan> scans, const NameIndex& names);
// The same over scans that still hold their names.
std::vector<PathFinding> findings(std::span<const FileScan> scans);

}  // namespace ghost
}  // namespace tw
