// The celebrations: the coin flight, the coin drop and the fairies' rationed flights.
#include <gtest/gtest.h>

#include <vector>

#include "effects/coin_drop.h"
#include "effects/coin_fly.h"
#include "effects/fairy_controller.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/widgets.h"

namespace slots {
namespace {

// Drives the coin flight, the coin drop and the fairy flights on a simulated clock and checks what
// they leave behind. Objects are built by hand, a request is made, then the engine moves time on
// and the test reads positions, flags and states. The coin run is watched from outside, by looking
// at the root's children between frames. The fairy tests depend on a running count of requests: it
// has to be put back to -1 before a request is again the first, or a flight may fail to start
// because of the count alone.
class Celebrations : public ::testing::Test {
 protected:
  Engine engine;
};

TEST_F(Celebrations, ACoinRunSpawnsItsCoinsAndEachArrivesInItsTime) {
  ObjectRef root = GameObject::Create("Fly");
  ObjectRef start = GameObject::Create("Start", root);
  ObjectRef end = GameObject::Create("End", root);
  end->transform().SetPosition({100.0f, 50.0f, 0.0f});
  ObjectRef coin = GameObject::Create("Coin", root);
  coin->SetActive(false);
  Ref<CoinFly> fly = root->AddComponent<CoinFly>();
  fly->objFly = coin;
  fly->startPos = start;
  fly->endPos = end;
  fly->scale = glm::vec3(2.0f);

  root->SendMessage("RunAnim", Arg(3.0f));
  // Each coin is seen from its spawn to its removal; none may take less than 0.5 s or more
  // than 1.5 s (half the run) to arrive.
  struct Seen {
    double born = -1;
    double gone = -1;
  };
  // The references outlive the coins: one tests false once its coin is removed, which is how an
  // arrival is noticed.
  std::vector<std::pair<ObjectRef, Seen>> coins;
  // 3 s of spawning and at most 1.5 s of flight: every coin has arrived 5 s after the start.
  for (int frame = 0; frame < 500; ++frame) {
    for (const ObjectRef& child : root->children()) {
      if (child == start || child == end || child == coin) continue;
      bool known = false;
      // References to removed coins are passed over, so a child is compared with living coins
      // only.
      for (auto& [o, seen] : coins) known = known || (o && o == child);
      if (!known) {
        EXPECT_EQ(child->transform().localScale(), glm::vec3(2.0f));
        const glm::vec3 p = child->transform().position();
        EXPECT_LE(std::abs(p.x), CoinFly::kSpread);
        EXPECT_LE(std::abs(p.y), CoinFly::kSpread);
        coins.push_back({child, {Time::timeAsDouble(), -1}});
      }
    }
    for (auto& [o, seen] : coins) {
      // Keeps the first frame without the coin; the check on gone stops later frames from moving
      // that time.
      if (!o && seen.gone < 0) seen.gone = Time::timeAsDouble();
    }
    engine.Step(0.01f);
  }
  EXPECT_EQ(fly->spawned(), 61);
  ASSERT_GE(coins.size(), 60u);  // seen frame by frame
  for (const auto& [o, seen] : coins) {
    ASSERT_GE(seen.gone, 0) << "a coin born at " << seen.born << " never arrived";
    // Birth and removal are read once per 0.01 s frame, so the limits are widened by two and three
    // frames.
    EXPECT_GE(seen.gone - seen.born, 0.5 - 0.02);
    EXPECT_LE(seen.gone - seen.born, 1.5 + 0.03) << "born " << seen.born;
  }
  EXPECT_EQ(root->childCount(), 3u) << "every coin is gone once it arrived";
  EXPECT_TRUE(coin->IsAlive()) << "the template stays";
}

TEST_F(Celebrations, ACoinDropShowsForItsDelayThenStops) {
  ObjectRef o = GameObject::Create("Drop");
  Ref<Image> picture = o->AddComponent<Image>();
  Ref<Animator> animator = o->AddComponent<Animator>();
  ObjectRef title = GameObject::Create("Title", o);
  Ref<CoinDrop> drop = o->AddComponent<CoinDrop>();
  drop->fxTitleObject = title;
  drop->DisplayFxTitle(false);
  drop->StopMotion();
  engine.Step();
  EXPECT_FALSE(picture->enabled());

  drop->ShowMotion();
  EXPECT_TRUE(picture->enabled());
  EXPECT_TRUE(title->activeSelf());
  EXPECT_EQ(animator->state(), "CoinDrop");
  // The picture is still up at 0.9 s and gone at 1.1 s, so the delay left at its default must end
  // between the two.
  engine.Advance(0.9f);
  EXPECT_TRUE(picture->enabled());
  engine.Advance(0.2f);
  EXPECT_FALSE(picture->enabled());
  EXPECT_FALSE(title->activeSelf());
  EXPECT_EQ(animator->state(), "Stop");
}

// Two characters, each with a path of four points at x = 0, 10, 20 and 30. The three lists are
// parallel: index i gives the character, its path and its speed.
class Fairies : public Celebrations {
 protected:
  void SetUp() override {
    ObjectRef root = GameObject::Create("Fairies");
    fairy = root->AddComponent<FairyController>();
    for (int i = 0; i < 2; ++i) {
      ObjectRef character = GameObject::Create("Fairy" + std::to_string(i), root);
      ObjectRef path = GameObject::Create("Path" + std::to_string(i), root);
      for (int k = 0; k < 4; ++k) {
        GameObject::Create("P" + std::to_string(k), path)->transform().SetPosition({10.0f * k, 5.0f * i, 0.0f});
      }
      fairy->animator.push_back(character);
      fairy->pointObj.push_back(path);
      fairy->speed.push_back(2.0f);
    }
  }
  Ref<FairyController> fairy;
};

TEST_F(Fairies, OnlyTheFirstAndEveryFifthRequestMayStartAFlight) {
  // Requests in a row, each a step apart; the flights they start, with the characters landing
  // in between or not.
  struct Case {
    const char* what;
    std::vector<int> requests;  // character per request
    float between;              // seconds between two requests
    int flights;
  };
  // Requests 1 and 6 are the ones that may fly. At 0.5 s apart the sixth comes at 2.5 s, when the
  // first flight is over; at 0.1 s apart it comes at 0.5 s, while the character is still out, and
  // starts nothing. In the last case the bad index uses up request 1, so only request 6 flies.
  const Case cases[] = {
      {"six wilds, the first landed by the sixth", {0, 0, 0, 0, 0, 0}, 0.5f, 2},
      {"six wilds, the first still flying at the sixth", {0, 0, 0, 0, 0, 0}, 0.1f, 1},
      {"a bonus end right after a wild flight is request two", {0, 1}, 0.1f, 1},
      {"a bonus end first, then wilds", {1, 0, 0, 0, 0, 0}, 0.5f, 2},
      {"an index beyond the characters still counts", {5, 0, 0, 0, 0, 0}, 0.5f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the previous case: count, ready flags and running tweens. The flight total is not
    // reset, so the case is judged by its difference.
    fairy->wildCount = -1;
    fairy->wild1Ready = fairy->wild2Ready = true;
    tween::KillAll();
    const int before = fairy->flights();
    for (const int index : c.requests) {
      fairy->WildShow(index);
      engine.Advance(c.between);
    }
    EXPECT_EQ(fairy->flights() - before, c.flights);
    engine.Advance(3.0f);
  }
}

TEST_F(Fairies, AFlightFollowsThePathAndComesBackToRest) {
  const ObjectRef character = fairy->animator[0];
  fairy->WirzadMoveOut(false);
  EXPECT_EQ(fairy->flights(), 0) << "false asks for nothing";
  // This still counts as the first request and flies, so the call with false above did not use up
  // a turn.
  fairy->WildShow(0);
  EXPECT_FALSE(fairy->wild1Ready);
  engine.Advance(1.0f);
  EXPECT_GT(character->transform().position().x, 1.0f) << "on its way";
  engine.Advance(1.2f);
  EXPECT_TRUE(fairy->wild1Ready);
  EXPECT_EQ(character->transform().position(), fairy->pointObj[0]->GetChild(0)->transform().position());

  // Without this the bonus request would be number two and could not fly.
  fairy->wildCount = -1;
  fairy->WirzadMoveOut(true);
  EXPECT_FALSE(fairy->wild2Ready) << "the bonus games' character flies";
}

TEST_F(Fairies, APathWithoutPointsOrASpeedIsDroppedNotFlown) {
  // Character 1 keeps its path but loses its speed. It must stay ready, or it would wait for a
  // landing that never comes.
  fairy->speed.resize(1);
  fairy->WildShow(1);
  EXPECT_EQ(fairy->flights(), 0);
  EXPECT_TRUE(fairy->wild2Ready);
  for (const ObjectRef& p : fairy->pointObj[0]->children()) Destroy(p);
  // Destroyed objects go at the end of a frame, so the path is empty only after this step.
  engine.Step();
  // Makes the next request the first again, so that the empty path, not the count, is what
  // prevents the flight.
  fairy->wildCount = -1;
  fairy->WildShow(0);
  EXPECT_EQ(fairy->flights(), 0);
}

}  // namespace
}  // namespace slots
