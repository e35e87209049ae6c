// The settings store: the game's persisted key-value state (balance, spin count, level,
// player name...). Integers are 32-bit signed; texts are UTF-8 (invalid bytes are stored as
// U+FFFD). Each key holds one value of one kind: reading it as the other kind gives the
// default, writing it as the other kind replaces it.
//
// The store lives in one JSON file. Changes stay in memory until Save(), which replaces the
// file durably (see WriteFileDurably): a crash or kill at any moment leaves either the last
// saved store or the new one. Nothing stored is ever overwritten unseen:
//   - A file that is not a store (not JSON, not an object) is moved aside as
//     <file>.damaged-<time>, reported in one line on stderr, and the store starts empty.
//   - A value that is neither a 32-bit integer nor a text (true, null, an object, 1.5) is
//     copied aside on its own as a one-key object in <file>.damaged-<time>, reported, and
//     left out; every other key reads as stored. A number that is not a 32-bit integer also
//     reads as a text holding it ("1.5", "1000000000000"), so a number kept as text by its
//     writer keeps its value. When the copy cannot be written the store is unreadable (below).
//   - A file that exists but cannot be read (EACCES, EMFILE, EIO...) is not damage: it is
//     left alone, the store reads as empty, unreadable() says why, and Save refuses to write,
//     so the player's file is never replaced with defaults. The game tells the player and
//     stops.
//
// Main thread only; one writer per file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace slots {

namespace detail {

using StoreValue = std::variant<int32_t, std::string>;
using StoreValues = std::map<std::string, StoreValue, std::less<>>;

// What the text of a store file holds, as Settings reads it (see the top of the file).
struct StoreText {
  StoreValues values;
  std::vector<std::pair<std::string, std::string>> aside;  // key, the value as JSON text
  std::string damage;  // why the whole text is not a store; "" when it is (values, aside hold it)
};
StoreText ReadStoreText(std::string_view text);
// The file text that ReadStoreText reads back as exactly `values`.
std::string WriteStoreText(const StoreValues& values);

}  // namespace detail

class Settings {
 public:
  // The store kept in `file` (loaded now; a missing file is an empty store).
  explicit Settings(std::filesystem::path file);

  // The game's store: "settings.json" in the data folder (data_dir.h), loaded on first use.
  // The reference stays valid until ResetStore().
  static Settings& Store();
  // Drops the game's store without saving, so that the next Store() loads it again from the
  // current data folder. For tests and for start-up code that changes the data folder.
  static void ResetStore();

  int32_t GetInt(std::string_view key, int32_t def = 0) const;
  void SetInt(std::string_view key, int32_t value);
  std::string GetString(std::string_view key, std::string_view def = "") const;
  void SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key) const;  // of either kind
  enum class Kind { Absent, Int, Text };
  Kind KindOf(std::string_view key) const;
  void DeleteKey(std::string_view key);

  // Copies the key's value as it stands, alone, to a new <file>.damaged-<time> file (one
  // log line), so that a reader that cannot use it may overwrite it. Returns the copy's path,
  // or an empty path when the key is absent or the copy could not be written (logged).
  std::filesystem::path KeepValueAside(std::string_view key);

  // Writes the store out when it changed since the last load or successful save, trying up
  // to kSaveAttempts times. Returns false (with one log line on stderr) when the file could
  // not be written or the store was unreadable at load; the changes stay pending and the next
  // Save tries again. Inside a Batch it only notes the wish and returns true: the batch saves
  // once when it closes.
  bool Save();
  static constexpr int kSaveAttempts = 3;

  // Why the file could not be read at load (then nothing is ever written); "" when it was.
  const std::string& unreadable() const { return unreadable_; }

  // Groups writers that each save into one save: every change made while a batch is open is
  // written together when the outermost batch closes (whether or not anyone called Save). A
  // reader sees the changes at once; the file holds either none or all of them.
  class Batch {
   public:
    explicit Batch(Settings& store) : store_(store) { ++store_.batchDepth_; }
    ~Batch() { Close(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Closes the batch now; returns what the save returned (true when nothing was written).
    bool Close();

   private:
    Settings& store_;
    bool closed_ = false;
  };

  // Files written by Save since the store was made: what a save costs is counted per spin.
  int64_t writes() const { return writes_; }

  const std::filesystem::path& path() const { return path_; }
  bool HasUnsavedChanges() const { return dirty_; }

 private:
  using Value = detail::StoreValue;

  void Load();

  std::filesystem::path path_;
  std::string unreadable_;
  std::map<std::string, Value, std::less<>> values_;
  bool dirty_ = false;
  int32_t batchDepth_ = 0;
  int64_t writes_ = 0;
};

}  // namespace slots
