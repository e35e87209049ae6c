#include "platform/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/data_dir.h"

namespace slots {
namespace {

using Json = nlohmann::json;

std::unique_ptr<Settings>& StoreSlot() {
  static std::unique_ptr<Settings> store;
  return store;
}

// Texts are kept exactly as they will read back after a save: invalid UTF-8 becomes U+FFFD.
std::string AsStoredText(std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) return std::string(text);
  std::string encoded = Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  return Json::parse(encoded).get<std::string>();
}

// Reads the file into *text. Returns false with the reason when it exists but cannot be read;
// a missing file is an empty text.
bool ReadWholeFile(const std::filesystem::path& file, std::string* text, bool* exists, std::string* reason) {
  std::error_code ec;
  *exists = std::filesystem::exists(file, ec);
  if (!*exists) return true;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *reason = std::string("cannot open it: ") + std::strerror(errno);
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    *reason = "cannot read it";
    return false;
  }
  *text = std::move(buffer).str();
  return true;
}

}  // namespace

Settings::Settings(std::filesystem::path file) : path_(std::move(file)) { Load(); }

Settings& Settings::Store() {
  auto& store = StoreSlot();
  if (!store) store = std::make_unique<Settings>(DataPath("settings.json"));
  return *store;
}

void Settings::ResetStore() { StoreSlot().reset(); }

void Settings::Load() {
  values_.clear();
  dirty_ = false;

  std::string text;
  bool exists = false;
  std::string reason;
  if (ReadWholeFile(path_, &text, &exists, &reason)) {
    if (!exists) return;
    Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
      reason = text.empty() ? "the file is empty" : "not valid JSON";
    } else if (!doc.is_object()) {
      reason = "not a JSON object";
    } else {
      std::map<std::string, Value, std::less<>> loaded;
      for (auto it = doc.begin(); it != doc.end() && reason.empty(); ++it) {
        const Json& v = it.value();
        if (v.is_string()) {
          loaded.emplace(it.key(), v.get<std::string>());
        } else if (v.is_number_integer() && !v.is_number_float()) {
          bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()}
                                             : v.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                                   v.get<int64_t>() <= std::numeric_limits<int32_t>::max();
          if (fits) {
            loaded.emplace(it.key(), static_cast<int32_t>(v.get<int64_t>()));
          } else {
            reason = "\"" + it.key() + "\" is not a 32-bit integer";
          }
        } else {
          reason = "\"" + it.key() + "\" is neither a 32-bit integer nor a text";
        }
      }
      if (reason.empty()) {
        values_ = std::move(loaded);
        return;
      }
    }
  }

  // Damaged: keep the file for a human to look at and start from defaults.
  std::string asideError;
  std::filesystem::path aside = KeepAside(path_, &asideError);
  if (!aside.empty()) {
    std::fprintf(stderr, "settings: %s is damaged (%s); kept it as %s and started from defaults\n", path_.c_str(),
                 reason.c_str(), aside.c_str());
  } else {
    std::fprintf(stderr, "settings: %s is damaged (%s) and could not be kept aside (%s); started from defaults\n",
                 path_.c_str(), reason.c_str(), asideError.c_str());
  }
}

int32_t Settings::GetInt(std::string_view key, int32_t def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const int32_t* v = std::get_if<int32_t>(&it->second);
  return v ? *v : def;
}

void Settings::SetInt(std::string_view key, int32_t value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), value);
  } else if (const int32_t* old = std::get_if<int32_t>(&it->second); old && *old == value) {
    return;
  } else {
    it->second = value;
  }
  dirty_ = true;
}

std::string Settings::GetString(std::string_view key, std::string_view def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(def);
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string(def);
}

void Settings::SetString(std::string_view key, std::string_view value) {
  std::string stored = AsStoredText(value);
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), std::move(stored));
  } else if (const std::string* old = std::get_if<std::string>(&it->second); old && *old == stored) {
    return;
  } else {
    it->second = std::move(stored);
  }
  dirty_ = true;
}

bool Settings::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Settings::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

bool Settings::Batch::Close() {
  if (closed_) return true;
  closed_ = true;
  if (--store_.batchDepth_ > 0) return true;
  return store_.Save();
}

bool Settings::Save() {
  if (batchDepth_ > 0 || !dirty_) return true;
  Json doc = Json::object();
  for (const auto& [key, value] : values_) {
    if (const int32_t* i = std::get_if<int32_t>(&value)) {
      doc[key] = *i;
    } else {
      doc[key] = std::get<std::string>(value);
    }
  }
  std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
  text += '\n';

  std::error_code ec;
  if (!path_.parent_path().empty()) std::filesystem::create_directories(path_.parent_path(), ec);
  std::string error;
  if (!WriteFileDurably(path_, text, &error)) {
    std::fprintf(stderr, "settings: could not save %s: %s\n", path_.c_str(), error.c_str());
    return false;
  }
  dirty_ = false;
  ++writes_;
  return true;
}

}  // namespace slots
