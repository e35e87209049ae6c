// The machine scene's leaderboard and profile screen (its controller is online's
// RankingController), and the in-game list of the pictures folder that the desktop's gallery
// picker falls back on when no file chooser is installed.
//
// Layout (inside the 760 × 440 panel, from its centre): the list on the left, ten rows at a
// time with UP and DOWN; the player's own panel on the right with the avatar, the record,
// RENAME (opens the name entry with OK) and PICTURE (the gallery picker); under it the
// built-in avatars.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/component.h"
#include "platform/gallery.h"
#include "platform/object.h"
#include "platform/widgets.h"

namespace slots {

// The built-in avatar pictures; [0] is the rows' own picture.
inline constexpr int kBuiltInAvatars = 8;

// Builds the screen under `parent` (hidden; Animator "Show"/"Hide") with its controller for
// the game `gameID`; `close` is the close button's action. Returns the panel object.
ObjectRef BuildLeaderboard(ObjectRef parent, const std::string& gameID, std::function<void()> close);

// Lays out the active children of its object in a grid, left to right then downwards, from
// `origin` (the first cell's centre), every frame (children come and go).
class AvatarGrid : public ComponentOf<AvatarGrid> {
 public:
  glm::vec2 origin{0.0f};
  glm::vec2 step{40.0f, -40.0f};
  int columns = 4;
  void LateUpdate() override;
};

// Shows an input field's text (the front end draws labels, not fields) on a label.
class InputEcho : public ComponentOf<InputEcho> {
 public:
  Ref<InputField> field;
  Ref<Text> label;
  void LateUpdate() override;
};

// Keeps `target` shown exactly while `other` is hidden (the name label under its entry).
class ShownUnless : public ComponentOf<ShownUnless> {
 public:
  ObjectRef target;
  ObjectRef other;
  void LateUpdate() override;
};

// The in-game picture list: one row per file name, a page at a time.
class PictureList : public ComponentOf<PictureList> {
 public:
  static constexpr int kRowsShown = 8;
  static Ref<PictureList> Instance;  // the running scene's; set when created

  Ref<Animator> panel;
  ObjectRef rows;       // parent of the rows, remade at every page
  Ref<Text> emptyNote;  // shown when the folder holds no pictures

  static constexpr int kThumbnailSide = 28;

  void Awake() override;
  void OnDestroy() override;
  void LateUpdate() override;  // puts the thumbnails made since on their rows

  // Lists `pictures`; the player's choice (or nullopt when closed) goes to `choose`, once.
  void Open(std::vector<std::filesystem::path> pictures, DesktopGallery::Choose choose);
  void Choose(size_t index);
  void Close();  // no choice
  void Page(int delta);
  bool isOpen() const { return panel && panel->isShown(); }

 private:
  void Fill();
  std::vector<std::filesystem::path> pictures_;
  std::shared_ptr<PictureThumbnails> thumbnails_;                    // made when a page first needs one
  std::map<std::filesystem::path, Sprite> made_;                     // thumbnails made (empty: not a readable picture)
  std::vector<std::pair<std::filesystem::path, Ref<Image>>> shown_;  // the page's rows' thumbnails
  DesktopGallery::Choose choose_;
  size_t first_ = 0;
};

// Builds the picture list panel under `parent` (hidden).
ObjectRef BuildPictureList(ObjectRef parent);

// For DesktopGallery::showList: opens the running scene's picture list; with none, no choice.
void OpenPictureList(std::vector<std::filesystem::path> pictures, DesktopGallery::Choose choose);

}  // namespace slots
