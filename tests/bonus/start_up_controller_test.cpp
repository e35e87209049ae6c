// The daily panel: its captions and names, and the third entry always marked.
#include <gtest/gtest.h>

#include "bonus/start_up_controller.h"
#include "platform/engine.h"
#include "platform/widgets.h"

namespace slots {
namespace {

// An entry as the panel lays it out: children 0..3, 1 the reward and 3 the caption.
ObjectRef MakeEntry(const ObjectRef& parent, int i) {
  // Children are created in index order, since the checks reach them by position: C1 has to end up
  // as child 1 and C3 as child 3.
  ObjectRef entry = GameObject::Create("Day" + std::to_string(i), parent);
  for (int k = 0; k < 4; ++k) {
    ObjectRef child = GameObject::Create("C" + std::to_string(k), entry);
    // One marker text for all four children, so a child the controller did not write to is
    // recognised by still reading "scene".
    child->AddComponent<Text>()->text = "scene";
  }
  entry->AddComponent<Toggle>();
  return entry;
}

std::string TextOf(const ObjectRef& entry, size_t child) { return entry->GetChild(child)->GetComponent<Text>()->text; }

struct DailyCase {
  const char* what;
  int entries;
  // May be smaller than entries; the entries beyond this count have to stay as they were built.
  int rewards;
  int pictures;
};

class DailyPanel : public ::testing::TestWithParam<DailyCase> {
 protected:
  Engine engine;
};

TEST_P(DailyPanel, NamesWhatBothListsHaveAndMarksTheStreaksDay) {
  const DailyCase& c = GetParam();
  ObjectRef root = GameObject::Create("Daily");
  root->SetActive(false);  // filled when first enabled
  Ref<StartUpController> daily = root->AddComponent<StartUpController>();
  for (int i = 0; i < c.entries; ++i) daily->daysRewards.push_back(MakeEntry(root, i));
  for (int i = 0; i < c.rewards; ++i) daily->reward.push_back({"R" + std::to_string(i), 1000});
  ObjectRef day = GameObject::Create("Today", root);
  daily->showDay = day->AddComponent<Image>();
  daily->showDayCount = GameObject::Create("Count", root)->AddComponent<Image>();
  std::vector<Sprite> pictures;
  // Picture i is 1 + i pixels wide, one pixel high and four bytes a pixel, so its width tells
  // which picture was chosen: the third is 3 wide and holds 12 bytes.
  for (int i = 0; i < c.pictures; ++i)
    pictures.push_back(Sprite::FromPixels("p", 1 + i, 1, std::vector<uint8_t>(static_cast<size_t>(4 * (1 + i)))));
  daily->days = pictures;
  daily->daysCount = pictures;
  // The streak counts from 1 while the lists count from 0, so day 3 means entry 2 and picture 2.
  daily->streakDay = 3;
  EXPECT_FALSE(daily->filled());

  root->SetActive(true);
  ASSERT_TRUE(daily->filled());
  for (int i = 0; i < c.entries; ++i) {
    const ObjectRef entry = daily->daysRewards[static_cast<size_t>(i)];
    if (i < c.rewards) {
      EXPECT_EQ(TextOf(entry, 1), "R" + std::to_string(i));
      // The reward's name counts from 0 and the caption from 1: entry 0 reads "R0" and "DAY 1".
      EXPECT_EQ(TextOf(entry, 3), "DAY " + std::to_string(i + 1));
    } else {
      EXPECT_EQ(TextOf(entry, 1), "scene") << "entry " << i << " keeps its scene text";
      EXPECT_EQ(TextOf(entry, 3), "scene");
    }
    // The mark does not depend on the rewards list. With two entries there is no index 2, so both
    // must be off.
    EXPECT_EQ(entry->GetComponent<Toggle>()->isOn(), i == 2) << "entry " << i;
  }
  if (c.pictures >= 3) {
    EXPECT_EQ(daily->showDay->sprite.width(), 3);
    EXPECT_EQ(daily->showDayCount->sprite.width(), 3);
  } else {
    EXPECT_FALSE(daily->showDay->sprite) << "no third picture: the image keeps what it had";
  }

  // Enabled again (another day, another start): nothing is filled anew, the third stays marked.
  if (c.entries == 0) return;
  // A second fill would put "R0" back over this text.
  daily->daysRewards[0]->GetChild(1)->GetComponent<Text>()->text = "changed";
  root->SetActive(false);
  root->SetActive(true);
  EXPECT_EQ(TextOf(daily->daysRewards[0], 1), "changed");
  EXPECT_EQ(daily->daysRewards[0]->GetComponent<Toggle>()->isOn(), false);

  // Another day of the streak: only its entry is marked.
  daily->streakDay = 1;
  // Called directly, with no disabling in between, so the call itself has to clear entry 2 as well
  // as mark entry 0.
  daily->RewardByDay();
  for (int i = 0; i < c.entries; ++i) {
    EXPECT_EQ(daily->daysRewards[static_cast<size_t>(i)]->GetComponent<Toggle>()->isOn(), i == 0) << "entry " << i;
  }
}

TEST(DailyCollect, AsksItsOwnerToPayOnce) {
  Engine engine;
  Ref<StartUpController> daily = GameObject::Create("Daily")->AddComponent<StartUpController>();
  // A refused call must not use up the one collection: the first call with an owner below still
  // succeeds.
  EXPECT_FALSE(daily->Collect()) << "nothing to collect without an owner";
  int asked = 0;
  // Returns true from its first call on and counts the calls, so a refusal that still asked the
  // owner would show in the count.
  daily->onCollect = [&] { return ++asked > 0; };
  EXPECT_TRUE(daily->Collect());
  EXPECT_FALSE(daily->Collect());
  EXPECT_EQ(asked, 1);
}

// Tests are named by index because gtest accepts only letters, digits and underscores in a
// parameter name, and the descriptions contain spaces and commas.
INSTANTIATE_TEST_SUITE_P(Lists, DailyPanel,
                         ::testing::Values(DailyCase{"seven entries, five rewards", 7, 5, 7},
                                           DailyCase{"seven of each", 7, 7, 7},
                                           DailyCase{"two entries, no third", 2, 2, 2},
                                           DailyCase{"none at all", 0, 0, 0}),
                         [](const ::testing::TestParamInfo<DailyCase>& p) { return "case" + std::to_string(p.index); });

}  // namespace
}  // namespace slots
