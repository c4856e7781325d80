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

uint32_t* ClonePool::adopt(std::vector<uint32_t> ids) {
  arrays_.push_back(std::move(ids));
  return arrays_.back().data();
}

void ClonePool::add(CloneUnit unit, std::span<const uint64_t> fingerprints) {
  if (!indexed_) index_all();
  std::vector<uint64_t> set(fingerprints.begin(), fingerprints.end());
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  std::vector<uint32_t> ids;
  for (uint64_t hash : set) {
    uint32_t id = index_.find_or_add(hash, static_cast<uint32_t>(shingles_.size()));
    if (id == shingles_.size()) shingles_.push_back(hash);
    ids.push_back(id);
  }
  // Ascending hashes under numbers given as they first came: ordered again later.
  ordered_ = false;
  units_.push_back(std::move(unit));
  sets_.push_back({adopt(std::move(ids)), set.size()});
}

void ClonePool::append(ClonePool&& other) {
  if (units_.empty() && shingles_.empty()) {
    *this = std::move(other);
    other = ClonePool();
    return;
  }
  if (!indexed_) index_all();
  other.order();
  // Each of the other pool's numbers in this one; its arrays are renumbered where they lie.
  std::vector<uint32_t> here(other.shingles_.size());
  for (size_t id = 0; id < other.shingles_.size(); ++id) {
    uint64_t hash = other.shingles_[id];
    here[id] = index_.find_or_add(hash, static_cast<uint32_t>(shingles_.size()));
    if (here[id] == shingles_.size()) shingles_.push_back(hash);
  }
  for (std::vector<uint32_t>& array : other.arrays_) {
    for (uint32_t& id : array) id = here[id];
    if (!array.empty()) ordered_ = false;
    // Moving a vector keeps its elements where they are, so the sets still point at them.
    arrays_.push_back(std::move(array));
  }
  sets_.insert(sets_.end(), other.sets_.begin(), other.sets_.end());
  std::move(other.units_.begin(), other.units_.end(), std::back_inserter(units_));
  other = ClonePool();
}

void ClonePool::reserve(size_t units) {
  units_.reserve(units_.size() + units);
  sets_.reserve(sets_.size() + units);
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
  for (std::vector<uint32_t>& array : arrays_) {
    for (uint32_t& id : array) id = renumber[id];
  }
  shingles_.swap(sorted);
  index_.renumber(renumber);
  ordered_ = true;
}

}  // namespace tw::clone
