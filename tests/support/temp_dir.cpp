/*
 * Reads and writes whole files in binary, and ties temporary folders and the game's data folder
 * setting to object lifetimes.
 */
#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/data_dir.h"
#include "platform/settings.h"

namespace slots::test {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp overwrites the X's in pattern with the name it made, so path_ is taken only
  // afterwards.
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedDataDir::ScopedDataDir() {
  SetDataDir(dir_.path());
  Settings::ResetStore();
}

ScopedDataDir::~ScopedDataDir() {
  // The store is reset while the folder still exists: dir_ is a member, so it is removed only
  // after this body ends.
  Settings::ResetStore();
  SetDataDir({});
}

}  // namespace slots::test
