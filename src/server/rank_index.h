// The ranking of one game: records ordered by experience (more first), a tie going to the
// earlier record (smaller order). An order-statistic tree keeps, in every node, the size of
// its subtree, so a record's rank and the record at a rank are found in O(log n) steps,
// however far down the list they are. Not thread-safe: the server guards it.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <cstdint>
#include <functional>

namespace slots {

struct RankKey {
  uint64_t exp = 0;
  int64_t order = 0;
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

}  // namespace slots
