// The leaderboard's side of the ranking exchange: the record form, the list rebuild, the own
// panel, avatars (built-in, downloaded, uploaded from the gallery) and renaming. Against the
// real server on loopback where it can say what is tested, and against a scripted one for the
// replies no honest server sends (odd ranks, near misses of "Done").
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "online/ranking_controller.h"
#include "online/server_link.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/gallery.h"
#include "platform/http.h"
#include "platform/settings.h"
#include "scenes/leaderboard_scene.h"
#include "server/game_server.h"
#include "support/loopback_server.h"
#include "support/poll.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

constexpr std::string_view kControl = "/SLOTs/PHP/Control.php";
constexpr std::string_view kUpload = "/SLOTs/PHP/uploadPNG.php";

std::string Row(const std::string& user, const std::string& rank, const std::string& avatar = "-1",
                const std::string& name = "N") {
  return R"({"User":")" + user + R"(","Name":")" + name + R"(","EXP":"10","Level":2,"Rank":")" + rank +
         R"(","Credit":"5","Avatar":")" + avatar + R"("})";
}

std::string Items(const std::vector<std::string>& rows) {
  std::string body = R"({"Items":[)";
  for (size_t i = 0; i < rows.size(); ++i) body += (i ? "," : "") + rows[i];
  return body + "]}";
}

// A picture whose left, middle and right thirds differ, written as PNG.
Picture Striped(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p.at(x, y);
      px[0] = x < w / 3 ? 255 : 0;
      px[1] = x >= w / 3 && x < 2 * w / 3 ? 255 : 0;
      px[2] = x >= 2 * w / 3 ? 255 : 0;
      px[3] = 255;
    }
  }
  return p;
}

class Leaderboard : public testing::Test {
 protected:
  void SetUp() override {
    gallery = std::make_shared<ScriptedGallery>();
    Gallery::Use(gallery);
  }
  void TearDown() override {
    engine.reset();
    Gallery::Use(nullptr);
  }

  // The screen alone, in a fresh scene, talking to `base`.
  void Build(const std::string& base, const std::function<void(Settings&)>& before = {}) {
    Settings::Store().SetString(kServerUrlKey, base);
    if (before) before(Settings::Store());
    engine.reset();
    engine = std::make_unique<Engine>();
    engine->BuildScene("Board", [this] {
      ObjectRef canvas = GameObject::Create("Canvas");
      canvas->AddComponent<Canvas>();
      canvas->AddComponent<RectTransform>()->SetSizeDelta({800, 480});
      panel = BuildLeaderboard(canvas, "game", {});
      BuildPictureList(canvas);
      board = panel->GetComponent<RankingController>();
      board->random = Random::Scripted({5});
    });
    engine->Step();
  }
  void UseScripted() {
    Build(scripted.Url("/"));
    Settle();  // the first start's exchanges are answered before a test scripts its own replies
  }

