// The player's data folder: where the settings store and the device identifier live.
//
// Resolution, first match wins:
//   1. a folder set with SetDataDir (the game's --data-dir flag, tests);
//   2. the environment variable SLOTS_DATA_DIR;
//   3. $XDG_DATA_HOME/slots (only when XDG_DATA_HOME is an absolute path);
//   4. ~/.local/share/slots (HOME, or the password database when HOME is unset).
// Empty values are ignored. The folder is created (with its parents) on first use.
// Safe to call from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace slots {

// Sets the data folder explicitly; an empty path goes back to the environment's choice.
// Call it before anything reads the folder (Settings::Store binds to the folder on its
// first use; see Settings::ResetStore).
void SetDataDir(const std::filesystem::path& dir);

// The data folder, created if it does not exist yet. When it cannot be created the path is
// still returned (one log line on stderr says why) and the writers that use it fail soft.
std::filesystem::path DataDir();

// DataDir() / fileName.
std::filesystem::path DataPath(std::string_view fileName);

// The folder the rules above pick from the current environment, ignoring SetDataDir and
// creating nothing.
std::filesystem::path DataDirFromEnvironment();

// Replaces `file` with `bytes` so that a crash or power cut at any moment leaves either the
// old content or the new one, never a mix: writes `file`.tmp in the same folder, flushes it
// to disk, renames it over `file`, then flushes the folder. The new file is readable by its
// owner only. On failure returns false, leaves `file` as it was, removes the temporary file
// and puts the reason in *error (when given).
bool WriteFileDurably(const std::filesystem::path& file, std::string_view bytes, std::string* error = nullptr);

// Moves a damaged `file` out of the way as `file`.damaged-<UTC time>[-n], never replacing an
// earlier one. Returns the new name, or an empty path (reason in *error) when it fails.
std::filesystem::path KeepAside(const std::filesystem::path& file, std::string* error = nullptr);

// Writes `bytes` durably to a new file named as KeepAside names it, never replacing an
// earlier one; `file` itself is left alone. Returns the new name, or an empty path (reason
// in *error) when it fails.
std::filesystem::path KeepCopyAside(const std::filesystem::path& file, std::string_view bytes,
                                    std::string* error = nullptr);

// A run's hold on a data folder (see LockDataDir). It moves but is never copied; the hold ends
// when it is destroyed, and with the process however it ends (a crash or a kill included).
class DataDirLock {
 public:
  DataDirLock() = default;
  ~DataDirLock();
  DataDirLock(DataDirLock&& other) noexcept;
  DataDirLock& operator=(DataDirLock&& other) noexcept;
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  friend DataDirLock LockDataDir(const std::filesystem::path& dir, std::string* error);
  int fd_ = -1;
};

// The file in a data folder that its holder locks (it holds the holder's process number).
inline constexpr std::string_view kDataDirLockFile = "slots.lock";

// Takes the data folder `dir` (created if missing) for this run: two runs on one folder would
// each save their own balance over the other's, so one run at a time holds it. The hold is an
// exclusive lock on dir/kDataDirLockFile, which also names the holder's process. When another
// run holds the folder, or the lock file cannot be made, the lock returned is not held and
// *error says why, naming the folder; nothing else in the folder is touched.
DataDirLock LockDataDir(const std::filesystem::path& dir, std::string* error = nullptr);

}  // namespace slots
