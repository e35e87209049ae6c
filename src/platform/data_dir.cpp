/*
 * Finds the game's data folder, replaces files in it durably, sets damaged files aside and locks
 * the folder against a second run. DataDir settles the folder from an explicit setting or the
 * environment and creates it when needed; that choice sits behind one mutex. The file functions
 * take full paths and share the write and flush helpers, so they work on files outside that folder
 * too. Failures come back as false, an empty path or a lock holding no descriptor, with text in
 * the optional error string.
 */
#include "platform/data_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>

namespace slots {
namespace {

std::mutex gMutex;
std::filesystem::path gExplicitDir;  // guarded by gMutex
// Lets DataDir skip create_directories while the folder stays the same and still exists.
std::filesystem::path gCreatedDir;   // last folder made sure of; guarded by gMutex

// An unset variable and an empty one read alike, so callers test only for empty.
std::string EnvValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::filesystem::path HomeDir() {
  std::string home = EnvValue("HOME");
  if (!home.empty()) return home;
  // getpwuid_r keeps this safe when another thread reads the password database too.
  struct passwd pw {};
  // getpwuid_r can return 0 with no matching entry, leaving this null, hence both checks.
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return "/tmp";
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Reads errno, so call it before any close or unlink that could overwrite the failure being
// reported.
std::string ErrnoText(const char* what, const std::filesystem::path& p) {
  return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

// Writes all of bytes, retrying short writes and interrupted calls.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After a short write only the rest is retried: if 4 of 10 bytes went out, the next pass
    // offers 6.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool SyncFolder(const std::filesystem::path& dir, std::string* error) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, ErrnoText("cannot open folder", dir));
    return false;
  }
  bool ok = ::fsync(fd) == 0;
  if (!ok) SetError(error, ErrnoText("cannot flush folder", dir));
  ::close(fd);
  return ok;
}

}  // namespace

// Writes a sibling temp file, flushes it, then renames it over the target, so a reader sees the
// old content or the new, never a part. A failure before the rename leaves the old file as it was;
// false from the final folder flush comes when the new content is already in place. The temp name
// is fixed per target, so calls for one file must not overlap.
bool WriteFileDurably(const std::filesystem::path& file, std::string_view bytes, std::string* error) {
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  std::filesystem::path temp = file;
  temp += ".tmp";

  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetError(error, ErrnoText("cannot create", temp));
    return false;
  }
  if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
    SetError(error, ErrnoText("cannot write", temp));
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    SetError(error, ErrnoText("cannot close", temp));
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    SetError(error, ErrnoText("cannot replace", file));
    ::unlink(temp.c_str());
    return false;
  }
  // The rename is only durable once the folder entry itself is on disk.
  return SyncFolder(dir, error);
}

namespace {

// The stamp is UTC to the second, so two copies within one second get the same base; callers add
// "-1", "-2" and so on until a name is free.
std::filesystem::path AsideBase(const std::filesystem::path& file) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::filesystem::path base = file;
  base += std::string(".damaged-") + stamp;
  return base;
}

}  // namespace

std::filesystem::path KeepCopyAside(const std::filesystem::path& file, std::string_view bytes, std::string* error) {
  const std::filesystem::path base = AsideBase(file);
  for (int n = 0; n < 1000; ++n) {
    std::filesystem::path target = base;
    if (n > 0) target += "-" + std::to_string(n);
    // O_EXCL makes the free-name check and the creation one step, so an earlier copy is never
    // overwritten.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      SetError(error, ErrnoText("cannot create", target));
      return {};
    }
    const bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) SetError(error, ErrnoText("cannot write", target));
    if (::close(fd) != 0 && ok) {
      SetError(error, ErrnoText("cannot close", target));
      ::unlink(target.c_str());
      return {};
    }
    if (!ok) {
      ::unlink(target.c_str());
      return {};
    }
    std::filesystem::path dir = file.parent_path();
    // The copy itself is complete by now, so a failed folder flush is not reported.
    SyncFolder(dir.empty() ? std::filesystem::path(".") : dir, nullptr);
    return target;
  }
  SetError(error, "cannot keep a copy of " + file.string() + " aside: too many damaged copies");
  return {};
}

