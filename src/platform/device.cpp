#include "platform/device.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/data_dir.h"

namespace slots {
namespace {

constexpr size_t kIdDigits = 32;

std::string NewDeviceId() {
  std::array<unsigned char, kIdDigits / 2> raw{};
  size_t got = 0;
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    while (got < raw.size()) {
      ssize_t n = ::read(fd, raw.data() + got, raw.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(fd);
  }
  // Without /dev/urandom the system is not one the game can run on.
  if (got != raw.size()) {
    std::fprintf(stderr, "device id: cannot read /dev/urandom: %s\n", std::strerror(errno));
    std::abort();
  }
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : raw) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

// The identifier in `file`: the id, "" when the file is missing, or nullopt when it is damaged.
std::optional<std::string> ReadId(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code ec;
    return std::filesystem::exists(file, ec) ? std::nullopt : std::optional<std::string>("");
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string id = text.str();
  if (!id.empty() && id.back() == '\n') id.pop_back();
  if (!IsDeviceId(id)) return std::nullopt;
  return id;
}

// Creates `file` holding `id` only if it does not exist yet: the new file is written and
// flushed under a private name, then hard-linked into place, which fails if another
// process got there first. Returns false with the reason when it could not be written.
bool CreateIdFile(const std::filesystem::path& file, const std::string& id, bool* lostRace, std::string* error) {
  *lostRace = false;
  std::filesystem::path temp = file;
  temp += ".new-" + std::to_string(::getpid());
  if (!WriteFileDurably(temp, id + "\n", error)) return false;
  bool ok = true;
  if (::link(temp.c_str(), file.c_str()) != 0) {
    if (errno == EEXIST) {
      *lostRace = true;
    } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
      // No hard links on this folder: a rename is good enough for the usual single process.
      ok = ::rename(temp.c_str(), file.c_str()) == 0;
      if (!ok) *error = std::string("cannot store ") + file.string() + ": " + std::strerror(errno);
    } else {
      ok = false;
      *error = std::string("cannot store ") + file.string() + ": " + std::strerror(errno);
    }
  }
  ::unlink(temp.c_str());
  if (ok && !*lostRace) {
    int dirFd = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      ::fsync(dirFd);
      ::close(dirFd);
    }
  }
  return ok;
}

}  // namespace

bool IsDeviceId(std::string_view text) {
  if (text.size() != kIdDigits) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string DeviceIdIn(const std::filesystem::path& dir) {
  std::filesystem::path file = dir / "device_id";
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::optional<std::string> stored = ReadId(file);
    if (stored && !stored->empty()) return *stored;
    if (!stored) {
      std::string asideError;
      std::filesystem::path aside = KeepAside(file, &asideError);
      if (aside.empty()) {
        std::fprintf(stderr, "device id: %s is damaged and could not be kept aside (%s); using a new id\n",
                     file.c_str(), asideError.c_str());
        return NewDeviceId();
      }
      std::fprintf(stderr, "device id: %s is damaged; kept it as %s and made a new id\n", file.c_str(), aside.c_str());
    }
    std::string id = NewDeviceId();
    bool lostRace = false;
    std::string error;
    if (!CreateIdFile(file, id, &lostRace, &error)) {
      std::fprintf(stderr, "device id: %s; the id will change on the next run\n", error.c_str());
      return id;
    }
    if (!lostRace) return id;
    // Another process stored its id first: read that one.
  }
  return NewDeviceId();
}

std::string DeviceId() {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::string> known;  // by data folder
  std::filesystem::path dir = DataDir();
  std::lock_guard lock(mutex);
  auto it = known.find(dir);
  if (it == known.end()) it = known.emplace(dir, DeviceIdIn(dir)).first;
  return it->second;
}

}  // namespace slots
