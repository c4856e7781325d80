#include <algorithm>
#include <iterator>

#include "project/clone/clone.hpp"

namespace tw::clone {

void ShingleNumbering::number(std::span<const uint64_t> hashes, uint32_t* ids) {
  // The run's table outgrows the cache, and a file's hashes fall anywhere in it.
  constexpr size_t kAhead = 8;
  std::lock_guard lock(mutex_);
  for (size_t k = 0; k < hashes.size(); ++k) {
    if (k + kAhead < hashes.size()) index_.prefetch(hashes[k + kAhead]);
    uint32_t id = index_.find_or_add(hashes[k], static_cast<uint32_t>(hashes_.size()));
    if (id == hashes_.size()) hashes_.push_back(hashes[k]);
    ids[k] = id;
  }
}

size_t ShingleNumbering::size() const {
  std::lock_guard lock(mutex_);
  return hashes_.size();
}

// Gaps between ascending numbers, less one, 7 bits a byte, the high bit saying more follow.
void encode_set(std::span<const uint32_t> ascending, std::vector<uint8_t>& out) {
  uint32_t next = 0;  // the least number the next one can be
  for (uint32_t id : ascending) {
    uint32_t gap = id - next;
    while (gap >= 0x80) {
      out.push_back(static_cast<uint8_t>(gap | 0x80));
      gap >>= 7;
    }
    out.push_back(static_cast<uint8_t>(gap));
    next = id + 1;
  }
}

std::span<const uint32_t> ClonePool::read_set(size_t i, std::vector<uint32_t>& out) const {
  out.resize(sets_[i].size);
  SetCursor cursor(encoded_set(i));
  for (uint32_t& id : out) id = cursor.next();
  return out;
}

const std::shared_ptr<ShingleNumbering>& ClonePool::numbering() {
  if (!numbering_) numbering_ = std::make_shared<ShingleNumbering>();
  return numbering_;
}

std::vector<uint64_t> ClonePool::fingerprints(size_t i) const {
  std::vector<uint32_t> ids;
  std::vector<uint64_t> out;
  for (uint32_t id : read_set(i, ids)) out.push_back(shingle(id));
  std::sort(out.begin(), out.end());
  return out;
}

const uint8_t* ClonePool::adopt(std::vector<uint8_t> bytes) {
  arrays_.push_back(std::move(bytes));
  return arrays_.back().data();
}

void ClonePool::add(CloneUnit unit, std::span<const uint64_t> fingerprints) {
  std::vector<uint64_t> set(fingerprints.begin(), fingerprints.end());
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  std::vector<uint32_t> ids(set.size());
  numbering()->number(set, ids.data());
  std::sort(ids.begin(), ids.end());
  std::vector<uint8_t> bytes;
  encode_set(ids, bytes);
  const auto length = static_cast<uint32_t>(bytes.size());
  bytes.insert(bytes.end(), unit.name.begin(), unit.name.end());
  const uint8_t* at = adopt(std::move(bytes));
  unit.name = {reinterpret_cast<const char*>(at + length), unit.name.size()};
  units_.push_back(unit);
  sets_.push_back({at, length, static_cast<uint32_t>(ids.size())});
}

void ClonePool::append(ClonePool&& other) {
  if (units_.empty() && !numbering_) {
    *this = std::move(other);
    other = ClonePool();
    return;
  }
  if (other.numbering_ && other.numbering_ != numbering()) {
    // Numbered apart: each set is numbered again here, in an array of its own.
    std::vector<uint32_t> ids;
    std::vector<uint64_t> hashes;
    for (size_t u = 0; u < other.size(); ++u) {
      hashes.clear();
      for (uint32_t id : other.read_set(u, ids)) hashes.push_back(other.shingle(id));
      ids.resize(hashes.size());
      numbering_->number(hashes, ids.data());
      std::sort(ids.begin(), ids.end());
      std::vector<uint8_t> bytes;
      encode_set(ids, bytes);
      const auto length = static_cast<uint32_t>(bytes.size());
      other.sets_[u] = {adopt(std::move(bytes)), length, other.sets_[u].size};
    }
    // The names stay where they are.
  }
  // Moving a vector keeps its elements where they are, so the sets still point at them.
  for (std::vector<uint8_t>& array : other.arrays_) arrays_.push_back(std::move(array));
  sets_.insert(sets_.end(), other.sets_.begin(), other.sets_.end());
  std::move(other.units_.begin(), other.units_.end(), std::back_inserter(units_));
  other = ClonePool();
}

void ClonePool::reserve(size_t units) {
  units_.reserve(units_.size() + units);
  sets_.reserve(sets_.size() + units);
}

}  // namespace tw::clone
