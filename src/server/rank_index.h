// The ranking of one game: records ordered by experience (more first), a tie going to the
// earlier record (smaller order). Two ways to find a record's rank in O(log n) steps, however
// far down the list it is:
//  - RankIndex, an order-statistic tree that keeps, in every node, the size of its subtree,
//    for a ranking held in memory whole (a pointer to each record with its key);
//  - RankCounts, only the keys, in sorted blocks: 16 bytes a record, for a ranking whose
//    records stay in the database.
// Not thread-safe: their owners guard them.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

namespace slots {

struct RankKey {
  uint64_t exp = 0;
  int64_t order = 0;
  bool operator==(const RankKey&) const = default;
};

struct RankKeyBefore {
  bool operator()(const RankKey& a, const RankKey& b) const {
    return a.exp != b.exp ? a.exp > b.exp : a.order < b.order;
  }
};

// T: what the server keeps with each key (a pointer to its record). Keys are unique: each
// record has its own order.
template <class T>
using RankIndex =
    __gnu_pbds::tree<RankKey, T, RankKeyBefore, __gnu_pbds::rb_tree_tag, __gnu_pbds::tree_order_statistics_node_update>;

// 1-based rank of a key that is in the index.
template <class T>
int64_t RankOf(const RankIndex<T>& index, const RankKey& key) {
  return static_cast<int64_t>(index.order_of_key(key)) + 1;
}

// The keys of one ranking in ranking order, cut into blocks of at most kBlock keys. A key's
// place is a binary search over the blocks' first keys, the sum of the sizes before its block
// (a few thousand small numbers side by side for a million keys) and a binary search in it.
class RankCounts {
 public:
  static constexpr size_t kBlock = 1024;

  // Adds a key after every key held (loading in ranking order).
  void Append(const RankKey& key) {
    if (blocks_.empty() || blocks_.back().size() >= kBlock / 2) {
      blocks_.emplace_back().reserve(kBlock / 2);
      firsts_.push_back(key);
      sizes_.push_back(0);
    }
    blocks_.back().push_back(key);
    ++sizes_.back();
    ++size_;
  }

  void Insert(const RankKey& key) {
    if (blocks_.empty()) return Append(key);
    const size_t b = BlockOf(key);
    std::vector<RankKey>& block = blocks_[b];
    block.insert(std::lower_bound(block.begin(), block.end(), key, RankKeyBefore{}), key);
    firsts_[b] = block.front();
    ++sizes_[b];
    ++size_;
    if (block.size() <= kBlock) return;
    // Cut in two at the middle.
    std::vector<RankKey> upper(block.begin() + static_cast<std::ptrdiff_t>(block.size() / 2), block.end());
    block.resize(block.size() / 2);
    sizes_[b] = static_cast<int32_t>(block.size());
    const auto at = static_cast<std::ptrdiff_t>(b + 1);
    firsts_.insert(firsts_.begin() + at, upper.front());
    sizes_.insert(sizes_.begin() + at, static_cast<int32_t>(upper.size()));
    blocks_.insert(blocks_.begin() + at, std::move(upper));
  }

  // False when the key is not held.
  bool Erase(const RankKey& key) {
    if (blocks_.empty()) return false;
    const size_t b = BlockOf(key);
    std::vector<RankKey>& block = blocks_[b];
    const auto it = std::lower_bound(block.begin(), block.end(), key, RankKeyBefore{});
    if (it == block.end() || !(*it == key)) return false;
    block.erase(it);
    --sizes_[b];
    --size_;
    if (!block.empty()) {
      firsts_[b] = block.front();
    } else {
      const auto at = static_cast<std::ptrdiff_t>(b);
      blocks_.erase(blocks_.begin() + at);
      firsts_.erase(firsts_.begin() + at);
      sizes_.erase(sizes_.begin() + at);
    }
    return true;
  }

  // How many keys come before `key` (its rank less one, when it is held).
  int64_t Before(const RankKey& key) const {
    if (blocks_.empty()) return 0;
    const size_t b = BlockOf(key);
    const std::vector<RankKey>& block = blocks_[b];
    const int64_t ahead = std::accumulate(sizes_.begin(), sizes_.begin() + static_cast<std::ptrdiff_t>(b), int64_t{0});
    return ahead + (std::lower_bound(block.begin(), block.end(), key, RankKeyBefore{}) - block.begin());
  }

  size_t size() const { return size_; }

 private:
  // The last block whose first key is not after `key` (the first block for a key before all).
  size_t BlockOf(const RankKey& key) const {
    const auto it = std::upper_bound(firsts_.begin(), firsts_.end(), key, RankKeyBefore{});
    return it == firsts_.begin() ? 0 : static_cast<size_t>(it - firsts_.begin()) - 1;
  }

  std::vector<std::vector<RankKey>> blocks_;
  std::vector<RankKey> firsts_;  // each block's first key
  std::vector<int32_t> sizes_;   // each block's size
  size_t size_ = 0;
};

}  // namespace slots