  // Steps the game (0.1 s a step), giving the transfers real time in between.
  bool WaitFor(const std::function<bool()>& done) {
    return test::PollUntil([&] {
      engine->Step(0.1f);
      return done();
    });
  }
  // Lets every exchange started so far finish (a scripted server answers at once).
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      engine->Step(0.1f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::vector<Ref<ItemRank>> Rows() const {
    std::vector<Ref<ItemRank>> rows;
    for (const ObjectRef& child : board->itemRank->parent()->children()) {
      if (child != board->itemRank && child->activeSelf()) rows.push_back(child->GetComponent<ItemRank>());
    }
    return rows;
  }
  Ref<ItemRank> Own() const { return board->userRank->GetComponent<ItemRank>(); }
  // Answers the next "getrank" with `body` and waits until the rows are rebuilt from it.
  void ShowRanking(const std::string& body) {
    scripted.Reply(200, body);
    const size_t before = scripted.requestsTo(kControl).size();
    board->GetData("getrank");
    ASSERT_TRUE(WaitFor([&] { return scripted.requestsTo(kControl).size() > before; }));
    Settle();
  }

  test::ScopedDataDir data;
  test::LoopbackServer scripted;
  std::shared_ptr<ScriptedGallery> gallery;
  std::unique_ptr<Engine> engine;
  ObjectRef panel;
  Ref<RankingController> board;
};

// The real server on loopback, keeping 10 leaders.
class LeaderboardOnServer : public Leaderboard {
 protected:
  void SetUp() override {
    Leaderboard::SetUp();
    GameServerDef def;
    def.database = dir / "game.db";
    def.service.avatarDir = dir / "avatars";
    def.service.leaders = 10;
    def.service.newDevicesPerAddressHour = 0;  // every other player posts from this one address
    server = std::make_unique<GameServer>(def);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    base = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
  }
  // Another player's record, posted as its own game would.
  void PostOther(int i, int64_t exp, const std::string& avatar = "-1") {
    const auto request = WebRequest::PostForm(base + "SLOTs/PHP/Control.php", {{"type", "update"},
                                                                               {"game", "game"},
                                                                               {"name", "P" + std::to_string(i)},
                                                                               {"device", "other" + std::to_string(i)},
                                                                               {"exp", std::to_string(exp)},
                                                                               {"level", "3"},
                                                                               {"credit", "100"},
                                                                               {"avatar", avatar}});
    ASSERT_TRUE(test::PollUntil([&] { return request->isDone(); }));
    ASSERT_EQ(request->responseCode(), 200) << request->text();
  }
  test::TempDir dir;
  std::unique_ptr<GameServer> server;
  std::string base;
};

// --- the record form -----------------------------------------------------------------------------

TEST_F(Leaderboard, TheRecordFormCarriesTheDefaultsOfANewPlayerAndTheSecretLast) {
  const std::string device = DeviceId();
  const auto fresh = RankingController::RecordForm("update", "game", device);
  EXPECT_EQ(EncodeForm(fresh),
            "type=update&game=game&name=PLAYER&device=" + device + "&exp=0&level=1&credit=0&avatar=-1");
  Settings& s = Settings::Store();
  s.SetString("playerName", "Ann Lee");
  s.SetString("playerEXP", "1200");
  s.SetInt("playerLevel", 4);
  s.SetString("mm", "6000000");
  s.SetString("playerAvatar", "2");
  s.SetString(kDeviceSecretKey, std::string(64, 'a'));
  EXPECT_EQ(EncodeForm(RankingController::RecordForm("getrank", "game2", device)),
            "type=getrank&game=game2&name=Ann+Lee&device=" + device +
                "&exp=1200&level=4&credit=6000000&avatar=2&secret=" + std::string(64, 'a'));
}

// A first start with no avatar stored picks one at random, stores and shows it and asks for
// the ranking at once; the start then posts the record.
TEST_F(Leaderboard, AFirstStartPicksARandomAvatarAndAsksTheRanking) {
  scripted.Reply(200, "");
  UseScripted();
  EXPECT_EQ(Settings::Store().GetString("playerAvatar"), "5");
  EXPECT_EQ(Own()->Avatar->sprite, board->avatar[5]);
  ASSERT_TRUE(WaitFor([&] { return scripted.requestsTo(kControl).size() >= 2; }));
  const auto posts = scripted.requestsTo(kControl);
  EXPECT_EQ(posts[0].body.substr(0, 13), "type=getrank&");
  EXPECT_NE(posts[0].body.find("&avatar=5"), std::string::npos);
  EXPECT_EQ(posts[1].body.substr(0, 12), "type=update&");
  EXPECT_FALSE(board->userRank->activeSelf());  // no record of the player came back
}

// --- the list against the real server --------------------------------------------------------------

TEST_F(LeaderboardOnServer, TenLeadersAreListedAndThePlayerAtRank57InTheOwnPanel) {
  for (int i = 0; i < 56; ++i) PostOther(i, 1000 + i, i == 0 ? "3" : "-1");
  Build(base, [](Settings& s) {
    s.SetString("playerAvatar", "2");
    s.SetString("playerName", "Me");
  });
  board->GetData("getrank");  // as opening the board does
  ASSERT_TRUE(WaitFor([&] { return board->userRank->activeSelf(); }));
  EXPECT_EQ(board->lstRank.size(), 11u);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 10u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->Rank->text, std::to_string(i + 1));
    EXPECT_EQ(rows[i]->frameFire->activeSelf(), i == 0) << i;
  }
  EXPECT_EQ(rows[0]->Name->text, "P55");
  EXPECT_EQ(Own()->Rank->text, "57");
  EXPECT_EQ(Own()->Name->text, "Me");
  EXPECT_EQ(Own()->Level->text, "1");
  EXPECT_EQ(Own()->Avatar->sprite, board->avatar[2]);
}

