// Packaged resources: pictures, sounds and texts shipped in the game's asset folder.
//
// Paths are relative to the asset root, with '/' separators, as the scene data names them
// ("Cards/", "Chest/Have", "Symbols/seven"). The file extension may be left out: a sprite
// path finds "<path>.png", a clip path "<path>.wav", a text path "<path>.txt" or
// "<path>.json". Absolute paths and ".." are refused (scene data never needs them).
//
// Asset root: SetAssetRoot's value when one was set; otherwise the environment variable
// SLOTS_ASSET_DIR; otherwise SLOTS_INSTALLED_ASSET_DIR relative to the executable's folder when
// that folder exists (an installed or unpacked package); otherwise the build's
// SLOTS_DEFAULT_ASSET_DIR when that folder exists; otherwise "<folder of the executable>/assets".
//
// Pictures, folders and sounds are cached by path for the life of the process (or until
// the root changes); texts are read afresh on each call. A missing or unreadable file gives
// an empty result and a log line (once per path for the cached kinds), never a crash.
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"

namespace slots {

struct SpriteData {
  std::string path;           // resource path it was loaded from ("" for a picture made in memory)
  std::string name;           // file name without extension
  int width = 0;              // pixels
  int height = 0;             // pixels
  float pixelsPerUnit = 100;  // pixels per world unit
  glm::vec2 pivot{0.5f};      // normalized, (0, 0) bottom-left
  std::vector<uint8_t> rgba;  // decoded pixels, rows top-down, only for pictures made in memory;
                              // packaged files are decoded by the front end from `path`
};

// A shared, immutable picture. Empty when it failed to load or was never set; copies share.
class Sprite {
 public:
  Sprite() = default;
  explicit Sprite(std::shared_ptr<const SpriteData> d) : data_(std::move(d)) {}
  // A picture made in memory (a downloaded avatar): rgba holds width × height × 4 bytes.
  static Sprite FromPixels(std::string name, int width, int height, std::vector<uint8_t> rgba,
                           float pixelsPerUnit = 100, glm::vec2 pivot = glm::vec2(0.5f));

  explicit operator bool() const { return data_ != nullptr; }
  const SpriteData* get() const { return data_.get(); }
  const SpriteData* operator->() const { return data_.get(); }
  const std::string& path() const;  // "" when empty
  const std::string& name() const;  // "" when empty
  int width() const { return data_ ? data_->width : 0; }
  int height() const { return data_ ? data_->height : 0; }
  // Size in world units: pixels / pixelsPerUnit. Zero when empty.
  glm::vec2 worldSize() const;

  friend bool operator==(const Sprite& a, const Sprite& b) { return a.data_ == b.data_; }

 private:
  std::shared_ptr<const SpriteData> data_;
};

namespace resources {

std::filesystem::path AssetRoot();
// Overrides the asset root (tests); an empty path goes back to the default rule. Clears
// the cache.
void SetAssetRoot(std::filesystem::path root);
void ClearCache();

// The file the path names under the root, if it exists (extension search as above for the
// given candidate extensions, e.g. {".png"}).
std::optional<std::filesystem::path> Resolve(std::string_view path,
                                             std::initializer_list<std::string_view> extensions = {});

// A picture, read from its PNG header (size only; the front end decodes the pixels).
Sprite LoadSprite(std::string_view path);
// Every picture stored under the folder, subfolders included, ordered by their path
// relative to the folder (byte order: name frames "00.png", "01.png", ...). Empty when the
// folder is missing or holds no pictures. When the path names a single picture: just it.
std::vector<Sprite> LoadAll(std::string_view folder);
// A sound, with its length read from the WAV header.
AudioClip LoadClip(std::string_view path);
// A text file's content; empty when missing.
std::optional<std::string> ReadText(std::string_view path);

}  // namespace resources
}  // namespace slots
