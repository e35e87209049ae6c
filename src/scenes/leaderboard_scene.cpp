/*
 * Builds two boards out of UI objects, the ranking with the player's own panel and a paged list of
 * picture files, and runs the small components that keep them laid out. The ranking's buttons
 * reach the controller through its static instance when pressed, so building order does not tie
 * them together. The picture list takes a set of files and a callback, shows one page of rows, and
 * answers the callback with the chosen path or with nothing. Thumbnails are requested while a page
 * is filled and collected in later frames, with a cache by path between the two. Per-frame work is
 * done in LateUpdate methods, which compare or copy state instead of being told of changes.
 */
#include "scenes/leaderboard_scene.h"

#include <random>

#include "online/ranking_controller.h"
#include "platform/resources.h"
#include "scenes/ui_builder.h"

namespace slots {

// Bound in Awake and read by OpenPictureList and Fill, so a list must have been built with
// BuildPictureList before pictures can be offered.
Ref<PictureList> PictureList::Instance;

namespace {

using ui::AddImage;
using ui::MakeUi;

const Color kGold = Color32(255, 230, 120);
const Color kPale = Color32(200, 190, 240);

Ref<Text> Label(const std::string& name, ObjectRef parent, glm::vec2 pos, glm::vec2 size, int fontSize,
                std::string text = {}, Color color = colors::white,
                TextAlignment alignment = TextAlignment::MiddleCenter) {
  return ui::AddText(MakeUi(name, std::move(parent), pos, size), std::move(text), fontSize, color, alignment);
}

// An empty onClick is allowed and adds no listener; the caller can still use the returned button.
Ref<Button> PictureButton(const std::string& name, ObjectRef parent, glm::vec2 pos, glm::vec2 size,
                          std::string_view sprite, std::function<void()> onClick) {
  ObjectRef o = MakeUi(name, std::move(parent), pos, size);
  AddImage(o, sprite, true);
  Ref<Button> button = o->AddComponent<Button>();
  if (onClick) button->onClick.AddListener(std::move(onClick));
  return button;
}

// The instance is looked up at each press, not when the button is made. BuildLeaderboard needs
// this: it makes the own panel, with its Picture button, before it adds the controller. A press
// with no controller does nothing.
std::function<void()> OnController(void (RankingController::*operation)()) {
  return [operation] {
    if (RankingController::Instance) ((*RankingController::Instance).*operation)();
  };
}

// One list row: rank, avatar, name, level, experience, credit; the leader's frame over it.
ObjectRef MakeRowTemplate(ObjectRef parent, glm::vec2 pos) {
  // The x offsets of the cells are the same numbers as in the caption table of BuildLeaderboard;
  // move a cell and its caption together.
  ObjectRef row = MakeUi("Row", std::move(parent), pos, {440, 30});
  AddImage(row, "ui/rank_row.png");
  Ref<ItemRank> view = row->AddComponent<ItemRank>();
  view->Rank = Label("Rank", row, {-200, 0}, {40, 26}, 14, "", kGold);
  ObjectRef avatar = MakeUi("Avatar", row, {-160, 0}, {26, 26});
  view->Avatar = AddImage(avatar, "avatars/avatar0.png");
  view->Avatar->preserveAspect = true;
  view->Name = Label("Name", row, {-80, 0}, {120, 26}, 13, "", colors::white, TextAlignment::MiddleLeft);
  view->Level = Label("Level", row, {5, 0}, {50, 26}, 13, "", kPale);
  view->EXP = Label("EXP", row, {75, 0}, {90, 26}, 12, "", kPale);
  view->Credit = Label("Credit", row, {168, 0}, {95, 26}, 12, "", kGold);
  ObjectRef fire = MakeUi("FrameFire", row, {0, 0}, {456, 44});
  AddImage(fire, "ui/frame_fire.png");
  fire->SetActive(false);
  view->frameFire = fire;
  return row;
}

// The player's own panel, with the name entry and the buttons that change the profile.
ObjectRef MakeOwnPanel(ObjectRef parent, glm::vec2 pos) {
  ObjectRef own = MakeUi("UserRank", std::move(parent), pos, {250, 300});
  AddImage(own, "ui/rank_own.png", true);
  Ref<ItemRank> view = own->AddComponent<ItemRank>();
  Label("YouCaption", own, {0, 136}, {200, 20}, 12, "YOU", kPale);
  ObjectRef avatar = MakeUi("Avatar", own, {0, 78}, {96, 96});
  view->Avatar = AddImage(avatar, "avatars/avatar0.png");
  view->Avatar->preserveAspect = true;
  view->Name = Label("Name", own, {0, 15}, {230, 26}, 18, "", colors::white);
  const char* captions[] = {"RANK", "LEVEL", "EXP", "CREDIT"};
  const char* names[] = {"Rank", "Level", "EXP", "Credit"};
  // The three arrays run in parallel: entry i gives the caption, the object name and the view
  // field that receives the value label. The lines go down by 24, so RANK is at y = -12, LEVEL at
  // -36, EXP at -60 and CREDIT at -84.
  Ref<Text>* values[] = {&view->Rank, &view->Level, &view->EXP, &view->Credit};
  for (int i = 0; i < 4; ++i) {
    const float y = -12.0f - 24.0f * static_cast<float>(i);
    Label(std::string(names[i]) + "Caption", own, {-70, y}, {80, 22}, 12, captions[i], kPale,
          TextAlignment::MiddleLeft);
    *values[i] = Label(names[i], own, {30, y}, {140, 22}, 14, "", kGold, TextAlignment::MiddleRight);
  }

  ObjectRef edit = MakeUi("UpdateObj", own, {0, 15}, {236, 40});
  AddImage(edit, "ui/label_bg.png", true);
  ObjectRef entry = MakeUi("TextUpdate", edit, {-34, 0}, {156, 30});
  Ref<InputField> field = entry->AddComponent<InputField>();
  field->characterLimit = 16;
  Ref<InputEcho> echo = entry->AddComponent<InputEcho>();
  echo->field = field;
  echo->label = ui::AddText(entry, "", 16, colors::white, TextAlignment::MiddleLeft);
  echo->label->richText = false;  // the name as typed, markup and all
  view->textUpdate = field;
  view->updateObj = edit;
  const Ref<ItemRank> self = view;
  PictureButton("Ok", edit, {80, 0}, {64, 36}, "ui/btn_ok.png", [self] {
    if (self) self->SaveUpdate();
  });
  // Enter (or a click away from the entry) ends the typing as OK does: a name typed and
  // entered is kept, not left in an entry the closing board then forgets.
  field->onEndEdit.AddListener([self](const std::string&) {
    // Typing can also end after the entry has been hidden; the active check keeps that from saving
    // once more.
    if (self && self->updateObj && self->updateObj->activeSelf()) self->SaveUpdate();
  });
  edit->SetActive(false);
  // The name label and the entry share the position (0, 15), so just one of them may show. The
  // entry leads: Rename shows it, and the name follows on the next LateUpdate.
  Ref<ShownUnless> swap = own->AddComponent<ShownUnless>();
  swap->target = view->Name->object();
  swap->other = edit;

  PictureButton("Rename", own, {-60, -122}, {96, 36}, "ui/btn_edit.png", [self] {
    if (!self || !self->updateObj) return;
    self->updateObj->SetActive(true);
    // The entry takes the keys at once, its name selected: typing replaces it.
    if (self->textUpdate) self->textUpdate->Activate();
  });
  PictureButton("Picture", own, {60, -122}, {96, 36}, "ui/btn_photo.png",
                OnController(&RankingController::SelectAvatar));
  return own;
}

}  // namespace

ObjectRef BuildLeaderboard(ObjectRef parent, const std::string& gameID, std::function<void()> close) {
  ObjectRef o = MakeUi("Ranking", std::move(parent), {400, 240}, {760, 440});
  AddImage(o, "ui/leaderboard_panel.png", true)->modal = true;  // nothing behind or beside it is pressed
  ui::AddAnimator(o, true);
  Label("RankingTitle", o, {0, 196}, {300, 30}, 20, "LEADERBOARD", kGold);
  PictureButton("Close", o, {350, 190}, {40, 40}, "ui/btn_close.png", std::move(close));

  // The list, with its column captions.
  const float listX = -140.0f;
  // Offsets from the centre of the list: CREDIT lands at -140 + 168 = 28 on the board, above the
  // Credit cell of the row template.
  const std::pair<const char*, float> columns[] = {
      {"#", -200}, {"NAME", -80}, {"LEVEL", 5}, {"EXP", 75}, {"CREDIT", 168}};
  for (const auto& [caption, x] : columns) {
    Label(std::string("Caption") + caption, o, {listX + x, 162}, {90, 18}, 11, caption, kPale,
          caption == std::string("NAME") ? TextAlignment::MiddleLeft : TextAlignment::MiddleCenter);
  }
  ObjectRef list = MakeUi("Rows", o, {0, 0}, {760, 440});
  ObjectRef row = MakeRowTemplate(list, {listX, 134});
  // Up and Down move by a whole page, the controller's visibleRows, with a negative step towards
  // the start of the list.
  PictureButton("Up", o, {listX - 60, -186}, {80, 30}, "ui/btn_up.png", [] {
    if (RankingController::Instance) RankingController::Instance->ScrollRows(-RankingController::Instance->visibleRows);
  });
  PictureButton("Down", o, {listX + 60, -186}, {80, 30}, "ui/btn_down.png", [] {
    if (RankingController::Instance) RankingController::Instance->ScrollRows(RankingController::Instance->visibleRows);
  });

  ObjectRef own = MakeOwnPanel(o, {235, 30});

  // The built-in avatars, two rows of four under the own panel; the template comes first.
  ObjectRef choices = MakeUi("Avatars", o, {0, 0}, {760, 440});
  Ref<AvatarGrid> grid = choices->AddComponent<AvatarGrid>();
  // The lower row stays inside the board's rim.
  grid->origin = {160, -144};
  grid->step = {50, -41};
  grid->columns = 4;
  ObjectRef button = MakeUi("AvatarButton", choices, grid->origin, {38, 38});
  AddImage(button, {}, true);
  button->AddComponent<Button>();

  // The fields are filled after AddComponent has returned, so nothing that runs inside that call
  // can count on them.
  Ref<RankingController> controller = o->AddComponent<RankingController>();
  controller->itemRank = row;
  controller->userRank = own;
  controller->itemAvatar = button;
  // The position in the vector equals the number in the file name: avatar[3] is
  // avatars/avatar3.png. Keep the order when adding pictures.
  for (int i = 0; i < kBuiltInAvatars; ++i) {
    controller->avatar.push_back(resources::LoadSprite("avatars/avatar" + std::to_string(i) + ".png"));
  }
  controller->gameID = gameID;
  // Equal to the height of the row template, so rows placed at this step touch without
  // overlapping.
  controller->rowStep = 30.0f;
  controller->visibleRows = 10;
  controller->random.Seed(std::random_device{}());  // not the game's generator: spins stay as seeded
  return o;
}

// --- small layout helpers ------------------------------------------------------------------------

void AvatarGrid::LateUpdate() {
  int i = 0;
  const GameObject& grid = gameObject();
  for (size_t k = 0, n = grid.childCount(); k < n; ++k) {
    GameObject* child = grid.ChildAt(k);
    if (!child || !child->activeSelf()) continue;
    const int col = columns > 0 ? i % columns : i;
    const int line = columns > 0 ? i / columns : 0;
    // Set only when it moved: a set marks the picture changed and wakes the frame loop.
    Transform& t = child->transform();
    const glm::vec3 p(origin + glm::vec2(step.x * static_cast<float>(col), step.y * static_cast<float>(line)), 0.0f);
    if (t.localPosition() != p) t.SetLocalPosition(p);
    ++i;
  }
}

void ShownUnless::LateUpdate() {
  // Acts only when both are in the same state, and changes only the target. Entry just shown: both
  // active, so the target is hidden. Entry just hidden: both inactive, so the target comes back.
  if (target && other && target->activeSelf() == other->activeSelf()) target->SetActive(!other->activeSelf());
}

// A caret while the field takes the keys; the name marked in gold while typing would replace it.
void InputEcho::LateUpdate() {
  if (!field || !label) return;
  label->text = field->text() + (field->focused && !field->allSelected ? "|" : "");
  label->color = field->allSelected ? Color32(255, 214, 90) : colors::white;
}

// --- the picture list ----------------------------------------------------------------------------

void PictureList::Awake() { BindInstance(Instance); }

// Hands finished thumbnails to the rows that wait for them. A file that gave no picture arrives
// empty and leaves its row on the silhouette.
void PictureList::LateUpdate() {
  if (!thumbnails_) return;
  for (auto& [file, picture] : thumbnails_->TakeReady()) {
    Sprite sprite;
    if (!picture.empty()) {
      sprite = Sprite::FromPixels("thumbnail", picture.width, picture.height, std::move(picture.pixels));
    }
    // shown_ holds the current page only. A result for a page already left matches no row here and
    // just goes into the cache.
    for (const auto& [shownFile, image] : shown_) {
      if (shownFile == file && image && sprite) image->sprite = sprite;
    }
    // Stored even when the sprite is empty: the entry tells Fill that the file was tried, so
    // paging back does not request it again. The move comes last because the loop above still
    // needs the sprite.
    made_[file] = std::move(sprite);
  }
}

// A choice still pending is answered with nothing, so the caller is not left waiting when the list
// goes away.
void PictureList::OnDestroy() {
  thumbnails_.reset();
  if (choose_) {
    // The callback is taken out and the member cleared before the call, so a callback that comes
    // back into this list finds no pending choice and cannot be called twice. The explicit nullptr
    // is needed because a moved-from std::function need not be empty.
    auto choose = std::move(choose_);
    choose_ = nullptr;
    choose(std::nullopt);
  }
}

void PictureList::Open(std::vector<std::filesystem::path> pictures, DesktopGallery::Choose choose) {
  if (choose_) choose_(std::nullopt);  // an earlier list still open gets no choice
  pictures_ = std::move(pictures);
  made_.clear();  // read again: a file may have changed since the list was last open
  choose_ = std::move(choose);
  first_ = 0;
  Fill();
  if (panel) panel->SetTrigger("Show");
}

// The index counts through all pictures, not through the page. After the first choice choose_ is
// empty, so a second press while the panel is hiding is ignored.
void PictureList::Choose(size_t index) {
  if (index >= pictures_.size() || !choose_) return;
  auto choose = std::move(choose_);
  choose_ = nullptr;
  if (panel) panel->SetTrigger("Hide");
  choose(pictures_[index]);
}

// The panel is told to hide even when no choice is pending; the callback is answered only if there
// is one.
void PictureList::Close() {
  if (panel) panel->SetTrigger("Hide");
  if (!choose_) return;
  auto choose = std::move(choose_);
  choose_ = nullptr;
  choose(std::nullopt);
}

void PictureList::Page(int delta) {
  const auto count = static_cast<int64_t>(pictures_.size());
  // Signed arithmetic, because Up on the first page gives a negative start, which size_t would
  // wrap to a huge number; it is clamped to 0 below. Down on the last page would start at or past
  // the count, so the current start is kept. An empty list stays at 0.
  int64_t first = static_cast<int64_t>(first_) + static_cast<int64_t>(delta) * kRowsShown;
  if (first >= count) first = static_cast<int64_t>(first_);
  first_ = static_cast<size_t>(std::max<int64_t>(0, first));
  Fill();
}

void PictureList::Fill() {
  if (emptyNote) emptyNote->object()->SetActive(pictures_.empty());
  // The old page's images are forgotten before their rows are destroyed, so LateUpdate no longer
  // looks at them.
  shown_.clear();
  if (!rows) return;
  for (const ObjectRef& row : rows->children()) Destroy(row);
  const Ref<PictureList> self = Instance;
  std::vector<std::filesystem::path> toMake;
  for (size_t i = first_; i < pictures_.size() && i < first_ + kRowsShown; ++i) {
    // Measured from the first row of the page, so each page starts at the top: y = 105, 73, 41 and
    // so on. Rows 30 high at a step of 32 leave a gap of 2.
    const float y = 105.0f - 32.0f * static_cast<float>(i - first_);
    ObjectRef row = MakeUi("Picture" + std::to_string(i), rows, {0, y}, {420, 30});
    AddImage(row, "ui/rank_row.png", true);
    row->AddComponent<Button>()->onClick.AddListener([self, i] {
      if (self) self->Choose(i);
    });
    // The picture in small, round as the avatars are, once it is read; its name beside it.
    // Until then (and for a file that is no readable picture) the quiet built-in silhouette.
    const Ref<Image> thumbnail =
        AddImage(MakeUi("Thumbnail", row, {-190, 0}, {kThumbnailSide, kThumbnailSide}), "avatars/avatar0.png");
    thumbnail->preserveAspect = true;
    // Three cases: a cached sprite is shown at once, a cached empty one keeps the silhouette, and
    // a file not in the cache is requested.
    if (const auto made = made_.find(pictures_[i]); made != made_.end()) {
      if (made->second) thumbnail->sprite = made->second;
    } else {
      toMake.push_back(pictures_[i]);
    }
    shown_.emplace_back(pictures_[i], thumbnail);
    ui::AddText(MakeUi("Name", row, {18, 0}, {364, 26}), pictures_[i].filename().string(), 13, colors::white,
                TextAlignment::MiddleLeft);
  }
  if (toMake.empty()) return;
  // Created on the first page that needs a thumbnail, then kept for later pages and later openings
  // until OnDestroy.
  if (!thumbnails_) thumbnails_ = std::make_shared<PictureThumbnails>(kThumbnailSide);
  thumbnails_->Want(std::move(toMake));
}

ObjectRef BuildPictureList(ObjectRef parent) {
  ObjectRef o = MakeUi("PictureList", std::move(parent), {400, 240}, {460, 360});
  AddImage(o, "ui/picture_list_panel.png", true)->modal = true;
  Ref<Animator> animator = ui::AddAnimator(o, true);
  Ref<PictureList> list = o->AddComponent<PictureList>();
  list->panel = animator;
  Label("PictureListTitle", o, {0, 152}, {360, 26}, 16, "CHOOSE A PICTURE", kGold);
  list->rows = MakeUi("Rows", o, {0, 0}, {460, 360});
  list->emptyNote = Label("Empty", o, {0, 20}, {400, 60}, 14,
                          "No pictures (PNG or JPEG) in\n" + DesktopGallery::PicturesFolder().string(), kPale);
  // Fill decides on each page whether the note shows; the folder in its text is the one read when
  // the list was built.
  list->emptyNote->object()->SetActive(false);
  const Ref<PictureList> self = list;
  PictureButton("Close", o, {206, 156}, {40, 40}, "ui/btn_close.png", [self] {
    if (self) self->Close();
  });
  PictureButton("Up", o, {-60, -156}, {80, 30}, "ui/btn_up.png", [self] {
    if (self) self->Page(-1);
  });
  PictureButton("Down", o, {60, -156}, {80, 30}, "ui/btn_down.png", [self] {
    if (self) self->Page(1);
  });
  return o;
}

// With no list built, the callback gets its empty answer at once, before this function returns.
void OpenPictureList(std::vector<std::filesystem::path> pictures, DesktopGallery::Choose choose) {
  if (!PictureList::Instance) {
    if (choose) choose(std::nullopt);
    return;
  }
  PictureList::Instance->Open(std::move(pictures), std::move(choose));
}

}  // namespace slots
