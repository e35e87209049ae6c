// The leaderboard and profile screen, and the game's side of the ranking exchange.
//
// RankingController posts the player's record (name, experience, level, credit, avatar) to
// the server under the machine's game and the device, reads back the ranking and lists it,
// shows the player's own record in a panel of its own, lets the player pick a built-in avatar
// or a picture of their own (scaled down and uploaded) and rename themselves. ItemRank is one
// row view, and the own panel's.
//
// Exchanges (each a timed task polled every 0.1 s; nothing is queued, ordered or cancelled):
//   POST Control.php    "type", "game", "name", "device", "exp", "level", "credit", "avatar",
//                       then "secret" once the server handed one out; for "getrank" the reply
//                       {"Items": [...]} rebuilds the rows
//   POST uploadPNG.php  "game", "device", "secret", file "fileUpload" (<device>.jpg, JPEG 75);
//                       exactly "Done" stores the device as the avatar and asks the ranking
//   GET  avatars/<game>/<avatar>.jpg   an uploaded picture, into one row
// No failure is shown to the player: a failed exchange leaves the screen as it was.
//
// The controller lives on the leaderboard panel, which stays active while hidden, so its
// tasks and its rows' downloads run whether the board shows or not.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/random.h"
#include "online/user_rank.h"
#include "platform/component.h"
#include "platform/gallery.h"
#include "platform/picture.h"
#include "platform/resources.h"
#include "platform/widgets.h"

namespace slots {

class ItemRank : public ComponentOf<ItemRank> {
 public:
  Ref<Text> Name;
  Ref<Text> EXP;
  Ref<Text> Rank;
  Ref<Text> Level;
  Ref<Text> Credit;
  Ref<Image> Avatar;
  ObjectRef frameFire;         // optional: shown on the leader's row only
  ObjectRef updateObj;         // optional: the name-edit panel
  Ref<InputField> textUpdate;  // optional: the name entry of the edit panel

  // Fills the view from a record; texts as they come. Avatar: a built-in index 1..n-1 shows
  // that picture, another number leaves the picture, any other text downloads it.
  void UpdateData(const UserRank& rank);
  // Stores the edited name as it stands (empty included), closes the edit panel and asks for
  // the ranking. Only for a view with both edit fields.
  void SaveUpdate();
  // Downloads an uploaded picture into Avatar. Nothing for "" and "-1", nor for a value that
  // is no identifier the server makes (IsAvatarIdentifier); a failed download keeps the
  // picture.
  Task GetAvatar(std::string avatar);
};

class RankingController : public ComponentOf<RankingController> {
 public:
  static constexpr float kPollSeconds = 0.1f;
  static constexpr int kShortSide = 128;     // Resize: pixels of the shorter side
  static constexpr int kMaxLongSide = 2048;  // Resize: the longer side at most (the server's limit)
  static constexpr int kJpegQuality = 75;

  static Ref<RankingController> Instance;  // the live controller; set when created

  ObjectRef itemRank;             // the list row template (an ItemRank); its parent holds the rows
  ObjectRef userRank;             // the own panel (an ItemRank)
  ObjectRef itemAvatar;           // the built-in avatar button template (Image, Button); its parent's first child
  std::vector<Sprite> avatar;     // the built-in pictures; [0] is the row template's own
  std::vector<UserRank> lstRank;  // the last ranking read
  std::string gameID;             // the machine's game identifier, sent as "game"

  // The list: rows are stacked from the template's place downwards, rowStep apart, and
  // `visibleRows` of them (0: all) show from `firstRow` on; the others are moved aside.
  float rowStep = 30.0f;
  int visibleRows = 0;
  int firstRow = 0;

  Random random{0x5eed};  // the random avatar of a first start; the game seeds it at creation

  void Awake() override;
  void Start() override;      // posts the record once
  void OnEnable() override;   // listens to the gallery picker
  void OnDisable() override;  // and stops listening
  void Update() override;     // delivers the picker's events

  // Built-in avatar `index` (-1: one at random), stored, shown and posted with "getrank".
  void ChangeAvatar(int index);
  // Opens the gallery picker: cropping on, aspect 1 : 1.
  void SelectAvatar();
  void OnImageSelect(const std::string& imgPath, int imgOrientation);
  void OnImageLoad(const std::string& imgPath, const Picture& tex, int imgOrientation);
  // Reads the picked file (a plain path, read by the platform's file reading) and uploads it
  // scaled down.
  Task LoadImage(std::string path);
  // The picture scaled (bilinear) so that its shorter side is 128 pixels and its longer side
  // at most kMaxLongSide; an empty picture gives an empty one.
  static Picture Resize(const Picture& source);

  void GetData(const std::string& type);
  Task PostData(std::string type);
  Task UploadPNG(Picture tex);

  // The rows for a non-empty ranking: every record whose rank (0 when not a number) is not
  // above the number of records gets a row, in order; the record of `device` also fills the
  // own panel.
  void RebuildList(const std::vector<UserRank>& ranking, const std::string& device);
  // Moves the shown window of rows by `delta` (kept inside the list) and lays them out.
  void ScrollRows(int delta);
  int rowCount() const;

  // True for a value the server names an uploaded picture by: a device identifier or a
  // public id ("p" and 24 lowercase hexadecimal digits).
  static bool IsAvatarIdentifier(std::string_view value);
  // A decimal integer ("-" allowed) that fits 32 bits; nullopt for anything else.
  static std::optional<int32_t> ParseInt(std::string_view text);
  // The record form in order, "secret" after it when one is stored.
  static std::vector<std::pair<std::string, std::string>> RecordForm(const std::string& type, const std::string& game,
                                                                     const std::string& device);

 private:
  Ref<ItemRank> OwnView() const;
  void LayoutRows();
  void ForgetPickedPicture();

  std::vector<ObjectRef> rows_;  // the list's rows, in order
  std::shared_ptr<Gallery> gallery_;
  int selectListener_ = 0;
  int loadListener_ = 0;
  // What the own panel showed before a picked picture replaced it, for a failed upload.
  std::optional<Sprite> beforePick_;
  Sprite picked_;
};

// Percent-encodes a path segment: letters, digits and "-._~" stay, every other byte is %XX.
std::string EncodePathSegment(std::string_view text);

}  // namespace slots