// A player's picture shows round in the round frames: its corners are clear, its middle as it
// was (green: the middle third of Striped), its edge lit.
void ExpectRound(const Sprite& sprite) {
  ASSERT_TRUE(sprite);
  const int w = sprite.width(), h = sprite.height();
  ASSERT_EQ(sprite->rgba.size(), static_cast<size_t>(w * h * 4));
  auto pixel = [&](int x, int y) { return sprite->rgba.data() + 4 * (static_cast<size_t>(y) * w + x); };
  for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 7, h / 7}})
    EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
  EXPECT_EQ(pixel(w / 2, h / 2)[3], 255);
  EXPECT_GT(pixel(w / 2, h / 2)[1], 200);
  EXPECT_LT(pixel(w / 2, h / 2)[0], 60);
  EXPECT_GT(pixel(w / 2, h / 100 + 1)[0], 120) << "the rim is lit";
}

TEST_F(LeaderboardOnServer, ALeaderIsListedAndShownInTheOwnPanelWithItsAvatar) {
  PostOther(1, 500, "3");
  Build(base, [](Settings& s) {
    s.SetString("playerAvatar", "4");
    s.SetString("playerEXP", "900");
  });
  board->GetData("getrank");
  ASSERT_TRUE(WaitFor([&] { return board->userRank->activeSelf(); }));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->Rank->text, "1");
  EXPECT_EQ(rows[0]->EXP->text, "900");
  EXPECT_EQ(rows[0]->Avatar->sprite, board->avatar[4]);
  EXPECT_TRUE(rows[0]->frameFire->activeSelf());
  EXPECT_EQ(rows[1]->Avatar->sprite, board->avatar[3]);  // "3": built-in picture 3
  EXPECT_FALSE(rows[1]->frameFire->activeSelf());
  EXPECT_EQ(Own()->Rank->text, "1");

  // Renaming stores the name as it stands, even empty, and the server lists it so.
  Own()->updateObj->SetActive(true);
  Own()->textUpdate->SetText("");
  Own()->SaveUpdate();
  EXPECT_FALSE(Own()->updateObj->activeSelf());
  EXPECT_TRUE(Settings::Store().HasKey("playerName"));
  EXPECT_EQ(Settings::Store().GetString("playerName", "PLAYER"), "");
  ASSERT_TRUE(
      WaitFor([&] { return Rows().size() == 2 && Rows()[0]->Name->text.empty() && Own()->Name->text.empty(); }));
}

