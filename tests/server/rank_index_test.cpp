// RankCounts against a plain sorted list: seeded inserts and erases with many ties, enough
// keys that blocks are cut and emptied, and every count asked for held and absent keys.
#include "server/rank_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace slots {
namespace {

TEST(RankCounts, EveryCountMatchesASortedList) {
  std::mt19937_64 random(7);
  std::vector<RankKey> sorted;  // the plain rule: every key, in ranking order
  RankCounts counts;
  auto before = [&](const RankKey& key) {
    return std::lower_bound(sorted.begin(), sorted.end(), key, RankKeyBefore{}) - sorted.begin();
  };
  // Loaded in order first, as at open; then records come, move and go.
  for (int64_t order = 1; order <= 1500; ++order) {
    sorted.push_back({random() % 50, order});
  }
  std::sort(sorted.begin(), sorted.end(), RankKeyBefore{});
  for (const RankKey& key : sorted) counts.Append(key);
  int64_t nextOrder = 1501;
  for (int step = 0; step < 20000; ++step) {
    const bool add = sorted.empty() || random() % 100 < (step < 10000 ? 60 : 35);  // grow, then shrink
    if (add) {
      const RankKey key{random() % 50, nextOrder++};
      sorted.insert(sorted.begin() + before(key), key);
      counts.Insert(key);
    } else {
      const RankKey key = sorted[random() % sorted.size()];
      sorted.erase(sorted.begin() + before(key));
      ASSERT_TRUE(counts.Erase(key));
      ASSERT_FALSE(counts.Erase(key)) << "erased twice";
    }
    ASSERT_EQ(counts.size(), sorted.size());
    if (step % 7) continue;
    const RankKey probe{random() % 52, static_cast<int64_t>(random() % static_cast<uint64_t>(nextOrder + 1))};
    ASSERT_EQ(counts.Before(probe), before(probe)) << "step " << step;
    if (!sorted.empty()) {
      const size_t at = random() % sorted.size();
      ASSERT_EQ(counts.Before(sorted[at]), static_cast<int64_t>(at)) << "step " << step;
    }
  }
  while (!sorted.empty()) {
    ASSERT_TRUE(counts.Erase(sorted.back()));
    sorted.pop_back();
  }
  EXPECT_EQ(counts.size(), 0u);
  EXPECT_EQ(counts.Before({5, 5}), 0);
  counts.Insert({5, 5});
  EXPECT_EQ(counts.Before({5, 6}), 1);
}

}  // namespace
}  // namespace slots
