// The leaderboard: sections: helpers; ItemRank; creation and the gallery; avatars; the
// exchanges; the list.
#include "online/ranking_controller.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "online/server_link.h"
#include "online/server_replies.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/settings.h"
#include "session/balance.h"
#include "session/store_keys.h"

namespace slots {

Ref<RankingController> RankingController::Instance;

namespace {

constexpr std::string_view kControlPath = "SLOTs/PHP/Control.php";
constexpr std::string_view kUploadPath = "SLOTs/PHP/uploadPNG.php";
constexpr std::string_view kAvatarsPath = "SLOTs/PHP/avatars/";
constexpr std::string_view kAvatarKey = "playerAvatar";
constexpr std::string_view kNameKey = "playerName";
// Rows put out of the list's window sit this far to the side, outside every screen.
constexpr float kAside = 100000.0f;

// Names and figures come from the server, as other players typed them: shown as they are
// (another player's markup is never drawn), on one line cut to the column with an ellipsis.
void SetText(const Ref<Text>& label, std::string text) {
  if (!label) return;
  label->richText = false;
  label->ellipsis = true;
  label->text = std::move(text);
}

// A player's own picture, picked or downloaded, shown round in the round frames as the
// built-in ones are (the upload keeps the square picture).
Sprite SpriteOf(const Picture& picture, std::string name) {
  // An unusable picture gives an empty Sprite, which the callers test for before they replace the
  // one on show.
  if (picture.empty() || !picture.valid()) return {};
  Picture round = RoundPortrait(picture);
  return Sprite::FromPixels(std::move(name), round.width, round.height, std::move(round.pixels), 100.0f,
                            glm::vec2(0.5f));
}

// The record posts on every spin may be dropped when the server is slow; a ranking the
// player asked for waits for a free slot.
WebLimits RankLimits(bool getrank) {
  WebLimits limits;
  limits.kind = getrank ? "ranking" : "record";
  limits.maxInFlight = getrank ? 2 : 4;
  limits.maxReplyBytes = getrank ? kRankingReplyBytes : 1024;
  return WebRequest::WithStoredTimeouts(limits, Settings::Store());
}

WebLimits PictureLimits(std::string kind, int maxInFlight) {
  WebLimits limits;
  limits.kind = std::move(kind);
  limits.maxInFlight = maxInFlight;
  limits.maxReplyBytes = kPictureReplyBytes;
  return WebRequest::WithStoredTimeouts(limits, Settings::Store());
}

// Empty text passes, because all_of holds for an empty range; the caller has to check the length
// itself.
bool IsLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

template <class T>
Ref<T> ChildComponent(const ObjectRef& root, std::string_view name) {
  if (!root) return {};
  const ObjectRef child = root->Find(name);
  return child ? child->GetComponent<T>() : Ref<T>();
}

// A copy's fields still point into the template: they are bound again to the copy's own
// children, found by the template's names.
void BindCopy(const Ref<ItemRank>& view, const ObjectRef& copy) {
  view->Name = ChildComponent<Text>(copy, "Name");
  view->EXP = ChildComponent<Text>(copy, "EXP");
  view->Rank = ChildComponent<Text>(copy, "Rank");
  view->Level = ChildComponent<Text>(copy, "Level");
  view->Credit = ChildComponent<Text>(copy, "Credit");
  view->Avatar = ChildComponent<Image>(copy, "Avatar");
  view->frameFire = copy->Find("FrameFire");
  // updateObj has to be bound before textUpdate, since the input field is looked up under it and
  // not under the copy itself.
  view->updateObj = copy->Find("UpdateObj");
  view->textUpdate = view->updateObj ? ChildComponent<InputField>(view->updateObj, "TextUpdate") : Ref<InputField>();
}

}  // namespace

std::string EncodePathSegment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // The cast keeps bytes above 127 positive where char is signed; a negative value would index
    // outside kHex. A space (32) becomes "%20" and a slash (47) becomes "%2F", so the text cannot
    // open a further path segment.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool RankingController::IsAvatarIdentifier(std::string_view value) {
  if (IsDeviceId(value)) return true;
  // The second accepted form is a 'p' followed by 24 lower-case hex digits. The size test comes
  // first, so value[0] is not read from an empty view and the hex check has a full 24 characters
  // to look at.
  return value.size() == 25 && value[0] == 'p' && IsLowerHex(value.substr(1));
}