// A picture from the gallery: cut to its centre square, scaled to 128 pixels, uploaded,
// answered "Done", stored as the device and shown from the server.
TEST_F(LeaderboardOnServer, APictureFromTheGalleryIsCutScaledUploadedAndShown) {
  test::TempDir pictures;
  const auto file = pictures / "my #1 picture?.png";  // read as a file name, whatever it holds
  ASSERT_TRUE(SavePicture(file, Striped(300, 200)));
  gallery->files = {file};
  Build(base, [](Settings& s) { s.SetString("playerAvatar", "1"); });
  board->GetData("getrank");
  ASSERT_TRUE(WaitFor([&] { return board->userRank->activeSelf(); }));
  testing::internal::CaptureStderr();
  board->SelectAvatar();
  ASSERT_EQ(gallery->asked.size(), 1u);
  EXPECT_TRUE(gallery->asked[0].cropping);
  EXPECT_EQ(gallery->asked[0].aspect, 1.0f);
  engine->Step();  // the picker's events come on the next frame
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Image Location : "), std::string::npos) << log;
  EXPECT_EQ(Own()->Avatar->sprite.width(), 200);  // the cut picture, shown at once
  EXPECT_EQ(Own()->Avatar->sprite.height(), 200);
  ExpectRound(Own()->Avatar->sprite);

  ASSERT_TRUE(WaitFor([&] { return Settings::Store().GetString("playerAvatar") == DeviceId(); }));
  // The server keeps it re-encoded: 128 x 128, the middle third's green in the middle.
  ASSERT_TRUE(WaitFor([&] { return Own()->Avatar->sprite.width() == 128; }));
  EXPECT_EQ(Own()->Avatar->sprite.height(), 128);
  ExpectRound(Own()->Avatar->sprite);
  const PictureResult stored = [&] {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "avatars")) {
      if (e.path().extension() == ".jpg") return LoadPicture(e.path());
    }
    return PictureResult{{}, "none"};
  }();
  ASSERT_TRUE(stored.ok()) << stored.error;
  EXPECT_EQ(stored.picture.width, 128);
  const uint8_t* middle = stored.picture.at(64, 64);
  EXPECT_GT(middle[1], 200);
  EXPECT_LT(middle[0], 60);
}

// --- replies no honest server sends ---------------------------------------------------------------

TEST_F(Leaderboard, RowsAreListedByRankAgainstTheNumberOfRecords) {
  scripted.Reply(200, "");
  UseScripted();
  const std::string me = DeviceId();
  // Five records: "abc" counts as 0, "5" equals the count; "6" and the player's "57" lie above it.
  ShowRanking(Items({Row("a", "abc"), Row("b", "01"), Row("c", "5"), Row("d", "6"), Row(me, "57", "-1", "Me")}));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]->Rank->text, "abc");
  EXPECT_EQ(rows[1]->Rank->text, "01");
  EXPECT_EQ(rows[2]->Rank->text, "5");
  EXPECT_TRUE(board->userRank->activeSelf());
  EXPECT_EQ(Own()->Rank->text, "57");
  EXPECT_EQ(Own()->Name->text, "Me");

  // An empty list, a reply without "Items" and one that is no JSON leave the rows as they were.
  for (const char* reply : {R"({"Items":[]})", R"({"Other":[1]})", "<html>busy</html>", ""}) {
    SCOPED_TRACE(reply);
    ShowRanking(reply);
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(board->lstRank.size(), 5u);
  }
  // An "update" post never changes the screen, whatever comes back.
  scripted.Reply(200, Items({Row("z", "1")}));
  board->GetData("update");
  Settle();
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_EQ(Rows()[0]->Rank->text, "abc");
}

