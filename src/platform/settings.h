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
//     So is a value nesting arrays or objects deeper than kMaxJsonDepth (copied aside as the
//     file had it: whatever walked it would run out of stack) and a key with its text longer
//     than kMaxValueBytes (every save would write it again).
//   - A file that exists but cannot be read (EACCES, EMFILE, EIO...) is not damage: it is
//     left alone, the store reads as empty, unreadable() says why, and Save refuses to write,
//     so the player's file is never replaced with defaults. The game tells the player and
//     stops.
//
// Saving in the background: a store may hand its saves to a writer thread of its own
// (WriteInBackground). The thread writes them one at a time, in the order they were made,
// each whole and durably as above; a state handed over while an older one still waits to be
// written replaces that older one (the newer holds every change of the older), so the file
// only ever moves forward through states that were saved. Save() then hands its state over
// and waits for it; SaveInBackground() returns at once with a ticket to ask about later.
//
// Main thread only (the writer thread is the store's own); one store per file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/key_value_store.h"

namespace slots {

// The longest key and text the store takes from its file: about a thousand times what the game
// writes (its largest, the last ten spins' records, take about 2.5 KB).
inline constexpr size_t kMaxValueBytes = size_t{1} << 20;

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
  // Writes out whatever was handed to the writer and not yet written, then stops it.
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // Makes every store that Store() opens from now on save through a writer thread (see the
  // top of the file). Off by default, so a program that never asks saves on its own thread.
  static void WriteStoreInBackground(bool on);
  // A file system whose files are made durable later, by an asynchronous sync (the browser's
  // IndexedDB): each state handed over is written at once, then `sync` is started and calls
  // `done(stored)` when it ends, from the event loop; until then the state's ticket is
  // Pending. Save() does not wait for the sync. For every store, before the first save.
  using DurableSync = std::function<void(std::function<void(bool stored)> done)>;
  static void SyncStoresWith(DurableSync sync);
  // Starts this store's writer thread (it stays until the store is destroyed).
  void WriteInBackground();
  bool writesInBackground() const;

  // How a file is written: WriteFileDurably unless a test puts its own in (before any save).
  using FileWriter = std::function<bool(const std::filesystem::path&, std::string_view, std::string*)>;
  void SetFileWriter(FileWriter writer);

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
  using Kind = KeyValueStore::Kind;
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

  // Hands the store as it stands to the writer and returns at once (without a writer thread
  // it writes now, as Save does). The ticket tells later whether that state, or a newer one,
  // reached the file: Written, or Failed when the write that held it failed kSaveAttempts
  // times (logged; the changes stay pending for the next save). 0 (nothing to write, or a
  // batch still open) is Written at once. Inside a batch it only notes the wish, as Save does.
  using Ticket = int64_t;
  enum class SaveState { Pending, Written, Failed };
  Ticket SaveInBackground();
  SaveState StateOf(Ticket ticket) const;
  // Waits until the ticket is no longer pending.
  SaveState WaitFor(Ticket ticket) const;
  // Waits until every state handed over is settled (writes nothing new); true when the newest
  // one was written.
  bool WaitForWrites() const;
  // The ticket of the newest state handed over (0 before any): what the store holds now, bar
  // changes made since.
  Ticket newestTicket() const;

  // Why the file could not be read at load (then nothing is ever written); "" when it was.
  const std::string& unreadable() const { return unreadable_; }
  // Whether load set the key's value aside as damage (see the top of the file): the key then
  // reads as absent, but a reader may not take it for one never stored.
  bool SetAsideAtLoad(std::string_view key) const { return setAside_.count(key) > 0; }
  // A batch opened and closed by hand: Begin as a Batch opens, Commit as CloseInBackground.
  void Begin() { ++batchDepth_; }
  Ticket Commit();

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
    // Closes it as SaveInBackground saves: returns the ticket (0 for an inner batch).
    Ticket CloseInBackground();

   private:
    Settings& store_;
    bool closed_ = false;
  };

  // Files written since the store was made: what a save costs is counted per spin.
  int64_t writes() const;

  const std::filesystem::path& path() const { return path_; }
  // Changes that are not in the file yet (also while the writer still holds them).
  bool HasUnsavedChanges() const;

 private:
  using Value = detail::StoreValue;
  class Writer;

  void Load();
  bool NeedsWrite() const;
  Ticket HandOver();

  std::filesystem::path path_;
  std::string unreadable_;
  std::map<std::string, Value, std::less<>> values_;
  std::set<std::string, std::less<>> setAside_;
  bool dirty_ = false;  // changed since the last state handed to the writer
  int32_t batchDepth_ = 0;
  std::unique_ptr<Writer> writer_;
};

// The settings store as the money session takes a store (base/key_value_store.h).
class SettingsKeys final : public KeyValueStore {
 public:
  explicit SettingsKeys(Settings& store) : store_(&store) {}
  void Use(Settings& store) { store_ = &store; }  // another store from now on
  Settings& settings() const { return *store_; }

  int32_t GetInt(std::string_view key, int32_t def = 0) const override { return store_->GetInt(key, def); }
  void SetInt(std::string_view key, int32_t value) override { store_->SetInt(key, value); }
  std::string GetString(std::string_view key, std::string_view def = "") const override {
    return store_->GetString(key, def);
  }
  void SetString(std::string_view key, std::string_view value) override { store_->SetString(key, value); }
  bool HasKey(std::string_view key) const override { return store_->HasKey(key); }
  Kind KindOf(std::string_view key) const override { return store_->KindOf(key); }
  void DeleteKey(std::string_view key) override { store_->DeleteKey(key); }
  void SetAside(std::string_view key) override { store_->KeepValueAside(key); }
  const std::string& unreadable() const override { return store_->unreadable(); }
  bool SetAsideAtLoad(std::string_view key) const override { return store_->SetAsideAtLoad(key); }
  void Begin() override { store_->Begin(); }
  int64_t Commit() override { return store_->Commit(); }

 private:
  Settings* store_;
};

}  // namespace slots