// Unlike KeepCopyAside, this moves the file itself: on success the original name is free.
std::filesystem::path KeepAside(const std::filesystem::path& file, std::string* error) {
  const std::filesystem::path base = AsideBase(file);

  for (int n = 0; n < 1000; ++n) {
    std::filesystem::path target = base;
    if (n > 0) target += "-" + std::to_string(n);
    // link + unlink instead of rename: link refuses to replace an earlier damaged copy.
    if (::link(file.c_str(), target.c_str()) == 0) {
      ::unlink(file.c_str());
      std::filesystem::path dir = file.parent_path();
      SyncFolder(dir.empty() ? std::filesystem::path(".") : dir, nullptr);
      return target;
    }
    if (errno == EEXIST) continue;
    // Folders without hard links: a plain rename, after checking that the name is free.
    std::error_code ec;
    if ((errno == EPERM || errno == EOPNOTSUPP) && !std::filesystem::exists(target, ec) &&
        ::rename(file.c_str(), target.c_str()) == 0) {
      return target;
    }
    SetError(error, ErrnoText("cannot keep aside", file));
    return {};
  }
  SetError(error, "cannot keep aside " + file.string() + ": too many damaged copies");
  return {};
}

std::filesystem::path DataDirFromEnvironment() {
  std::string dir = EnvValue("SLOTS_DATA_DIR");
  if (!dir.empty()) return dir;
  std::filesystem::path xdg = EnvValue("XDG_DATA_HOME");
  // A relative path is ignored here and the home folder is used instead.
  if (!xdg.empty() && xdg.is_absolute()) return xdg / "slots";
  return HomeDir() / ".local" / "share" / "slots";
}

// An empty path hands the choice back to the environment.
void SetDataDir(const std::filesystem::path& dir) {
  std::lock_guard lock(gMutex);
  gExplicitDir = dir;
}

std::filesystem::path DataDir() {
  std::lock_guard lock(gMutex);
  std::filesystem::path dir = gExplicitDir.empty() ? DataDirFromEnvironment() : gExplicitDir;
  // The folder is checked on each call, so one deleted while running is made again. If creation
  // fails, the path is still returned and the next call retries.
  if (dir != gCreatedDir || !std::filesystem::is_directory(dir)) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      std::fprintf(stderr, "data folder: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    } else {
      gCreatedDir = dir;
    }
  }
  return dir;
}

std::filesystem::path DataPath(std::string_view fileName) { return DataDir() / std::string(fileName); }

DataDirLock::~DataDirLock() {
  if (fd_ >= 0) ::close(fd_);
}

// The source gives up its descriptor, so just one object closes it and the lock is not dropped
// early.
DataDirLock::DataDirLock(DataDirLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

DataDirLock LockDataDir(const std::filesystem::path& dir, std::string* error) {
  DataDirLock lock;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path file = dir / std::string(kDataDirLockFile);
  // flock, not fcntl: its hold belongs to this open file, so a second open in the same
  // process is refused too, and closing some other descriptor of the file never drops it.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetError(error, ErrnoText("cannot make the lock file", file));
    return lock;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, since pread and close below may change errno.
    const int code = errno;
    std::string holder;
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n > 0) holder = std::string(text, static_cast<size_t>(n));
    // With "4242\n" the last kept index is 3, so erasing starts at 4. If nothing but blanks was
    // read, npos + 1 wraps to 0 and the text becomes empty.
    holder.erase(holder.find_last_not_of(" \n") + 1);
    ::close(fd);
    if (code == EWOULDBLOCK) {
      SetError(error, "the data folder " + dir.string() + " is in use by another run of the game" +
                          (holder.empty() ? std::string() : " (process " + holder + ")"));
    } else {
      SetError(error, "cannot lock " + file.string() + ": " + std::strerror(code));
    }
    return lock;
  }
  // Who holds it, for the message of a second start; the lock itself is what counts.
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Truncated first so a longer old number leaves no digits behind. A failed write is ignored, as
  // it only costs the message its process number.
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  lock.fd_ = fd;
  return lock;
}

}  // namespace slots
