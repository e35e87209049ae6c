/*
 * Finds packaged assets by relative path and keeps what it loaded in one process-wide store. The
 * sprite, folder and clip loaders share one course: CleanPath turns the path into a cache key, a
 * hit returns at once, and otherwise the file is located and read and the outcome, even an empty
 * one, is remembered. LoadAll gets its pictures through LoadSprite, so both caches share the same
 * sprite data. Keys are relative to the root, which is why changing the root empties the caches.
 * ReadText bypasses the store.
 */
#include "platform/resources.h"

#include <fmt/format.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace slots {

// --- Sprite ----------------------------------------------------------------------------------

Sprite Sprite::FromPixels(std::string name, int width, int height, std::vector<uint8_t> rgba, float pixelsPerUnit,
                          glm::vec2 pivot) {
  // The buffer must match the size exactly, since later readers trust width and height. `path`
  // stays empty, which marks a picture made in memory.
  if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) {
    fmt::print(stderr, "resources: picture '{}' of {} x {} has {} bytes of pixels, not used\n", name, width, height,
               rgba.size());
    return {};
  }
  auto d = std::make_shared<SpriteData>();
  d->name = std::move(name);
  d->width = width;
  d->height = height;
  // A zero or negative scale falls back to 100, so worldSize() has a usable divisor.
  d->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
  d->pivot = pivot;
  d->rgba = std::move(rgba);
  return Sprite(std::move(d));
}

const std::string& Sprite::path() const {
  // The function returns a reference, so an empty sprite needs a string that outlives the call.
  static const std::string empty;
  return data_ ? data_->path : empty;
}

const std::string& Sprite::name() const {
  static const std::string empty;
  return data_ ? data_->name : empty;
}

glm::vec2 Sprite::worldSize() const {
  if (!data_ || data_->pixelsPerUnit <= 0) return glm::vec2(0.0f);
  // 200 x 100 pixels at 100 per unit give 2 x 1.
  return glm::vec2(float(data_->width), float(data_->height)) / data_->pixelsPerUnit;
}

