// The celebration shower: copies released evenly over the duration, falling, and removed.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/object_shower.h"

namespace slots {
namespace {

// The template is itself a child of the root, so childCount is one more than the number of copies.
TEST(ObjectShower, ReleasesCountCopiesOverTheDurationAndClearsThemAway) {
  Engine engine;
  ObjectRef root = GameObject::Create("shower");
  ObjectRef coin = GameObject::Create("coin", root);
  coin->SetActive(false);
  Ref<ObjectShower> shower = root->AddComponent<ObjectShower>();
  shower->objectTemplate = coin;
  shower->duration = 2.0f;
  shower->count = 50;
  engine.Step();
  EXPECT_EQ(root->childCount(), 1u) << "nothing falls before Play";

  shower->Play();
  engine.Advance(1.0f);
  // 50 copies over 2 seconds is 25 a second, so about 25 are out after one second; the bounds
  // allow two either way.
  const size_t halfway = root->childCount() - 1;
  EXPECT_GE(halfway, 23u);
  EXPECT_LE(halfway, 27u);
  for (const ObjectRef& child : root->children()) {
    if (child == coin) continue;
    EXPECT_TRUE(child->activeSelf());
    // Copies only fall, so none may be above the top edge, half the area's height over the centre.
    EXPECT_LE(child->transform().localPosition().y, shower->area.y * 0.5f + 1e-3f);
  }

  // Reaches 2.1 seconds, just past the duration.
  engine.Advance(1.1f);
  EXPECT_FALSE(shower->playing());
  // Even the last copy released has outlived its maximum by then.
  engine.Advance(shower->maxLifetime + 0.5f);
  EXPECT_EQ(shower->liveCount(), 0);
  EXPECT_EQ(root->childCount(), 1u) << "every copy removes itself";
  EXPECT_TRUE(coin) << "the template stays";
}

TEST(ObjectShower, SameSeedSameShower) {
  // Each call builds its own engine and leaves the seed at its default, so exact float equality is
  // expected.
  auto positions = [] {
    Engine engine;
    ObjectRef root = GameObject::Create("shower");
    ObjectRef coin = GameObject::Create("coin", root);
    coin->SetActive(false);
    Ref<ObjectShower> shower = root->AddComponent<ObjectShower>();
    shower->objectTemplate = coin;
    shower->count = 10;
    shower->duration = 0.5f;
    shower->Play();
    engine.Advance(0.6f);
    std::vector<float> xs;
    for (const ObjectRef& child : root->children()) xs.push_back(child->transform().localPosition().x);
    return xs;
  };
  EXPECT_EQ(positions(), positions());
}

}  // namespace
}  // namespace slots
