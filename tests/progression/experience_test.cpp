// The experience keeper: stored state, the level table, level-up carry-over, saturation, and
// the geometric LevelSystem.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/engine.h"
#include "platform/settings.h"
#include "progression/experience.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Runs the keeper against a temporary data directory. Stored values must be written before Make,
// because the keeper reads them when it is created; later writes to the store would not reach its
// fields.
class ExperienceTest : public ::testing::Test {
 protected:
  // Creates the keeper the way a scene does (its Awake reads the store).
  Ref<Experience> Make() {
    Ref<Experience> made;
    engine.BuildScene("Game", [&] {
      ObjectRef canvas = GameObject::Create("Canvas");
      fx = GameObject::Create("LevelUpFx", canvas);
      // The template is inactive, so only the copies made on a level-up are active under the
      // canvas.
      fx->SetActive(false);
      made = GameObject::Create("Experience")->AddComponent<Experience>();
      made->fxLVUP = fx;
    });
    return made;
  }
  Settings& store() { return Settings::Store(); }
  int LevelUpCopies() const {
    int n = 0;
    // Level-up copies are siblings of the template; the template itself is left out even if it
    // were active.
    for (const ObjectRef& c : fx->parent()->children()) n += (c != fx && c->activeSelf()) ? 1 : 0;
    return n;
  }

  // Declared before the engine, so the directory is in place first and is removed only after the
  // engine is gone.
  test::ScopedDataDir data;
  Engine engine;
  ObjectRef fx;
};

TEST_F(ExperienceTest, FreshInstallStartsAtLevelOne) {
  Ref<Experience> x = Make();
  EXPECT_EQ(Experience::Instance.get(), x.get());
  EXPECT_EQ(x->vLevel, 1);
  EXPECT_EQ(x->vExpLeft, 11);
  // Reaching the requirement exactly is enough: 11 of 11 gives level 2 with nothing left over.
  x->GainExp(11);
  EXPECT_EQ(x->vLevel, 2);
  EXPECT_EQ(x->vCurrExp, 0);
  EXPECT_EQ(x->vExpLeft, 13);
  EXPECT_EQ(store().GetInt("playerLevel"), 2);
  EXPECT_EQ(store().GetString("playerEXP"), "11");
  EXPECT_EQ(store().GetString("playerCurEXP"), "0");
  // A level-up saves the store; "playerCurEXP" is written after that save.
  Settings onDisk(store().path());
  // A second Settings opened on the same path shows what was written to disk, not what the running
  // store holds in memory.
  EXPECT_EQ(onDisk.GetInt("playerLevel"), 2);
  EXPECT_EQ(onDisk.GetString("playerEXP"), "11");
}

TEST_F(ExperienceTest, RequirementTableFollowsTheCurve) {
  const struct {
    int32_t level, requirement;
  } table[] = {{1, 11}, {2, 13}, {3, 15}, {4, 17}, {5, 20}, {10, 40}, {20, 163}, {30, 662}};
  // Every row builds a new keeper, which picks up the level just stored.
  for (const auto& row : table) {
    store().SetInt("playerLevel", row.level);
    EXPECT_EQ(Make()->vExpLeft, row.requirement) << "level " << row.level;
  }
}

TEST_F(ExperienceTest, LevelUpKeepsTheRemainder) {
  Ref<Experience> x = Make();
  x->vCurrExp = 590;
  x->vExpLeft = 600;
  // 590 + 40 = 630, less the old requirement of 600, leaves 30. That already exceeds the 13 needed
  // next, yet the level rises only once.
  x->GainExp(40);
  EXPECT_EQ(x->vLevel, 2);
  EXPECT_EQ(x->vCurrExp, 30);
  EXPECT_EQ(x->vExpLeft, 13) << "the requirement of the new level";
}

TEST_F(ExperienceTest, OneLevelPerCallThenTheNextCallCatchesUp) {
  store().SetString("playerCurEXP", "10");
  Ref<Experience> x = Make();
  // 10 + 20 = 30, less 11, leaves 19.
  x->GainExp(20);
  EXPECT_EQ(x->vLevel, 2);
  EXPECT_EQ(x->vCurrExp, 19) << "the new requirement (13) is not compared in the same call";
  EXPECT_EQ(LevelUpCopies(), 1);
  // A gain of zero still runs the comparison: 19 covers the 13 needed, so level 3 starts with 6.
  x->GainExp(0);
  EXPECT_EQ(x->vLevel, 3);
  EXPECT_EQ(x->vCurrExp, 6);
  EXPECT_EQ(store().GetString("playerCurEXP"), "6");
  EXPECT_EQ(LevelUpCopies(), 2);
  // Both copies were made without time passing in between, so one step just past the effect's
  // length ends them together.
  engine.Advance(Experience::kLevelUpEffectSeconds + 0.1f);
  EXPECT_EQ(LevelUpCopies(), 0) << "level-up effects end after 3 s";
  EXPECT_TRUE(fx) << "the template stays";
}