// Names and figures from the server are shown as they came: another player's markup is drawn
// as its letters, never as a colour (a red "admin", a name in invisible ink), and every label
// is one line cut to its column. The player's own name is stored as typed.
TEST_F(Leaderboard, NamesAndFiguresFromTheServerAreDrawnAsPlainTextCutToTheirColumn) {
  scripted.Reply(200, "");
  UseScripted();
  const std::string me = DeviceId();
  const std::string red = "<color=#ff0000>FAKE ADMIN</color>";
  const std::string invisible = "<color=#00000000>ghost</color>";
  ShowRanking(Items({Row("a", "1", "-1", red), Row("b", "2", "-1", invisible), Row(me, "57", "-1", red)}));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  const auto drawnAsItCame = [](const Ref<Text>& label, const std::string& text) {
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->ellipsis) << text;
    const std::vector<TextRun> runs = label->runs();
    ASSERT_EQ(runs.size(), 1u) << text;
    EXPECT_EQ(runs[0].text, text);
    EXPECT_EQ(runs[0].color, label->color);
  };
  drawnAsItCame(rows[0]->Name, red);
  drawnAsItCame(rows[1]->Name, invisible);
  drawnAsItCame(Own()->Name, red);
  for (const Ref<ItemRank>& row : {rows[0], Own()}) {
    drawnAsItCame(row->Rank, row == Own() ? "57" : "1");
    drawnAsItCame(row->Level, "2");
    drawnAsItCame(row->EXP, "10");
    drawnAsItCame(row->Credit, "5");
  }

  // Renamed with markup (an open tag colours to the end): stored and shown as typed.
  const std::string typed = "<color=red>Me";
  Own()->textUpdate->SetText(typed);
  Own()->SaveUpdate();
  EXPECT_EQ(Settings::Store().GetString("playerName", ""), typed);
  drawnAsItCame(Own()->Name, typed);
}

TEST_F(Leaderboard, TheFrameShowsForRankOneOnly) {
  scripted.Reply(200, "");
  UseScripted();
  ShowRanking(Items({Row("a", "1"), Row("b", "01"), Row("c", "2")}));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0]->frameFire->activeSelf());
  EXPECT_FALSE(rows[1]->frameFire->activeSelf());
  EXPECT_FALSE(rows[2]->frameFire->activeSelf());
}

// Built-in 1..n-1 show their picture; 0 (the row's own), negative and too large numbers keep
// it; "" starts nothing; only an identifier of the server's form is downloaded, encoded.
TEST_F(Leaderboard, TheAvatarValueChoosesBetweenBuiltInPicturesAndADownload) {
  scripted.Reply(200, "");
  UseScripted();
  const std::string device = DeviceId();
  const std::string publicId = "p0123456789abcdef01234567";
  ShowRanking(Items({Row("a", "1", "3"), Row("b", "2", "0"), Row("c", "3", "-1"), Row("d", "4", "-7"),
                     Row("e", "5", "8"), Row("f", "6", ""), Row("g", "7", publicId), Row("h", "8", device),
                     Row("i", "9", "../../secret"), Row("j", "10", "abc")}));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0]->Avatar->sprite, board->avatar[3]);
  for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(rows[i]->Avatar->sprite, board->avatar[0]) << i;
  const auto downloads = scripted.requestsTo("/SLOTs/PHP/avatars/game/" + publicId + ".jpg").size() +
                         scripted.requestsTo("/SLOTs/PHP/avatars/game/" + device + ".jpg").size();
  EXPECT_EQ(downloads, 2u);
  size_t avatarRequests = 0;
  for (const auto& r : scripted.requests()) avatarRequests += r.target.starts_with("/SLOTs/PHP/avatars/");
  EXPECT_EQ(avatarRequests, 2u);  // "", "../../secret" and "abc" are never asked for
  // The scripted reply is no picture: the rows keep theirs.
  EXPECT_EQ(rows[6]->Avatar->sprite, board->avatar[0]);
}

