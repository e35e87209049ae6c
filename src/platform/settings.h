// The settings store: the game's persisted key-value state (balance, spin count, level,
// player name...). Integers are 32-bit signed; texts are UTF-8 (invalid bytes are stored as
// U+FFFD). Each key holds one value of one kind: reading it as the other kind gives the
// default, writing it as the other kind replaces it.
//
// The store lives in one JSON file. Changes stay in memory until Save(), which replaces the
// file durably (see WriteFileDurably): a crash or kill at any moment leaves either the last
// saved store or the new one. A file that cannot be read as a store (not JSON, not an object,
// a value that is neither a 32-bit integer nor a text) is moved aside as
// <file>.damaged-<time>, reported in one line on stderr, and the store starts from defaults,
// so nothing stored is ever overwritten unseen.
//
// Main thread only; one writer per file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace slots {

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
  void DeleteKey(std::string_view key);

  // Writes the store out when it changed since the last load or successful save. Returns
  // false (with one log line on stderr) when the file could not be written; the changes stay
  // pending and the next Save tries again. Inside a Batch it only notes the wish and returns
  // true: the batch saves once when it closes.
  bool Save();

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
  using Value = std::variant<int32_t, std::string>;

  void Load();

  std::filesystem::path path_;
  std::map<std::string, Value, std::less<>> values_;
  bool dirty_ = false;
  int32_t batchDepth_ = 0;
  int64_t writes_ = 0;
};

}  // namespace slots
