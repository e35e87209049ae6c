/*
 * Turns a player's choice of picture into a decoded pick that the main thread hands out as events.
 * Whichever route finds the file, it ends in Deliver, which decodes, optionally cuts and queues it
 * under mutex_; Poll later empties that queue and fires the events. The desktop route tries an
 * external chooser on a worker thread first and falls back to a list drawn by the game. The
 * thumbnail maker is separate: it has its own worker and queues, and shares only the cropping
 * step.
 */
#include "platform/gallery.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/data_dir.h"
#include "platform/engine.h"

extern char** environ;

namespace slots {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<Gallery>& CurrentSlot() {
  static std::shared_ptr<Gallery> current;
  return current;
}

// Where a cut picture is kept for the game to read back: one file, replaced by every pick.
constexpr std::string_view kPickedFile = "picked_avatar.png";

bool IsPictureFile(const fs::path& p) {
  std::string ext = p.extension().string();
  // tolower is undefined for negative values, which a plain char can hold, hence the unsigned char
  // parameter.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

std::optional<fs::path> FindProgram(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // By convention an empty PATH entry means the current directory; skipping it keeps the lookup
    // independent of where the game was started. "/a::/b" tries /a, then /b.
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(std::string(dir)) / std::string(name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace

Gallery::~Gallery() = default;

// The returned pointer shares ownership, so a caller that holds it keeps its gallery alive across
// a later Use. The reference from Current has no such hold.
std::shared_ptr<Gallery> Gallery::Shared() {
  static const std::shared_ptr<Gallery> silent = std::make_shared<SilentGallery>();
  const std::shared_ptr<Gallery>& current = CurrentSlot();
  return current ? current : silent;
}

void Gallery::Use(std::shared_ptr<Gallery> gallery) { CurrentSlot() = std::move(gallery); }

void Gallery::Poll() {
  // Asked every frame, nearly always with nothing picked: no queue is made for nothing.
  std::unique_lock lock(mutex_);
  if (picks_.empty()) return;
  std::deque<Pick> ready;
  // Handlers run on the swapped-out queue with the lock released, so one that asks for another
  // picture can reach Deliver without deadlocking. Its pick waits for the next Poll.
  ready.swap(picks_);
  lock.unlock();
  for (const Pick& pick : ready) {
    onImageSelect.Invoke(pick.path, 0);
    onImageLoad.Invoke(pick.path, pick.picture, 0);
  }
}

Picture Gallery::CropToAspect(const Picture& picture, float aspect) {
  // Written as !(aspect > 0) so that NaN is turned away too; isfinite then stops infinity.
  if (picture.empty() || !picture.valid() || !(aspect > 0.0f) || !std::isfinite(aspect)) return picture;
  int w = picture.width;
  int h = picture.height;
  const double want = aspect;
  // Only the side that is too long shrinks. 400 × 300 at aspect 1 is too wide (1.33 > 1), so w
  // becomes 300 and x0 50; 300 × 400 keeps its width and loses 50 rows at top and bottom. The
  // floor of 1 keeps extreme shapes from rounding to nothing.
  if (static_cast<double>(w) / h > want) {
    w = std::max(1, static_cast<int>(std::lround(h * want)));
  } else {
    h = std::max(1, static_cast<int>(std::lround(w / want)));
  }
  if (w == picture.width && h == picture.height) return picture;
  const int x0 = (picture.width - w) / 2;
  const int y0 = (picture.height - h) / 2;
  Picture out(w, h);
  for (int y = 0; y < h; ++y) {
    // Copied row by row, 4 bytes a pixel, because a source row may be longer than a cut one.
    std::memcpy(out.at(0, y), picture.at(x0, y0 + y), static_cast<size_t>(w) * 4);
  }
  return out;
}

bool Gallery::Deliver(const fs::path& file, bool cropping, float aspect) {
  PictureResult loaded = LoadPicture(file);
  if (!loaded.ok() || loaded.picture.empty()) {
    std::fprintf(stderr, "gallery: %s is no picture we can read (%s)\n", file.c_str(), loaded.error.c_str());
    return false;
  }
  Pick pick;
  pick.path = file.string();
  pick.picture = std::move(loaded.picture);
  if (cropping) {
    Picture cut = CropToAspect(pick.picture, aspect);
    // Equal sizes mean nothing was cut, so the pick keeps the player's own file as its path and no
    // copy is written.
    if (cut.width != pick.picture.width || cut.height != pick.picture.height) {
      // The game reads the pick back from its path, so the cut picture gets a file of its own.
      const fs::path copy = DataPath(kPickedFile);
      std::string error;
      if (!SavePicture(copy, cut, 90, &error)) {
        std::fprintf(stderr, "gallery: cannot keep the cut picture: %s\n", error.c_str());
        return false;
      }
      pick.path = copy.string();
      pick.picture = std::move(cut);
    }
  }
  {
    std::lock_guard lock(mutex_);
    picks_.push_back(std::move(pick));
  }
  WakeMainLoop();
  return true;
}

// --- scripted ----------------------------------------------------------------------------------

void ScriptedGallery::BrowseImage(bool cropping, float aspect) {
  // Recorded before the check, so requests made after the files run out are still listed. Delivery
  // happens inside this call, but the events wait for Poll.
  asked.push_back({cropping, aspect});
  if (next_ >= files.size()) return;
  Deliver(files[next_++], cropping, aspect);
}

// --- desktop -----------------------------------------------------------------------------------

DesktopGallery::DesktopGallery() = default;

DesktopGallery::~DesktopGallery() {
  {
    std::lock_guard lock(childMutex_);
    // Ending the chooser closes its end of the pipe, which releases the worker from its read. A
    // chooser killed by a signal has not exited normally, so RunChooser delivers nothing.
    if (child_ > 0) ::kill(child_, SIGTERM);
  }
  if (worker_.joinable()) worker_.join();
}

fs::path DesktopGallery::PicturesFolder() {
  if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && *xdg == '/') return fs::path(xdg);
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/") / "Pictures";
}

std::vector<fs::path> DesktopGallery::PicturesIn(const fs::path& folder, size_t limit) {
  std::vector<fs::path> found;
  std::error_code ec;
  // The error_code overloads do not throw: a missing folder gives an empty list, and a failure
  // midway keeps what was found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError) && IsPictureFile(it->path())) found.push_back(it->path());
  }
  // Directory order is unspecified, so sorting comes before the cut to make the limit keep the
  // first names.
  std::sort(found.begin(), found.end());
  if (found.size() > limit) found.resize(limit);
  return found;
}

std::vector<std::string> DesktopGallery::ChooserCommand() {
  if (auto zenity = FindProgram("zenity")) {
    return {zenity->string(), "--file-selection", "--title=Choose a picture",
            "--file-filter=Pictures | *.png *.jpg *.jpeg *.PNG *.JPG *.JPEG"};
  }
  if (auto kdialog = FindProgram("kdialog")) {
    return {kdialog->string(), "--getopenfilename", PicturesFolder().string(), "*.png *.jpg *.jpeg|Pictures"};
  }
  return {};
}

void DesktopGallery::BrowseImage(bool cropping, float aspect) {
  {
    std::lock_guard lock(childMutex_);
    // Without this return, the join below would block the caller until the player closed the open
    // chooser.
    if (child_ > 0) return;  // one chooser at a time
  }
  std::vector<std::string> argv = ChooserCommand();
  if (argv.empty()) {
    if (!showList) return;
    // The callback captures this, so it must not be called once the gallery is gone.
    showList(PicturesIn(PicturesFolder()), [this, cropping, aspect](std::optional<fs::path> choice) {
      if (!choice) return;
      // Reading, cutting and keeping a large photo takes a while: not on the main thread.
      if (worker_.joinable()) worker_.join();
      worker_ = std::thread([this, file = *choice, cropping, aspect] { Deliver(file, cropping, aspect); });
    });
    return;
  }
  // A finished thread stays joinable until joined, and assigning over a joinable std::thread
  // terminates the program.
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread(
      [this, argv = std::move(argv), cropping, aspect]() mutable { RunChooser(std::move(argv), cropping, aspect); });
}

void DesktopGallery::RunChooser(std::vector<std::string> args, bool cropping, float aspect) {
  int out[2];
  // O_CLOEXEC keeps the child from inheriting the pipe's own descriptors; the copy dup2 makes on
  // its standard output stays open.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so the message below uses that and not errno.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    std::fprintf(stderr, "gallery: cannot start %s: %s\n", argv[0], std::strerror(spawned));
    return;
  }
  {
    std::lock_guard lock(childMutex_);
    child_ = pid;
  }
  std::string answer;
  char buffer[4096];
  // Reads until end of file, which comes only when no write end is left open; that is why the
  // parent closes its own first.
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      // Output past the cap is still read but dropped, so the child never stalls on a full pipe.
      // The test precedes the append, so answer can reach 16383 + 4096 = 20479 bytes.
      if (answer.size() < 16384) answer.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(childMutex_);
    child_ = -1;
  }
  // The chooser prints the chosen file and a line break; a cancel exits with 1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  // A line break still inside means the output is not one plain path.
  if (answer.empty() || answer.find('\n') != std::string::npos) return;
  Deliver(fs::path(answer), cropping, aspect);
}