namespace resources {

namespace fs = std::filesystem;

namespace {

// Keys are cleaned paths as the caller wrote them: "Cards/a" and "Cards/a.png" are separate
// entries, and their sprites compare unequal although they come from one file.
struct Store {
  std::optional<fs::path> rootOverride;
  std::map<std::string, Sprite, std::less<>> sprites;
  std::map<std::string, std::vector<Sprite>, std::less<>> folders;
  std::map<std::string, AudioClip, std::less<>> clips;
};

Store& TheStore() {
  // Built on first use, so it is ready even for a caller running during static initialisation.
  static Store store;
  return store;
}

fs::path ExecutableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without a readable link the current directory stands in for the program's folder.
  return ec ? fs::current_path(ec) : exe.parent_path();
}

// "Cards/" -> "Cards"; refuses absolute paths and "..": scene data stays inside the root.
std::optional<std::string> CleanPath(std::string_view path) {
  std::string p(path);
  // Done before the checks below, so that "..\x" is split into parts and refused like "../x".
  std::replace(p.begin(), p.end(), '\\', '/');
  while (!p.empty() && p.back() == '/') p.pop_back();
  fs::path rel(p);
  if (rel.is_absolute() || (!p.empty() && p.front() == '/')) return std::nullopt;
  // Whole parts are compared: "a..b" passes, while "a/../b" is refused even though it would stay
  // inside. An empty result is allowed and means the root itself, which LoadAll accepts and
  // Resolve does not.
  for (const fs::path& part : rel)
    if (part == "..") return std::nullopt;
  return p;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

uint32_t ReadBE32(const unsigned char* p) {
  // The bytes 0, 0, 1, 0 give 256. Each is widened before shifting, as a top byte of 128 or more
  // would not fit a signed int.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Size from the PNG signature and IHDR chunk; false when the file is not a PNG.
bool ReadPngSize(const fs::path& file, int& width, int& height) {
  std::ifstream in(file, std::ios::binary);
  // Layout: 8 signature bytes, a 4-byte chunk length, the chunk type at 12, width at 16 and height
  // at 20.
  unsigned char head[24];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(std::begin(kSignature), std::end(kSignature), head)) return false;
  if (std::string_view(reinterpret_cast<char*>(head) + 12, 4) != "IHDR") return false;
  uint32_t w = ReadBE32(head + 16), h = ReadBE32(head + 20);
  constexpr uint32_t kLargest = 1u << 15;
  // Checked while still unsigned, so the casts to int below cannot turn negative. On failure width
  // and height are left as they were.
  if (w == 0 || h == 0 || w > kLargest || h > kLargest) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool IsPicture(const fs::path& p) { return Lower(p.extension().string()) == ".png"; }

Sprite ReadSprite(const std::string& resourcePath, const fs::path& file) {
  auto d = std::make_shared<SpriteData>();
  if (!ReadPngSize(file, d->width, d->height)) {
    fmt::print(stderr, "resources: '{}' is not a readable PNG picture\n", file.string());
    return {};
  }
  d->path = resourcePath;
  d->name = file.stem().string();
  return Sprite(std::move(d));
}

}  // namespace

fs::path AssetRoot() {
  Store& s = TheStore();
  if (s.rootOverride) return *s.rootOverride;
  // A variable set to an empty string counts as not set.
  if (const char* env = std::getenv("SLOTS_ASSET_DIR"); env && *env) return fs::path(env);
#ifdef SLOTS_INSTALLED_ASSET_DIR
  {
    // An installed or unpacked package: the assets lie where the install put them beside
    // the program (/usr/games/slots reads /usr/share/games/jolly-reels).
    std::error_code ec;
    // lexically_normal folds ".." in the text alone, without consulting the disk.
    fs::path installed = (ExecutableDir() / SLOTS_INSTALLED_ASSET_DIR).lexically_normal();
    if (fs::is_directory(installed, ec)) return installed;
  }
#endif
#ifdef SLOTS_DEFAULT_ASSET_DIR
  {
    std::error_code ec;
    fs::path built(SLOTS_DEFAULT_ASSET_DIR);
    if (fs::is_directory(built, ec)) return built;
  }
#endif
  // The last resort is returned without checking that it exists; the loaders then report what they
  // miss.
  return ExecutableDir() / "assets";
}

void SetAssetRoot(fs::path root) {
  Store& s = TheStore();
  if (root.empty())
    s.rootOverride.reset();
  else
    s.rootOverride = std::move(root);
  ClearCache();
}

// Sprites already handed out stay usable, because each shares ownership of its data; loading the
// same path again makes a new, unequal one.
void ClearCache() {
  Store& s = TheStore();
  s.sprites.clear();
  s.folders.clear();
  s.clips.clear();
}

std::optional<fs::path> Resolve(std::string_view path, std::initializer_list<std::string_view> extensions) {
  std::optional<std::string> clean = CleanPath(path);
  if (!clean || clean->empty()) return std::nullopt;
  fs::path full = AssetRoot() / *clean;
  // The exact name wins over one with an added extension, and a folder of that name does not
  // count.
  if (IsFile(full)) return full;
  for (std::string_view ext : extensions) {
    fs::path withExt = full;
    // Appends instead of replacing, so "v1.2" becomes "v1.2.png" and not "v1.png".
    withExt += std::string(ext);
    if (IsFile(withExt)) return withExt;
  }
  return std::nullopt;
}

Sprite LoadSprite(std::string_view path) {
  Store& s = TheStore();
  std::optional<std::string> key = CleanPath(path);
  if (!key) {
    fmt::print(stderr, "resources: refused picture path '{}' (outside the assets)\n", path);
    return {};
  }
  if (auto it = s.sprites.find(*key); it != s.sprites.end()) return it->second;
  Sprite sprite;
  if (std::optional<fs::path> file = Resolve(*key, {".png"}))
    sprite = ReadSprite(*key, *file);
  else
    fmt::print(stderr, "resources: no picture at '{}' under {}\n", *key, AssetRoot().string());
  s.sprites.emplace(*key, sprite);  // a miss is remembered too, so it is logged once
  return sprite;
}

std::vector<Sprite> LoadAll(std::string_view folder) {
  Store& s = TheStore();
  std::optional<std::string> key = CleanPath(folder);
  if (!key) {
    fmt::print(stderr, "resources: refused folder path '{}' (outside the assets)\n", folder);
    return {};
  }
  if (auto it = s.folders.find(*key); it != s.folders.end()) return it->second;

  std::vector<Sprite> out;
  fs::path dir = AssetRoot() / *key;
  std::error_code ec;
  // A folder wins over a picture of the same name: with both "Chest" and "Chest.png" present, the
  // folder is listed.
  if (fs::is_directory(dir, ec)) {
    std::vector<std::string> files;  // relative to the folder, '/' separators
    // The error_code forms stop the walk on a failure instead of throwing; the files found up to
    // then are still used and cached.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file(ec) && IsPicture(it->path()))
        files.push_back(it->path().lexically_relative(dir).generic_string());
    }
    if (ec) fmt::print(stderr, "resources: listing '{}' stopped: {}\n", *key, ec.message());
    // Directory order is unspecified, so sorting fixes the frame order. It compares text: "10.png"
    // comes before "2.png".
    std::sort(files.begin(), files.end());
    for (const std::string& rel : files) {
      // For the root itself the key is empty, and a leading "/" would make CleanPath refuse the
      // path.
      std::string resourcePath = key->empty() ? rel : *key + "/" + rel;
      // Unreadable pictures are left out, so later frames move up and an index may not match its
      // file name.
      if (Sprite sp = LoadSprite(resourcePath)) out.push_back(sp);
    }
  } else if (Resolve(*key, {".png"})) {
    if (Sprite sp = LoadSprite(*key)) out.push_back(sp);
  } else {
    fmt::print(stderr, "resources: no picture folder '{}' under {}\n", *key, AssetRoot().string());
  }
  s.folders.emplace(*key, out);
  return out;
}

AudioClip LoadClip(std::string_view path) {
  Store& s = TheStore();
  std::optional<std::string> key = CleanPath(path);
  if (!key) {
    fmt::print(stderr, "resources: refused sound path '{}' (outside the assets)\n", path);
    return {};
  }
  // A hit may be the empty clip of an earlier miss; a file added later is not noticed until
  // ClearCache.
  if (auto it = s.clips.find(*key); it != s.clips.end()) return it->second;
  AudioClip clip;
  if (std::optional<fs::path> file = Resolve(*key, {".wav"}))
    clip = AudioClip::FromWavFile(file->string(), *key);
  else
    fmt::print(stderr, "resources: no sound at '{}' under {}\n", *key, AssetRoot().string());
  s.clips.emplace(*key, clip);
  return clip;
}

std::optional<std::string> ReadText(std::string_view path) {
  // A ".txt" is preferred to a ".json" of the same name. A refused path ends in the same message
  // as a missing file.
  std::optional<fs::path> file = Resolve(path, {".txt", ".json"});
  if (!file) {
    fmt::print(stderr, "resources: no text at '{}' under {}\n", path, AssetRoot().string());
    return std::nullopt;
  }
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream text;
  // Inserting a buffer that yields no characters sets failbit on `text`, so an empty file enters
  // this branch together with real failures; the size on disk tells them apart.
  if (!in || !(text << in.rdbuf())) {
    // An empty file reads as no characters, which is still a text.
    std::error_code ec;
    if (in && fs::file_size(*file, ec) == 0 && !ec) return std::string();
    fmt::print(stderr, "resources: cannot read '{}'\n", file->string());
    return std::nullopt;
  }
  return text.str();
}

}  // namespace resources
}  // namespace slots