TEST_F(ExperienceTest, GainWithoutLevelUpStoresBothTexts) {
  store().SetString("playerEXP", "100");
  store().SetString("playerCurEXP", "4");
  store().Save();
  Ref<Experience> x = Make();
  x->GainExp(0);
  EXPECT_EQ(x->vLevel, 1);
  EXPECT_EQ(store().GetString("playerEXP"), "100");
  EXPECT_EQ(store().GetString("playerCurEXP"), "4");
  EXPECT_EQ(LevelUpCopies(), 0);
}

TEST_F(ExperienceTest, StoredTextThatIsNotAnIntegerReadsZero) {
  store().SetString("playerEXP", "abc");
  // One above the int32 maximum. It reads as zero and is not clamped.
  store().SetString("playerCurEXP", "2147483648");
  Ref<Experience> x = Make();
  EXPECT_EQ(x->allEXP, 0);
  EXPECT_EQ(x->vCurrExp, 0);
  x->GainExp(5);
  EXPECT_EQ(store().GetString("playerEXP"), "5");
}

TEST_F(ExperienceTest, TotalsSaturateAndStayValidDecimalIntegers) {
  store().SetInt("playerLevel", 200);  // requirement beyond the int32 range reads as its maximum
  store().SetString("playerEXP", "2147483000");
  store().SetString("playerCurEXP", "2000000000");
  Ref<Experience> x = Make();
  ASSERT_EQ(x->vExpLeft, kMax);
  // The total would pass the maximum and is clamped, while the current amount reaches
  // 2,100,000,000 and still falls short of the requirement.
  x->GainExp(100000000);
  EXPECT_EQ(x->allEXP, kMax);
  EXPECT_EQ(x->vCurrExp, 2100000000);
  EXPECT_EQ(store().GetString("playerEXP"), "2147483647");
  // The sum of 2,280,000,000 clamps to the maximum, which equals the requirement, so the remainder
  // is exactly 0.
  x->GainExp(180000000);  // vCurrExp reaches the maximum, which completes even this level
  EXPECT_EQ(x->allEXP, kMax);
  EXPECT_EQ(x->vLevel, 201);
  EXPECT_EQ(x->vCurrExp, 0);
  for (const char* key : {"playerEXP", "playerCurEXP"}) {
    EXPECT_TRUE(ParseStoredInt32(store().GetString(key)).has_value()) << key;
  }
}

// Surrounding spaces and a sign are accepted. Trailing text, fractions and values out of range
// give no value, which keeps a bad text distinct from a stored 0.
TEST(StoredInt, ParsesOnlyDecimal32BitIntegers) {
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } table[] = {
      {"0", 0},
      {"42", 42},
      {" 7 ", 7},
      {"+3", 3},
      {"-12", -12},
      {"2147483647", kMax},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12abc", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& row : table) EXPECT_EQ(ParseStoredInt32(row.text), row.value) << row.text;
  // Both ends clamp where plain int32 addition would overflow, which is undefined behaviour.
  EXPECT_EQ(SaturatingAdd(kMax - 1, 5), kMax);
  EXPECT_EQ(SaturatingAdd(std::numeric_limits<int32_t>::min() + 1, -5), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(SaturatingAdd(40, 2), 42);
}

TEST(LevelSystemTest, GeometricCurve) {
  Engine engine;
  Ref<LevelSystem> s = GameObject::Create("levels")->AddComponent<LevelSystem>();
  s->GetNextLevelExp();
  EXPECT_FLOAT_EQ(s->_NextLevelExp, 30.0f);
  s->IncreaseLevel();  // the next level is above the current one: nothing
  EXPECT_FLOAT_EQ(s->_CurrentLevelExp, 10.0f);
  // A next level at or below the current 10 lets the increase happen: the current value becomes 5
  // and the next is three times that, 15.
  s->_NextLevelExp = 5.0f;
  s->IncreaseLevel();
  EXPECT_FLOAT_EQ(s->_CurrentLevelExp, 5.0f);
  EXPECT_FLOAT_EQ(s->_NextLevelExp, 15.0f);
}

}  // namespace
}  // namespace slots