TEST(AvatarPaths, OnlyTheServersIdentifiersAreDownloadedAndEachIsOneEncodedSegment) {
  struct Case {
    const char* value;
    bool identifier;
  };
  const Case cases[] = {
      {"0123456789abcdef0123456789abcdef", true},   // a device identifier
      {"p0123456789abcdef01234567", true},          // a public id
      {"0123456789ABCDEF0123456789ABCDEF", false},  // not as the device writes it
      {"p0123456789abcdef0123456", false},
      {"../0123456789abcdef0123456789ab", false},
      {"p0123456789abcdef0123456/", false},
      {"abc", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(RankingController::IsAvatarIdentifier(c.value), c.identifier) << c.value;
  EXPECT_EQ(EncodePathSegment("a b/c%d?e#f.g-h_i~j"), "a%20b%2Fc%25d%3Fe%23f.g-h_i~j");
}

// Only exactly "Done" is a success; anything else keeps the stored avatar, asks no ranking
// and takes the picked picture off the own panel again.
TEST_F(Leaderboard, AnUploadIsDoneOnlyOnExactlyDone) {
  test::TempDir pictures;
  ASSERT_TRUE(SavePicture(pictures / "a.png", Striped(90, 90)));
  scripted.Reply(200, Items({Row(DeviceId(), "1", "2")}));
  UseScripted();
  board->GetData("getrank");
  ASSERT_TRUE(WaitFor([&] { return board->userRank->activeSelf(); }));
  Settle();
  const Sprite before = Own()->Avatar->sprite;
  ASSERT_EQ(before, board->avatar[2]);
  for (const char* reply : {"done", "Done ", "Done\n", " Done", "Done."}) {
    SCOPED_TRACE(testing::PrintToString(std::string(reply)));
    gallery->files.push_back(pictures / "a.png");
    scripted.Reply(200, reply);
    const size_t uploads = scripted.requestsTo(kUpload).size();
    const size_t posts = scripted.requestsTo(kControl).size();
    board->SelectAvatar();
    engine->Step();
    EXPECT_EQ(Own()->Avatar->sprite.width(), 90);  // shown while the upload runs
    ASSERT_TRUE(WaitFor([&] { return scripted.requestsTo(kUpload).size() > uploads; }));
    Settle();
    EXPECT_EQ(Settings::Store().GetString("playerAvatar"), "5");
    EXPECT_EQ(scripted.requestsTo(kControl).size(), posts);
    EXPECT_EQ(Own()->Avatar->sprite, before);
  }
  // The upload form: the game, the device, then the file named after the device.
  const test::RecordedRequest upload = scripted.requestsTo(kUpload).back();
  EXPECT_NE(upload.header("Content-Type").find("multipart/form-data"), std::string::npos);
  EXPECT_LT(upload.body.find("name=\"game\""), upload.body.find("name=\"device\""));
  EXPECT_NE(upload.body.find("filename=\"" + DeviceId() + ".jpg\""), std::string::npos);
  EXPECT_NE(upload.body.find("application/octet-stream"), std::string::npos);

  scripted.Reply(200, "Done");
  gallery->files.push_back(pictures / "a.png");
  board->SelectAvatar();
  ASSERT_TRUE(WaitFor([&] { return Settings::Store().GetString("playerAvatar") == DeviceId(); }));
  ASSERT_TRUE(WaitFor([&] { return scripted.requestsTo(kControl).back().body.starts_with("type=getrank&"); }));
}

// A picked file that cannot be read starts no upload and puts the panel's picture back.
TEST_F(Leaderboard, APickThatCannotBeReadBackStartsNoUpload) {
  test::TempDir pictures;
  ASSERT_TRUE(SavePicture(pictures / "gone.png", Striped(50, 50)));
  scripted.Reply(200, "");
  UseScripted();
  Settle();
  const Sprite before = Own()->Avatar->sprite;
  gallery->files = {pictures / "gone.png"};
  board->SelectAvatar();  // the pick is read and queued now; the file goes before the game reads it again
  std::filesystem::remove(pictures / "gone.png");
  engine->Step();
  EXPECT_EQ(Own()->Avatar->sprite.width(), 50);
  Settle();
  EXPECT_TRUE(scripted.requestsTo(kUpload).empty());
  EXPECT_EQ(Own()->Avatar->sprite, before);
}

TEST(Resize, TheShorterSideBecomes128AndTheLongerOneIsCapped) {
  struct Case {
    int w, h, nw, nh;
  };
  const Case cases[] = {
      {1000, 500, 256, 128}, {500, 1000, 128, 256}, {300, 300, 128, 128},
      {100, 50, 256, 128},   {1000, 3, 2048, 128},  // 42666 wide without the cap
      {3, 1000, 128, 2048},  {1, 1, 128, 128},
  };
  for (const Case& c : cases) {
    const Picture out = RankingController::Resize(Picture(c.w, c.h));
    EXPECT_EQ(out.width, c.nw) << c.w << "x" << c.h;
    EXPECT_EQ(out.height, c.nh) << c.w << "x" << c.h;
  }
  EXPECT_TRUE(RankingController::Resize(Picture(0, 50)).empty());
  EXPECT_TRUE(RankingController::Resize(Picture(50, 0)).empty());
  EXPECT_TRUE(RankingController::Resize(Picture()).empty());
}

TEST(GalleryCrop, OneToOneTakesTheCentreSquare) {
  const Picture wide = Gallery::CropToAspect(Striped(300, 100), 1.0f);
  ASSERT_EQ(wide.width, 100);
  ASSERT_EQ(wide.height, 100);
  EXPECT_EQ(wide.at(0, 50)[1], 255);  // all of it from the green middle third
  EXPECT_EQ(wide.at(99, 50)[1], 255);
  const Picture tall = Gallery::CropToAspect(Striped(60, 200), 1.0f);
  EXPECT_EQ(tall.width, 60);
  EXPECT_EQ(tall.height, 60);
  EXPECT_EQ(Gallery::CropToAspect(Striped(40, 40), 1.0f).width, 40);
  EXPECT_EQ(Gallery::CropToAspect(Striped(40, 20), 0.0f).width, 40);  // no aspect: whole
}

TEST(UserRankJson, MembersByNameMissingOnesEmptyOthersIgnored) {
  const auto items = JsonHelper::FromJson<UserRank>(
      R"({"Items":[{"User":"u","Name":"n","EXP":"1","Level":7,"Rank":"2","Credit":"3","Avatar":"4","Extra":1},)"
      R"({"Name":5,"Level":"9"}, 17]})");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (UserRank{"u", "n", "1", 7, "2", "3", "4"}));
  EXPECT_EQ(items[1], UserRank{});
  EXPECT_TRUE(JsonHelper::FromJson<UserRank>("").empty());
  EXPECT_TRUE(JsonHelper::FromJson<UserRank>("[1,2]").empty());
  EXPECT_EQ(JsonHelper::ToJson(std::vector<UserRank>{items[0]}),
            R"({"Items":[{"User":"u","Name":"n","EXP":"1","Level":7,"Rank":"2","Credit":"3","Avatar":"4"}]})");
  EXPECT_EQ(JsonHelper::FromJson<UserRank>(JsonHelper::ToJson(items, true)), items);
}

// With no address stored the game's own server serves; a stored one wins.
TEST(BoxServerTest, ServesWhenNoAddressIsStored) {
  test::ScopedDataDir data;
  test::TempDir dir;
  std::string error;
  std::unique_ptr<BoxServer> box = BoxServer::Start(dir.path(), &error);
  ASSERT_TRUE(box) << error;
  EXPECT_EQ(ServerAddress(), box->address());
  const auto jackpot = WebRequest::PostForm(ServerAddress() + "SLOTs/PHP/jackpot.php",
                                            {{"name", "game"}, {"add", "0"}, {"isJackpot", "False"}});
  ASSERT_TRUE(test::PollUntil([&] { return jackpot->isDone(); }));
  EXPECT_EQ(jackpot->text(), "5000000");
  EXPECT_TRUE(std::filesystem::exists(dir / "server.db"));
  Settings::Store().SetString(kServerUrlKey, "https://example.org/x");
  EXPECT_EQ(ServerAddress(), "https://example.org/x/");
  Settings::Store().DeleteKey(kServerUrlKey);
  box.reset();
  EXPECT_EQ(ServerAddress(), kDefaultServerUrl);
}

}  // namespace
}  // namespace slots
