#include <algorithm>
#include <iterator>
#include <numeric>

#include "project/clone/clone.hpp"

namespace tw::clone {

std::vector<uint64_t> ClonePool::fingerprints(size_t i) const {
  std::vector<uint64_t> out;
  out.reserve(set_size(i));
  for (uint32_t id : set(i)) out.push_back(shingles_[id]);
  return out;
}

void ClonePool::index_all() {
  index_.reset(shingles_.size());
  for (uint32_t id = 0; id < shingles_.size(); ++id) index_.find_or_add(shingles_[id], id);
  indexed_ = true;
}

void ClonePool::add(CloneUnit unit, std::span<const uint64_t> fingerprints) {
  if (!indexed_) index_all();
  std::vector<uint64_t> set(fingerprints.begin(), fingerprints.end());
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  for (uint64_t hash : set) {
    uint32_t id = index_.find_or_add(hash, static_cast<uint32_t>(shingles_.size()));
    if (id == shingles_.size()) shingles_.push_back(hash);
    ids_.push_back(id);
  }
  // Ascending hashes under the numbers of first arrival: in order only while no older number
  // follows a newer one.
  ordered_ = false;
  units_.push_back(std::move(unit));
  start_.push_back(ids_.size());
}

void ClonePool::append(ClonePool&& other) {
  if (units_.empty() && shingles_.empty()) {
    *this = std::move(other);
    other = ClonePool();
    return;
  }
  if (!indexed_) index_all();
  other.order();
  // Each of the other pool's numbers in this one.
  std::vector<uint32_t> here(other.shingles_.size());
  for (size_t id = 0; id < other.shingles_.size(); ++id) {
    uint64_t hash = other.shingles_[id];
    here[id] = index_.find_or_add(hash, static_cast<uint32_t>(shingles_.size()));
    if (here[id] == shingles_.size()) shingles_.push_back(hash);
  }
  if (!other.ids_.empty()) ordered_ = false;
  const size_t base = ids_.size();
  for (uint32_t id : other.ids_) ids_.push_back(here[id]);
  for (size_t i = 1; i < other.start_.size(); ++i) start_.push_back(base + other.start_[i]);
  std::move(other.units_.begin(), other.units_.end(), std::back_inserter(units_));
  other = ClonePool();
}

void ClonePool::reserve(size_t units, size_t fingerprints) {
  units_.reserve(units_.size() + units);
  start_.reserve(start_.size() + units);
  ids_.reserve(ids_.size() + fingerprints);
}

// Sets were added in ascending hash order, so numbering the hashes in ascending order keeps
// every set ascending.
void ClonePool::order_by_hash() const {
  std::vector<uint32_t> by_hash(shingles_.size());
  std::iota(by_hash.begin(), by_hash.end(), uint32_t{0});
  std::sort(by_hash.begin(), by_hash.end(),
            [this](uint32_t a, uint32_t b) { return shingles_[a] < shingles_[b]; });
  std::vector<uint32_t> renumber(shingles_.size());
  std::vector<uint64_t> sorted(shingles_.size());
  for (uint32_t rank = 0; rank < by_hash.size(); ++rank) {
    renumber[by_hash[rank]] = rank;
    sorted[rank] = shingles_[by_hash[rank]];
  }
  for (uint32_t& id : ids_) id = renumber[id];
  shingles_.swap(sorted);
  index_.renumber(renumber);
  ordered_ = true;
}

}  // namespace tw::clone
