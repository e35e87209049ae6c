// The leaderboard inside a machine scene: the level bar posts the record after every spin and
// opens the board with a fresh ranking; the in-game picture list lies over the board, takes
// the keys and hands the chosen picture to the board.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "online/ranking_controller.h"
#include "platform/device.h"
#include "platform/gallery.h"
#include "scenes/leaderboard_scene.h"
#include "scenes/machine_fixture.h"
#include "scenes/machine_screens.h"
#include "scenes/play_hooks.h"
#include "support/loopback_server.h"
#include "support/poll.h"

namespace slots {
namespace {

constexpr std::string_view kControl = "/SLOTs/PHP/Control.php";

class LeaderboardScene : public test::MachineTest {
 protected:
  void BuildAgainst(test::LoopbackServer& server) {
    Build("Game", 3, [&](Settings& s) {
      s.SetString(SlotMachine::kServerUrlKey, server.Url("/"));
      s.SetString("playerAvatar", "2");
    });
  }
  bool WaitFor(const std::function<bool()>& done) {
    return test::PollUntil([&] {
      Step(0.1f);
      return done();
    });
  }
  static std::vector<std::string> Types(const test::LoopbackServer& server) {
    std::vector<std::string> types;
    for (const auto& r : server.requestsTo(kControl)) types.push_back(r.body.substr(0, r.body.find('&')));
    return types;
  }
};

TEST_F(LeaderboardScene, EverySpinPostsTheRecordAndTheRankShortcutAsksTheRanking) {
  test::LoopbackServer server;
  server.Reply(200, "");
  BuildAgainst(server);
  // The start: the ranking controller's own post and the level bar's.
  ASSERT_TRUE(WaitFor([&] { return Types(server).size() >= 2; }));
  EXPECT_EQ(Types(server), (std::vector<std::string>{"type=update", "type=update"}));
  machine->Spin();
  ASSERT_TRUE(WaitFor([&] { return Types(server).size() >= 3; }));
  const test::RecordedRequest post = server.requestsTo(kControl).back();
  EXPECT_EQ(post.body, "type=update&game=game&name=PLAYER&device=" + DeviceId() +
                           "&exp=45000&level=1&credit=" + Settings::Store().GetString("mm") + "&avatar=2");

  const std::string me = DeviceId();
  server.Reply(200, R"({"Items":[{"User":")" + me +
                        R"(","Name":"PLAYER","EXP":"45000","Level":1,"Rank":"1","Credit":"5","Avatar":"2"}]})");
  machine->GetRank();
  EXPECT_TRUE(machine->ranking->GetComponent<Animator>()->isShown());
  EXPECT_EQ(machine->mainGame->GetComponent<Animator>()->lastTrigger(), "Hide");
  const Ref<RankingController> board = RankingController::Instance;
  ASSERT_TRUE(board);
  ASSERT_TRUE(WaitFor([&] { return board->userRank->activeSelf(); }));
  EXPECT_EQ(Types(server).back(), "type=getrank");
  EXPECT_EQ(board->userRank->GetComponent<ItemRank>()->Rank->text, "1");
}

// RENAME hands the entry the keys (the input layer starts editing it, its name selected), and
// the name typed is kept when the typing ends, by Enter as by OK.
TEST_F(LeaderboardScene, RenameTakesTheKeysAndEnterKeepsTheName) {
  test::LoopbackServer server;
  const std::string me = DeviceId();
  server.Reply(200, R"({"Items":[{"User":")" + me +
                        R"(","Name":"PLAYER","EXP":"0","Level":1,"Rank":"1","Credit":"5","Avatar":"2"}]})");
  BuildAgainst(server);
  machine->GetRank();
  const Ref<RankingController> board = RankingController::Instance;
  ASSERT_TRUE(board);
  ASSERT_TRUE(WaitFor([&] { return board->userRank->activeSelf(); }));
  ObjectRef own = board->userRank;
  const Ref<ItemRank> view = own->GetComponent<ItemRank>();
  ASSERT_TRUE(view && view->textUpdate);
  InputField::TakeActivation();
  ASSERT_TRUE(own->Find("Rename")->GetComponent<Button>()->Click());
  EXPECT_TRUE(view->updateObj->activeSelf());
  EXPECT_EQ(InputField::TakeActivation(), view->textUpdate) << "the entry asks for the keys";
  view->textUpdate->SetText("Zo\xC3\xAB Ray");
  // The ranking asked for after the rename carries the new name, so the server answers with
  // it; that answer may land at once (a quick loopback) or a few frames later.
  server.Reply(200, R"({"Items":[{"User":")" + me +
                        R"(","Name":"Zo\u00EB Ray","EXP":"0","Level":1,"Rank":"1","Credit":"5","Avatar":"2"}]})");
  ASSERT_TRUE(view->textUpdate->EndEdit());  // Enter
  EXPECT_EQ(Settings::Store().GetString("playerName", ""), "Zo\xC3\xAB Ray");
  EXPECT_FALSE(view->updateObj->activeSelf());
  EXPECT_EQ(view->Name->text, "Zo\xC3\xAB Ray");
  ASSERT_TRUE(WaitFor([&] { return !board->lstRank.empty() && board->lstRank[0].Name == "Zo\xC3\xAB Ray"; }));
  EXPECT_EQ(Types(server).back(), "type=getrank");
  EXPECT_EQ(board->userRank->GetComponent<ItemRank>()->Name->text, "Zo\xC3\xAB Ray");
}

