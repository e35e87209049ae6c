// The gallery picker: asks the player for one picture from their own files and hands it to
// the game through two events, on the main thread:
//   onImageSelect(path, orientation)           the picked picture's file (the cut copy when
//                                              cropping was asked for)
//   onImageLoad(path, picture, orientation)    the same picture, decoded
// Orientation is always 0 here (pictures are read upright). A pick that is cancelled, fails
// or yields no picture sends nothing.
//
// Kinds: the desktop's own (DesktopGallery: a file chooser program, else an in-game list of
// the pictures folder), a scripted one for tests, and the silent default that never picks.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/picture.h"
#include "platform/widgets.h"

namespace slots {

class Gallery {
 public:
  virtual ~Gallery();

  Event<const std::string&, int> onImageSelect;
  Event<const std::string&, const Picture&, int> onImageLoad;

  // Asks for one picture; returns at once. cropping: the picture is cut around its centre to
  // `aspect` (width / height, > 0; 1: the centre square) before it is delivered.
  virtual void BrowseImage(bool cropping, float aspect) = 0;
  // Sends the events of picks that have come in since the last call. The game calls it once
  // a frame from the main thread.
  void Poll();

  // The picker the game uses (the silent one until Use is called); Use(nullptr) puts the
  // silent one back.
  static Gallery& Current() { return *Shared(); }
  static std::shared_ptr<Gallery> Shared();
  static void Use(std::shared_ptr<Gallery> gallery);

  // The picture cut around its centre to width / height = aspect (the whole picture when it
  // already has that shape, or for an empty one or an aspect <= 0).
  static Picture CropToAspect(const Picture& picture, float aspect);

  // Reads and decodes `file`, cuts it when asked, writes the cut copy into the data folder
  // and queues the pick for Poll. False (and nothing queued) when the file is no picture.
  // Any thread.
  bool Deliver(const std::filesystem::path& file, bool cropping, float aspect);

 private:
  struct Pick {
    std::string path;
    Picture picture;
  };
  std::mutex mutex_;
  std::deque<Pick> picks_;
};

// Never picks anything.
class SilentGallery final : public Gallery {
 public:
  void BrowseImage(bool, float) override {}
};

// Tests: every BrowseImage takes the next file of `files` (nothing when they are used up) and
// records what was asked.
class ScriptedGallery final : public Gallery {
 public:
  std::vector<std::filesystem::path> files;
  struct Ask {
    bool cropping;
    float aspect;
  };
  std::vector<Ask> asked;

  void BrowseImage(bool cropping, float aspect) override;

 private:
  size_t next_ = 0;
};

// The desktop's picker: zenity or kdialog when one is installed (run as a child process with
// its own argument list, never through a shell; its answer read on a worker thread), else the
// in-game list `showList` fills with the pictures of the pictures folder and calls back with
// the player's choice (or nullopt for none). A chosen file is read on a worker thread too.
class DesktopGallery final : public Gallery {
 public:
  using Choose = std::function<void(std::optional<std::filesystem::path>)>;
  std::function<void(std::vector<std::filesystem::path> pictures, Choose choose)> showList;

  DesktopGallery();
  ~DesktopGallery() override;  // stops a chooser still open and joins its worker

  void BrowseImage(bool cropping, float aspect) override;

  // XDG_PICTURES_DIR when set and absolute, else ~/Pictures.
  static std::filesystem::path PicturesFolder();
  // The PNG and JPEG files directly in `folder`, sorted by name, at most `limit`.
  static std::vector<std::filesystem::path> PicturesIn(const std::filesystem::path& folder, size_t limit = 200);
  // The chooser program's argument list (argv[0] its full path), or empty when none is
  // installed. Looked up along PATH.
  static std::vector<std::string> ChooserCommand();

 private:
  void RunChooser(std::vector<std::string> argv, bool cropping, float aspect);

  std::thread worker_;
  std::mutex childMutex_;
  int child_ = -1;  // pid of the running chooser, -1 when none
};

// Small round thumbnails of picture files for a list of them, read and scaled on a worker
// thread so that a page of large photos never holds up a frame. Main thread: Want, TakeReady.
class PictureThumbnails {
 public:
  explicit PictureThumbnails(int side);  // thumbnails of side × side pixels
  ~PictureThumbnails();                  // stops after the file in hand and joins

  // The files to make next, in order; replaces those asked for before and not yet made.
  void Want(std::vector<std::filesystem::path> files);
  // The thumbnails made since the last call: the file, and its thumbnail (empty when the file
  // is not a readable picture).
  std::vector<std::pair<std::filesystem::path, Picture>> TakeReady();

 private:
  void Work();

  const int side_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::filesystem::path> wanted_;
  std::vector<std::pair<std::filesystem::path, Picture>> ready_;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace slots
