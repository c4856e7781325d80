// Building one file's clone units: the file's tokens are normalized and cut into shingles once,
// and every function, nested ones included, takes its set from its slice of them.
#include <algorithm>
#include <bit>
#include <numeric>

#include "project/clone/clone.hpp"
#include "project/clone/normalize.hpp"
#include "python/collect.hpp"
#include "python/python.hpp"

namespace tw::clone {

namespace {

// Statement nesting is bounded by the indentation limit, so plain recursion is safe here.
uint32_t count_statements(py::StmtList stmts) {
  uint32_t count = 0;
  for (const py::Stmt* stmt : stmts) {
    count += 1;
    py::for_each_child_block(*stmt,
                             [&count](py::StmtList body) { count += count_statements(body); });
  }
  return count;
}

constexpr size_t kLargeFileTokens = size_t{1} << 14;
constexpr size_t kKeptIndexSlots = size_t{1} << 14;
constexpr size_t kShort = size_t{1} << 63;  // marks a unit's number as one of `short_ids`

// What building a file's units needs besides the result, kept per thread from file to file.
struct Scratch {
  std::vector<std::pair<size_t, size_t>> spans;  // each function's tokens
  FileValues file;
  // By value position, the number of the shingle starting there, for the positions within a
  // function that gets a set.
  std::vector<uint32_t> id_at;
  std::vector<std::pair<size_t, size_t>> numbered;  // those positions, as ranges
  ShingleIndex index;
  std::vector<uint64_t> shingles;  // by number, in the order the hashes first came
  // Each unit's numbers: positions [first, last) of `id_at`, or for a unit of fewer values
  // than a shingle, its one number in `short_ids` at `first` (last = first + 1, kShort set).
  std::vector<std::pair<size_t, size_t>> unit_ids;
  std::vector<uint32_t> short_ids;
  std::vector<uint32_t> run_id;    // the run's number of each of the file's
  std::vector<uint32_t> local_of;  // by run number, the file's number (for those it holds)
  std::vector<uint32_t> by_run;    // the run's numbers in the file, ascending
  std::vector<uint32_t> renumber;
  std::vector<uint64_t> seen;  // a bit per number
  std::vector<uint32_t> ranks;  // one unit's set, as positions in `by_run`
  std::vector<uint32_t> ids;    // and as the run's numbers
  std::vector<uint8_t> bytes;   // the result's sets, before they go to an array of their size
  std::string names;            // the result's names, one after another
  std::vector<size_t> name_end;
};

// Whether this thread has made its scratch, so that letting it go does not make one.
thread_local bool scratch_made = false;

Scratch& scratch() {
  thread_local Scratch s;
  scratch_made = true;
  return s;
}

// Gives the file's numbers new ones that ascend as the run's numbers for the same hashes do:
// a set ascending in the one is ascending in the other. The run's numbers lie below a few tens
// of thousands, so a bitmap over them puts them in order in one linear pass.
void rank_by_run_number(Scratch& s) {
  const size_t distinct = s.run_id.size();
  uint32_t most = 0;
  for (uint32_t id : s.run_id) most = std::max(most, id);
  if (s.local_of.size() <= most) s.local_of.resize(size_t{most} + 1);
  s.seen.assign(size_t{most} / 64 + 1, 0);
  for (uint32_t local = 0; local < distinct; ++local) {
    uint32_t id = s.run_id[local];
    s.local_of[id] = local;
    s.seen[id / 64] |= uint64_t{1} << (id % 64);
  }
  s.renumber.resize(distinct);
  s.by_run.clear();
  for (size_t w = 0; w < s.seen.size(); ++w) {
    for (uint64_t bits = s.seen[w]; bits != 0; bits &= bits - 1) {
      auto id = static_cast<uint32_t>(w * 64 + std::countr_zero(bits));
      s.renumber[s.local_of[id]] = static_cast<uint32_t>(s.by_run.size());
      s.by_run.push_back(id);
    }
    s.seen[w] = 0;
  }
}

// The distinct numbers of `ids`, ascending, appended to `out`. Sets of a file are drawn from a
// few hundred or thousand numbers, so marking them in a bitmap and reading it back is linear;
// a small set, or one scattered thinly over a large file, is sorted instead.
void append_distinct(std::span<const uint32_t> ids, std::vector<uint64_t>& seen,
                     std::vector<uint32_t>& out) {
  if (ids.empty()) return;
  auto [lo, hi] = std::minmax_element(ids.begin(), ids.end());
  const size_t first_word = *lo / 64;
  const size_t last_word = *hi / 64;
  if (ids.size() < 24 || 4 * ids.size() < last_word - first_word) {
    const auto from = static_cast<std::ptrdiff_t>(out.size());
    out.insert(out.end(), ids.begin(), ids.end());
    auto begin = out.begin() + from;
    if (ids.size() < 24) {
      for (auto it = begin + 1; it != out.end(); ++it) {
        uint32_t value = *it;
        auto hole = it;
        for (; hole != begin && value < *(hole - 1); --hole) *hole = *(hole - 1);
        *hole = value;
      }
    } else {
      std::sort(begin, out.end());
    }
    out.erase(std::unique(begin, out.end()), out.end());
    return;
  }
  for (uint32_t id : ids) seen[id / 64] |= uint64_t{1} << (id % 64);
  for (size_t w = first_word; w <= last_word; ++w) {
    for (uint64_t bits = seen[w]; bits != 0; bits &= bits - 1) {
      out.push_back(static_cast<uint32_t>(w * 64 + std::countr_zero(bits)));
    }
    seen[w] = 0;
  }
}

// Normalizes the tokens of the functions that get sets, each token once: a nested function's
// tokens lie within its encloser's, and code outside every function is not needed.
void normalize_functions(std::span<const py::Token> tokens, std::string_view source,
                         std::span<const py::FunctionDef* const> functions,
                         std::span<const uint32_t> statements, uint64_t min_statements,
                         Scratch& s) {
  s.spans.assign(functions.size(), {0, 0});
  FileValues& file = s.file;
  file.values.clear();
  // Only the ends of each function's span are looked up, so only they are marked: a place for
  // every token would take four bytes a token of a file where few functions get sets.
  file.marks.clear();
  for (size_t f = 0; f < functions.size(); ++f) {
    if (statements[f] < min_statements) continue;
    s.spans[f] = token_span(tokens, functions[f]->range);
    file.marks.push_back({static_cast<uint32_t>(s.spans[f].first), static_cast<uint32_t>(2 * f)});
    file.marks.push_back(
        {static_cast<uint32_t>(s.spans[f].second), static_cast<uint32_t>(2 * f + 1)});
  }
  std::sort(file.marks.begin(), file.marks.end(),
            [](const FileValues::Mark& a, const FileValues::Mark& b) { return a.token < b.token; });
  file.places.resize(2 * functions.size());
  file.next_mark = 0;
  size_t done = 0;  // tokens before this one are normalized or not needed
  for (size_t f = 0; f < functions.size(); ++f) {
    if (statements[f] < min_statements) continue;
    auto [first, last] = s.spans[f];
    if (last <= done) continue;
    normalize_span(tokens, source, std::max(first, done), last, file);
    done = last;
  }
}

}  // namespace

ClonePool clone_units(const py::ParsedModule& module, uint64_t min_statements, bool keep_small,
                      std::shared_ptr<ShingleNumbering> numbering) {
  std::vector<const py::FunctionDef*> functions;
  py::collect_functions(module.body(), functions);
  ClonePool pool(std::move(numbering));
  if (functions.empty()) return pool;
  std::vector<uint32_t> statements(functions.size());
  for (size_t f = 0; f < functions.size(); ++f) {
    statements[f] = count_statements(functions[f]->body);
  }

  Scratch& s = scratch();
  normalize_functions(module.tokens(), module.source(), functions, statements, min_statements, s);
  const std::vector<uint64_t>& values = s.file.values;
  s.id_at.resize(values.size());
  // Functions repeat their shingles: a file has about a quarter as many distinct ones.
  s.index.reset(values.size() / 4);
  s.shingles.clear();
  auto number = [&](uint64_t hash) {
    uint32_t id = s.index.find_or_add(hash, static_cast<uint32_t>(s.shingles.size()));
    if (id == s.shingles.size()) s.shingles.push_back(hash);
    return id;
  };

  // Each unit's shingles under numbers given as the hashes first come. A shingle is known by
  // the position it starts at, whichever unit holds it, so each position is numbered once:
  // units come in source order, and the positions before `numbered_to` from a unit's start
  // on were numbered for an earlier unit that starts no later.
  size_t kept = 0;
  for (size_t f = 0; f < functions.size(); ++f) kept += keep_small || statements[f] >= min_statements;
  pool.units_.reserve(kept);
  s.names.clear();
  s.name_end.clear();
  s.numbered.clear();
  s.unit_ids.clear();
  s.short_ids.clear();
  size_t numbered_to = 0;
  // The kept units whose ranges hold the current one, innermost last: in source pre-order an
  // encloser comes before the functions nested in it.
  std::vector<uint32_t> open;
  for (size_t f = 0; f < functions.size(); ++f) {
    const py::FunctionDef& function = *functions[f];
    const bool with_set = statements[f] >= min_statements;
    if (!with_set && !keep_small) continue;
    const auto position = static_cast<uint32_t>(pool.units_.size());
    while (!open.empty() && pool.units_[open.back()].range.end < function.range.end) {
      open.pop_back();
    }
    const uint32_t enclosing = open.empty() ? 0 : position - open.back();
    open.push_back(position);
    // The name is given its place once the file's array is made.
    pool.units_.push_back({{}, function.range, statements[f], enclosing});
    s.names += function.name.text;
    s.name_end.push_back(s.names.size());
    size_t first = 0, last = 0;
    if (with_set) {
      first = s.file.places[2 * f];
      last = s.file.places[2 * f + 1];
    }
    if (last - first >= kShingleLength) {
      const size_t end = last - kShingleLength + 1;  // past the last shingle's start
      if (end > numbered_to) {
        const size_t from = std::max(first, numbered_to);
        for (size_t at = from; at < end; ++at) {
          s.id_at[at] = number(fnv1a_values(std::span(values).subspan(at, kShingleLength)));
        }
        s.numbered.emplace_back(from, end);
        numbered_to = end;
      }
      s.unit_ids.emplace_back(first, end);
    } else if (last > first) {
      s.unit_ids.emplace_back(s.short_ids.size() | kShort, s.short_ids.size() + 1);
      s.short_ids.push_back(number(fnv1a_values(std::span(values).subspan(first, last - first))));
    } else {
      s.unit_ids.emplace_back(0, 0);
    }
  }

  // The file's hashes take the run's numbers; ranked by those, each set is its ranks ascending
  // without repeats, and so are the run's numbers they stand for.
  s.run_id.resize(s.shingles.size());
  pool.numbering()->number(s.shingles, s.run_id.data());
  rank_by_run_number(s);
  for (auto [from, end] : s.numbered) {
    for (size_t at = from; at < end; ++at) s.id_at[at] = s.renumber[s.id_at[at]];
  }
  for (uint32_t& id : s.short_ids) id = s.renumber[id];
  s.seen.assign((s.by_run.size() + 63) / 64, 0);
  s.bytes.clear();
  pool.sets_.reserve(pool.units_.size());
  for (auto [first, last] : s.unit_ids) {
    std::span<const uint32_t> ranks =
        first & kShort ? std::span(s.short_ids).subspan(first & ~kShort, 1)
                       : std::span(s.id_at).subspan(first, last - first);
    s.ranks.clear();
    append_distinct(ranks, s.seen, s.ranks);
    s.ids.resize(s.ranks.size());
    for (size_t k = 0; k < s.ranks.size(); ++k) s.ids[k] = s.by_run[s.ranks[k]];
    const size_t from = s.bytes.size();
    encode_set(s.ids, s.bytes);
    // Offsets until the array is in place.
    pool.sets_.push_back({nullptr, static_cast<uint32_t>(s.bytes.size() - from),
                          static_cast<uint32_t>(s.ids.size())});
  }
  // Kept until the run ends: exactly sized.
  std::vector<uint8_t> array;
  array.reserve(s.bytes.size() + s.names.size());
  array.insert(array.end(), s.bytes.begin(), s.bytes.end());
  array.insert(array.end(), s.names.begin(), s.names.end());
  const uint8_t* at = pool.adopt(std::move(array));
  const char* names = reinterpret_cast<const char*>(at + s.bytes.size());
  for (ClonePool::SetRef& set : pool.sets_) {
    set.bytes = at;
    at += set.length;
  }
  for (size_t u = 0, from = 0; u < pool.units_.size(); from = s.name_end[u++]) {
    pool.units_[u].name = {names + from, s.name_end[u] - from};
  }
  // A thread keeps its scratch for the next file; an exceptionally large file's room is let go,
  // but for an index of a size that the files after it would only build up again.
  if (module.tokens().size() > kLargeFileTokens) {
    ShingleIndex index = std::move(s.index);
    s = Scratch();
    if (index.slot_room() <= kKeptIndexSlots) s.index = std::move(index);
  }
  return pool;
}

void release_unit_scratch() {
  if (scratch_made) scratch() = Scratch();
}

}  // namespace tw::clone