// --- thumbnails ------------------------------------------------------------------------------

PictureThumbnails::PictureThumbnails(int side) : side_(std::max(1, side)), worker_([this] { Work(); }) {}

PictureThumbnails::~PictureThumbnails() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void PictureThumbnails::Want(std::vector<fs::path> files) {
  {
    std::lock_guard lock(mutex_);
    // The file the worker already took is not recalled; its thumbnail still turns up in TakeReady.
    wanted_.assign(std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
  }
  wake_.notify_all();
}

std::vector<std::pair<fs::path, Picture>> PictureThumbnails::TakeReady() {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<fs::path, Picture>> ready;
  ready.swap(ready_);
  return ready;
}

// worker_ is the last member declared, so the mutex, condition and queues exist before this loop
// starts. The lock is held only to take a file and to store a result, so the main thread never
// waits for decoding.
void PictureThumbnails::Work() {
  for (;;) {
    fs::path file;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !wanted_.empty(); });
      // Checked before the queue, so files still wanted at shutdown are dropped.
      if (stop_) return;
      file = std::move(wanted_.front());
      wanted_.pop_front();
    }
    Picture thumbnail;
    // A file that cannot be read leaves the thumbnail empty but is still reported, so the list can
    // tell it from one not yet made.
    if (PictureResult loaded = LoadPicture(file); loaded.ok()) {
      Picture square = Gallery::CropToAspect(loaded.picture, 1.0f);
      // Halved step by step first: one bilinear step from a large photo would skip most of it.
      while (square.valid() && square.width > 2 * side_)
        square = ScaleBilinear(square, square.width / 2, square.width / 2);
      if (!square.empty() && square.valid()) thumbnail = RoundPortrait(ScaleBilinear(square, side_, side_));
    }
    {
      std::lock_guard lock(mutex_);
      ready_.emplace_back(std::move(file), std::move(thumbnail));
    }
    WakeMainLoop();  // the list shows it at once
  }
}

}  // namespace slots
