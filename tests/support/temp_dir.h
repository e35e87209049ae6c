// Throw-away folders for tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace slots::test {

// A whole file's bytes (empty when it cannot be read), and a file written whole.
std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, std::string_view bytes);

// A new empty folder under the system's temporary folder, removed with everything in it
// when the object is destroyed.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "slots-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path path_;
};

// Points the game's data folder at a fresh TempDir and starts the game's settings store
// empty; puts both back (the folder from the environment, the store unloaded) at the end.
class ScopedDataDir {
 public:
  ScopedDataDir();
  ~ScopedDataDir();
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_{"slots-data"};
};

}  // namespace slots::test