// Without a file chooser the desktop's picker lists the pictures folder in the game: the list
// is the top screen (Escape closes it and leaves the board open), and a chosen picture goes
// to the board and up to the server.
TEST_F(LeaderboardScene, ThePictureListTakesTheKeysAndHandsOverTheChoice) {
  test::TempDir pictures;
  ASSERT_TRUE(SavePicture(pictures / "b.png", Picture(40, 20)));
  ASSERT_TRUE(SavePicture(pictures / "a.jpg", Picture(30, 30)));
  ASSERT_TRUE(SavePicture(pictures / "notes.txt.png.bak", Picture(4, 4)));
  test::WriteFile(pictures / "c.png", "not a picture");
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (pictures.path() / "nothing-here").c_str(), 1);
  setenv("XDG_PICTURES_DIR", pictures.path().c_str(), 1);
  auto gallery = std::make_shared<DesktopGallery>();
  gallery->showList = OpenPictureList;
  Gallery::Use(gallery);

  test::LoopbackServer server;
  server.Reply(200, "");
  BuildAgainst(server);
  machine->GetRank();
  Step();
  const Ref<RankingController> board = RankingController::Instance;
  board->SelectAvatar();
  Step();
  ASSERT_TRUE(PictureList::Instance && PictureList::Instance->isOpen());
  EXPECT_EQ(PictureList::Instance->rows->childCount(), 3u);
  // Each row shows its picture in small, round, once read; a file that is no picture keeps the
  // silhouette.
  auto thumbnail = [](int row) {
    return PictureList::Instance->rows->GetChild(static_cast<size_t>(row))->Find("Thumbnail")->GetComponent<Image>();
  };
  ASSERT_TRUE(WaitFor(
      [&] { return thumbnail(0)->sprite.name() == "thumbnail" && thumbnail(1)->sprite.name() == "thumbnail"; }));
  for (int row : {0, 1}) {
    EXPECT_EQ(thumbnail(row)->sprite.width(), PictureList::kThumbnailSide);
    EXPECT_EQ(thumbnail(row)->sprite->rgba[3], 0) << "cut round";
  }
  const size_t middle = 4 * (PictureList::kThumbnailSide / 2 * (PictureList::kThumbnailSide + 1)) + 3;
  EXPECT_EQ(thumbnail(0)->sprite->rgba[middle], 255) << "a.jpg, opaque in the middle";
  EXPECT_EQ(thumbnail(2)->sprite.name(), "avatar0");
  EXPECT_FALSE(MainButtonObject()) << "Space does nothing on the list";
  Press(Key::Escape);
  EXPECT_FALSE(PictureList::Instance->isOpen());
  EXPECT_TRUE(machine->ranking->GetComponent<Animator>()->isShown());

  board->SelectAvatar();
  Step();
  server.Reply(200, "Done");
  PictureList::Instance->Choose(1);  // sorted by name: a.jpg, b.png, c.png
  EXPECT_FALSE(PictureList::Instance->isOpen());
  ASSERT_TRUE(WaitFor([&] { return !server.requestsTo("/SLOTs/PHP/uploadPNG.php").empty(); }));
  const ObjectRef own = board->userRank;
  EXPECT_EQ(own->GetComponent<ItemRank>()->Avatar->sprite.width(), 20);  // b.png cut to its centre square
  ASSERT_TRUE(WaitFor([&] { return Settings::Store().GetString("playerAvatar") == DeviceId(); }));

  Gallery::Use(nullptr);
  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("XDG_PICTURES_DIR");
}

}  // namespace
}  // namespace slots