std::optional<int32_t> RankingController::ParseInt(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text has to be the number: "12a" stops before the end and is refused, "3000000000"
  // is out of range for 32 bits, and "-1" is accepted as -1.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// --- ItemRank ------------------------------------------------------------------------------------

void ItemRank::UpdateData(const UserRank& rank) {
  SetText(Name, rank.Name);
  SetText(Level, std::to_string(rank.Level));
  SetText(EXP, rank.EXP);
  SetText(Credit, rank.Credit);
  SetText(Rank, rank.Rank);
  const Ref<RankingController> controller = RankingController::Instance;
  // A number means a picture of the built-in gallery and other text means a picture to download.
  // An index of -1, or one past the gallery, changes nothing, so the row keeps the sprite it has.
  if (const std::optional<int32_t> index = RankingController::ParseInt(rank.Avatar)) {
    // Built-in 0 is the template's own picture, which every row starts with.
    const auto n = controller ? static_cast<int32_t>(controller->avatar.size()) : 0;
    if (*index >= 1 && *index < n && Avatar) Avatar->sprite = controller->avatar[static_cast<size_t>(*index)];
  } else if (!rank.Avatar.empty()) {
    StartTask(GetAvatar(rank.Avatar));
  }
  if (frameFire) frameFire->SetActive(rank.Rank == "1");
  if (textUpdate) textUpdate->SetTextWithoutNotify(rank.Name);
  if (updateObj) updateObj->SetActive(false);
}

void ItemRank::SaveUpdate() {
  if (!updateObj || !textUpdate) return;
  const std::string name = textUpdate->text();
  SetText(Name, name);
  // The name has to be stored before GetData is called, because RecordForm reads it back from
  // Settings; the same exchange then sends the new name and fetches the list that shows it.
  Settings::Store().SetString(kNameKey, name);
  Settings::Store().SaveInBackground();  // no money in it: the frame need not wait
  updateObj->SetActive(false);
  if (RankingController::Instance) RankingController::Instance->GetData("getrank");
}

Task ItemRank::GetAvatar(std::string avatar) {
  if (avatar.empty() || avatar == "-1") co_return;
  // The value comes from the server and becomes part of a path: only the identifiers the
  // server makes are asked for, encoded as one segment each.
  if (!RankingController::IsAvatarIdentifier(avatar)) co_return;
  const Ref<RankingController> controller = RankingController::Instance;
  // The game identifier is copied before the first wait, so the task does not need the controller
  // again once it has been suspended.
  const std::string game = controller ? controller->gameID : std::string();
  if (game.empty()) co_return;
  const WebLimits limits = PictureLimits("avatar", 6);
  while (!WebRequest::HasRoom(limits.kind, limits.maxInFlight)) co_await WaitSeconds(RankingController::kPollSeconds);
  std::shared_ptr<WebRequest> request = WebRequest::Get(
      ServerAddress() + std::string(kAvatarsPath) + EncodePathSegment(game) + "/" + EncodePathSegment(avatar) + ".jpg",
      limits);
  while (!request->isDone()) co_await WaitSeconds(RankingController::kPollSeconds);
  if (request->error().empty()) {
    const PictureResult picture = request->picture();
    // Avatar is tested only after the download, because RebuildList may have destroyed this row
    // while the request was running. A failed request or an unreadable picture leaves the row's
    // sprite as it was.
    if (picture.ok() && Avatar) {
      if (Sprite sprite = SpriteOf(picture.picture, avatar)) Avatar->sprite = sprite;
    }
  }
}

// --- creation and the gallery ----------------------------------------------------------------------

void RankingController::Awake() {
  // Instance has to be bound before the gallery is built, because each button's click handler
  // takes a copy of it. The templates are hidden first and their copies switched on one by one, so
  // the templates themselves stay out of sight.
  BindInstance(Instance);
  if (itemRank) itemRank->SetActive(false);
  if (userRank) userRank->SetActive(false);
  if (itemAvatar) {
    itemAvatar->SetActive(false);
    const ObjectRef parent = itemAvatar->parent();
    for (const Sprite& picture : avatar) {
      const ObjectRef button = Instantiate(itemAvatar, parent, false);
      if (Ref<Image> image = button->GetComponent<Image>()) image->sprite = picture;
      if (Ref<Button> b = button->GetComponent<Button>()) {
        b->onClick.RemoveAllListeners();
        // The template is taken to be the parent's first child (sibling index 0) with nothing else
        // beside it. The first copy then has sibling index 1 and stands for avatar[0]; another
        // child in front would shift each button to a wrong picture.
        const int index = static_cast<int>(button->siblingIndex()) - 1;
        const Ref<RankingController> self = Instance;
        b->onClick.AddListener([self, index] {
          if (self) self->ChangeAvatar(index);
        });
      }
      button->SetActive(true);
    }
  }
  // "-1" means that no avatar has been chosen yet. ChangeAvatar then draws one and stores it, so
  // later starts skip this; with an empty gallery nothing is stored and the value stays "-1".
  if (Settings::Store().GetString(kAvatarKey, "-1") == "-1") ChangeAvatar(-1);
}

void RankingController::Start() { GetData("update"); }

void RankingController::OnEnable() {
  gallery_ = Gallery::Shared();
  // The handlers capture this, so the returned handles are kept for OnDisable to take both
  // listeners off again. Enabling and disabling have to stay paired, or the shared gallery would
  // go on calling into this object.
  selectListener_ = gallery_->onImageSelect.AddListener(
      [this](const std::string& path, int orientation) { OnImageSelect(path, orientation); });
  loadListener_ = gallery_->onImageLoad.AddListener(
      [this](const std::string& path, const Picture& tex, int orientation) { OnImageLoad(path, tex, orientation); });
}

void RankingController::OnDisable() {
  if (!gallery_) return;
  gallery_->onImageSelect.RemoveListener(selectListener_);
  gallery_->onImageLoad.RemoveListener(loadListener_);
  gallery_.reset();
}

void RankingController::Update() {
  if (gallery_) gallery_->Poll();
}

Ref<ItemRank> RankingController::OwnView() const {
  return userRank ? userRank->GetComponent<ItemRank>() : Ref<ItemRank>();
}

void RankingController::ChangeAvatar(int index) {
  const int n = static_cast<int>(avatar.size());
  if (n == 0) return;
  if (index == -1) index = random.Range(0, n);
  if (index < 0 || index >= n) return;
  // The choice is stored before GetData, since RecordForm sends whatever Settings holds.
  // Forgetting the pick also means that an upload still running finds no beforePick_ if it fails,
  // and so does not replace the sprite set here.
  Settings::Store().SetString(kAvatarKey, std::to_string(index));
  Settings::Store().SaveInBackground();
  ForgetPickedPicture();
  if (Ref<ItemRank> own = OwnView(); own && own->Avatar) own->Avatar->sprite = avatar[static_cast<size_t>(index)];
  GetData("getrank");
}

void RankingController::SelectAvatar() {
  if (gallery_) gallery_->BrowseImage(true, 1.0f);
}

void RankingController::OnImageSelect(const std::string& imgPath, int /*imgOrientation*/) {
  std::fprintf(stderr, "Image Location : %s\n", imgPath.c_str());
  // This starts the upload path: LoadImage reads the file, Resize shrinks or enlarges it, and
  // UploadPNG sends it. The preview comes separately through OnImageLoad, and the two share only
  // beforePick_ and picked_.
  StartTask(LoadImage(imgPath));
}

void RankingController::OnImageLoad(const std::string& imgPath, const Picture& tex, int /*imgOrientation*/) {
  std::fprintf(stderr, "Image Location : %s\n", imgPath.c_str());
  const Ref<ItemRank> own = OwnView();
  if (!own || !own->Avatar) return;
  Sprite sprite = SpriteOf(tex, "picked");
  if (!sprite) return;
  // Only the first pick saves the old sprite. If a second picture is picked while the first is
  // still uploading, a failure goes back to the sprite from before both picks, not to the first
  // preview.
  if (!beforePick_) beforePick_ = own->Avatar->sprite;
  picked_ = sprite;
  own->Avatar->sprite = sprite;
}

// A pick whose upload did not go through does not stay on show as if it had.
void RankingController::ForgetPickedPicture() {
  beforePick_.reset();
  picked_ = {};
}

Task RankingController::LoadImage(std::string path) {
  // The path is read as a file name, whatever characters it holds (no "file://" text).
  std::shared_ptr<WebRequest> request = WebRequest::GetFile(path);
  while (!request->isDone()) co_await WaitSeconds(kPollSeconds);
  co_await NextFrame();
  const PictureResult picture = request->error().empty() ? request->picture() : PictureResult{{}, request->error()};
  if (!picture.ok() || picture.picture.empty()) {
    const Ref<ItemRank> own = OwnView();
    // The old sprite returns only while the failed pick is still the one on show; if something
    // else has replaced it in the meantime, that stays.
    if (own && own->Avatar && beforePick_ && own->Avatar->sprite == picked_) own->Avatar->sprite = *beforePick_;
    ForgetPickedPicture();
    co_return;
  }
  StartTask(UploadPNG(Resize(picture.picture)));
}

Picture RankingController::Resize(const Picture& source) {
  const int64_t w = source.width;
  const int64_t h = source.height;
  if (w <= 0 || h <= 0 || !source.valid()) return {};
  // The short side becomes kShortSide and the long side follows in proportion: an 800 × 400 source
  // gets a width of twice kShortSide. A long side above kMaxLongSide is cut to that limit without
  // touching the other side, so a very long picture is squeezed, not cropped. A square one takes
  // the second branch and gets kShortSide both ways.
  int64_t nw = kShortSide;
  int64_t nh = kShortSide;
  if (w > h) {
    nw = (w * kShortSide) / h;
  } else {
    nh = (h * kShortSide) / w;
  }
  nw = std::min<int64_t>(nw, kMaxLongSide);
  nh = std::min<int64_t>(nh, kMaxLongSide);
  return ScaleBilinear(source, static_cast<int>(nw), static_cast<int>(nh));
}

// --- the exchanges -----------------------------------------------------------------------------------

void RankingController::GetData(const std::string& type) { StartTask(PostData(type)); }

std::vector<std::pair<std::string, std::string>> RankingController::RecordForm(const std::string& type,
                                                                               const std::string& game,
                                                                               const std::string& device) {
  // The values are read from Settings when the form is built, so a caller that wants a change sent
  // has to store it first. The secret field is left out entirely while none is stored.
  const Settings& store = Settings::Store();
  std::vector<std::pair<std::string, std::string>> form = {
      {"type", type},
      {"game", game},
      {"name", store.GetString(kNameKey, "PLAYER")},
      {"device", device},
      {"exp", store.GetString(keys::kTotalExp, "0")},
      {"level", std::to_string(store.GetInt(keys::kLevel, 1))},
      {"credit",
       StoredBalanceText(SettingsKeys(Settings::Store()), "0")},  // as stored: the server reads the text itself
      {"avatar", store.GetString(kAvatarKey, "-1")},
  };
  if (std::string secret = StoredSecret(); !secret.empty()) form.emplace_back("secret", std::move(secret));
  return form;
}

// Runs one exchange with the server. Only "getrank" waits for a free slot and uses the reply as a
// list; other types post at once and end after the secret has been kept. The form is built after
// that wait, so it carries the progress of the moment it is sent. An empty ranking returns early
// and leaves the previous list on show.
Task RankingController::PostData(std::string type) {
  const std::string device = DeviceId();
  const bool getrank = type == "getrank";
  const WebLimits limits = RankLimits(getrank);
  while (getrank && !WebRequest::HasRoom(limits.kind, limits.maxInFlight)) co_await WaitSeconds(kPollSeconds);
  std::shared_ptr<WebRequest> request =
      WebRequest::PostForm(ServerAddress() + std::string(kControlPath), RecordForm(type, gameID, device), limits);
  while (!request->isDone()) co_await WaitSeconds(kPollSeconds);
  KeepHandedOutSecret(*request);
  if (!getrank) co_return;
  std::vector<UserRank> ranking = JsonHelper::FromJson<UserRank>(request->text());
  if (ranking.empty()) co_return;
  lstRank = std::move(ranking);
  RebuildList(lstRank, device);
}

Task RankingController::UploadPNG(Picture tex) {
  const std::string device = DeviceId();
  WebRequest::FilePart file;
  file.fieldName = "fileUpload";
  file.fileName = device + ".jpg";
  file.contentType = "application/octet-stream";
  file.bytes = EncodeJpeg(tex, kJpegQuality);
  WebRequest::Fields fields = {{"game", gameID}, {"device", device}};
  // The secret is read before the wait for a slot, unlike in PostData, where RecordForm reads it
  // after the wait.
  if (std::string secret = StoredSecret(); !secret.empty()) fields.emplace_back("secret", std::move(secret));
  const WebLimits limits = PictureLimits("upload", 1);
  while (!WebRequest::HasRoom(limits.kind, limits.maxInFlight)) co_await WaitSeconds(kPollSeconds);
  std::shared_ptr<WebRequest> request =
      WebRequest::PostMultipart(ServerAddress() + std::string(kUploadPath), fields, file, limits);
  while (!request->isDone()) co_await WaitSeconds(kPollSeconds);
  KeepHandedOutSecret(*request);
  // Only the exact reply "Done" counts as success; any other text, an error page included, puts
  // the old sprite back if the pick is still on show.
  if (request->text() != "Done") {
    const Ref<ItemRank> own = OwnView();
    if (own && own->Avatar && beforePick_ && own->Avatar->sprite == picked_) own->Avatar->sprite = *beforePick_;
    ForgetPickedPicture();
    co_return;
  }
  // Forgetting the pick here makes the uploaded picture the accepted one, so the next pick saves
  // it as its own fallback. The stored avatar then changes from an index to the device identifier,
  // and has to be saved before GetData so that the record sent names the upload.
  ForgetPickedPicture();
  Settings::Store().SetString(kAvatarKey, device);
  Settings::Store().SaveInBackground();
  GetData("getrank");
}

// --- the list ------------------------------------------------------------------------------------------

void RankingController::RebuildList(const std::vector<UserRank>& ranking, const std::string& device) {
  if (!itemRank) return;
  const ObjectRef parent = itemRank->parent();
  if (parent) {
    for (const ObjectRef& child : parent->children()) {
      // The template lives among the rows it is copied into and has to survive, since both the
      // next rebuild and LayoutRows need it.
      if (child != itemRank) Destroy(child);
    }
  }
  rows_.clear();
  const auto count = static_cast<int64_t>(ranking.size());
  for (const UserRank& record : ranking) {
    const int64_t rank = ParseInt(record.Rank).value_or(0);
    // A record ranked beyond the number of records gets no row. With 21 records, one of them the
    // player's own at rank 57, the list shows 20 rows and the 57 only fills userRank below. A rank
    // that is not a number counts as 0 and is shown. Rows keep the order of the reply; nothing is
    // sorted here.
    if (rank <= count) {
      const ObjectRef row = Instantiate(itemRank, parent, false);
      const Ref<ItemRank> view = row->GetComponent<ItemRank>();
      row->SetActive(true);
      if (view) {
        // The copy has to be bound before it is filled; otherwise UpdateData would write through
        // the fields that still point at the template.
        BindCopy(view, row);
        view->UpdateData(record);
      }
      rows_.push_back(row);
    }
    if (record.User == device && userRank) {
      userRank->SetActive(true);
      if (const Ref<ItemRank> own = OwnView()) own->UpdateData(record);
    }
  }
  // A new list starts at the top again, whatever the scroll position was before.
  firstRow = 0;
  LayoutRows();
}

int RankingController::rowCount() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const ObjectRef& r) { return bool(r); }));
}

void RankingController::ScrollRows(int delta) {
  // The last first row leaves a full window: 25 rows with 10 visible give 15. With visibleRows at
  // 0 or below the row count is subtracted from itself, which gives 0, so a list without a window
  // does not scroll.
  const int last = std::max(0, rowCount() - (visibleRows > 0 ? visibleRows : rowCount()));
  firstRow = std::clamp(firstRow + delta, 0, last);
  LayoutRows();
}

void RankingController::LayoutRows() {
  if (!itemRank) return;
  const glm::vec3 origin = itemRank->transform().localPosition();
  int i = 0;
  for (const ObjectRef& row : rows_) {
    // Rows that are gone are skipped without advancing i, so those after them close the gap, and
    // the numbering agrees with rowCount. With firstRow 3 the sixth living row (i = 5) takes slot
    // 2, two rowStep below the template's place.
    if (!row) continue;
    const int slot = i - firstRow;
    const bool inWindow = slot >= 0 && (visibleRows <= 0 || slot < visibleRows);
    glm::vec3 p = origin;
    p.y -= rowStep * static_cast<float>(inWindow ? slot : 0);
    if (!inWindow) p.x += kAside;
    row->transform().SetLocalPosition(p);
    ++i;
  }
}

}  // namespace slots
