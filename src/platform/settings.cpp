#include "platform/settings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/data_dir.h"
#include "platform/engine.h"

namespace slots {
namespace {

using Json = nlohmann::json;

std::unique_ptr<Settings>& StoreSlot() {
  static std::unique_ptr<Settings> store;
  return store;
}

std::atomic<bool> gStoreInBackground{false};
Settings::DurableSync gDurableSync;  // the browser's IndexedDB sync; empty on the desktop

// Texts are kept exactly as they will read back after a save: invalid UTF-8 becomes U+FFFD.
std::string AsStoredText(std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) return std::string(text);
  std::string encoded = Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  return Json::parse(encoded).get<std::string>();
}

// Reads the file into *text. Returns false with the reason when it exists but cannot be
// read (that is not damage: the file may be whole); a missing file is an empty text.
bool ReadWholeFile(const std::filesystem::path& file, std::string* text, bool* exists, std::string* reason) {
  *exists = false;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;  // no such file
    *reason = std::string("cannot open it: ") + std::strerror(errno);
    return false;
  }
  *exists = true;
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      *reason = std::string("cannot read it: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  *text = std::move(out);
  return true;
}

// At text[i] == '"': the index just past the string's closing quote.
size_t SkipString(std::string_view text, size_t i) {
  for (++i; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\') ++i;
  }
  return std::min(i + 1, text.size());
}

size_t SkipSpace(std::string_view text, size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  return i;
}

// The text of the value of the top-level member `key` (the last of that name) in a JSON object
// text that parses, as the text has it.
std::string MemberText(std::string_view text, std::string_view key) {
  std::string found;
  size_t i = SkipSpace(text, 0);
  if (i >= text.size() || text[i] != '{') return found;
  i = SkipSpace(text, i + 1);
  while (i < text.size() && text[i] == '"') {
    const size_t nameEnd = SkipString(text, i);
    const Json name = Json::parse(text.substr(i, nameEnd - i), nullptr, false);
    i = SkipSpace(text, nameEnd);
    if (i < text.size() && text[i] == ':') i = SkipSpace(text, i + 1);
    const size_t start = i;
    int depth = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        i = SkipString(text, i) - 1;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if (c == ']' || c == '}') {
        if (depth == 0) break;
        --depth;
      } else if (c == ',' && depth == 0) {
        break;
      }
    }
    size_t end = i;
    while (end > start &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r')) {
      --end;
    }
    if (name.is_string() && name.get_ref<const std::string&>() == key) found = text.substr(start, end - start);
    if (i >= text.size() || text[i] != ',') break;
    i = SkipSpace(text, i + 1);
  }
  return found;
}

// The text of the odd values' copy: one object, each value as its JSON text.
std::string AsideText(const std::vector<std::pair<std::string, std::string>>& aside) {
  std::string text = "{\n";
  for (size_t i = 0; i < aside.size(); ++i) {
    text += "  " + Json(aside[i].first).dump(-1, ' ', false, Json::error_handler_t::replace) + ": " + aside[i].second;
    text += i + 1 < aside.size() ? ",\n" : "\n";
  }
  return text + "}\n";
}

}  // namespace

namespace detail {

StoreText ReadStoreText(std::string_view text) {
  StoreText out;
  // Read without building what nests too deep (the parser itself keeps no stack of calls);
  // the members that hold such values are noted, to be set aside as the file has them.
  std::vector<std::string> deep;
  std::string member;
  const Json::parser_callback_t shallow = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1) member = parsed.get<std::string>();
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (!opens || depth <= kMaxJsonDepth) return true;
    if (deep.empty() || deep.back() != member) deep.push_back(member);
    return false;
  };
  Json doc = Json::parse(text.begin(), text.end(), shallow, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    out.damage = text.empty() ? "the file is empty" : "not valid JSON";
    return out;
  }
  if (!doc.is_object()) {
    out.damage = "not a JSON object";
    return out;
  }
  for (const std::string& key : deep) {
    if (std::any_of(out.aside.begin(), out.aside.end(), [&](const auto& a) { return a.first == key; })) continue;
    doc.erase(key);
    std::string raw = MemberText(text, key);
    out.aside.emplace_back(key, raw.empty() ? "null" : std::move(raw));
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const Json& v = it.value();
    if (v.is_string() && it.key().size() + v.get_ref<const std::string&>().size() > kMaxValueBytes) {
      out.aside.emplace_back(it.key(), v.dump(-1, ' ', false, Json::error_handler_t::replace));
      continue;
    }
    if (v.is_string()) {
      out.values.emplace(it.key(), v.get<std::string>());
      continue;
    }
    if (v.is_number_integer()) {
      const bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()}
                                               : v.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                                     v.get<int64_t>() <= std::numeric_limits<int32_t>::max();
      if (fits) {
        out.values.emplace(it.key(), static_cast<int32_t>(v.get<int64_t>()));
        continue;
      }
    }
    const std::string dumped = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    out.aside.emplace_back(it.key(), dumped);
    // A number kept by its writer as text ("mm") keeps its value.
    if (v.is_number()) out.values.emplace(it.key(), dumped);
  }
  return out;
}

std::string WriteStoreText(const StoreValues& values) {
  Json doc = Json::object();
  for (const auto& [key, value] : values) {
    if (const int32_t* i = std::get_if<int32_t>(&value)) {
      doc[key] = *i;
    } else {
      doc[key] = std::get<std::string>(value);
    }
  }
  std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
  text += '\n';
  return text;
}

}  // namespace detail

// Takes states to write and writes them, on its own thread once started, else at once on the
// caller's. Tickets count the states handed over, 1 up; a state written (or failed) settles
// every ticket up to its own, since it holds all of their changes.
class Settings::Writer {
 public:
  explicit Writer(std::filesystem::path path) : path_(std::move(path)) {}
  ~Writer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  void Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  bool threaded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_.joinable();
  }
  void SetFileWriter(FileWriter writer) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_ = std::move(writer);
  }

  Ticket Hand(detail::StoreValues values) {
    std::unique_lock<std::mutex> lock(mutex_);
    const Ticket ticket = ++handed_;
    if (thread_.joinable()) {
      next_ = Request{ticket, std::move(values)};  // one still waiting is older: this replaces it
      lock.unlock();
      work_.notify_one();
      return ticket;
    }
    FileWriter write = write_;
    lock.unlock();
    const bool ok = WriteOut(values, write);
    if (ok && gDurableSync) {
      // The file is in the page's file system; the ticket waits for the sync that stores it.
      if (!alive_) alive_ = std::make_shared<bool>(true);
      gDurableSync([this, alive = std::weak_ptr<bool>(alive_), ticket](bool stored) {
        if (alive.expired()) return;
        std::lock_guard<std::mutex> settle(mutex_);
        Settle(ticket, stored);
      });
      return ticket;
    }
    lock.lock();
    Settle(ticket, ok);
    return ticket;
  }
  // A state that may not be written (the store could not be read): failed as it is handed.
  Ticket Refuse() {
    std::lock_guard<std::mutex> lock(mutex_);
    const Ticket ticket = ++handed_;
    failed_ = ticket;
    done_.notify_all();
    return ticket;
  }

  Ticket handed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handed_;
  }
  // Asked every frame while a spin's save is out (the machine's LateUpdate): read without the
  // lock, which the writer holds as it wakes, so the frame never sleeps on it. The counts only
  // grow, so what it reads was true a moment ago, and a ticket that is settled stays settled.
  SaveState StateOf(Ticket ticket) const { return StateLocked(ticket); }
  SaveState WaitFor(Ticket ticket) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // With a durable sync nothing can wait on this thread: a ticket whose file was written
    // counts as written, its sync under way (the reels ask StateOf, which waits for it).
    if (gDurableSync) return StateLocked(ticket) == SaveState::Failed ? SaveState::Failed : SaveState::Written;
    done_.wait(lock, [&] { return StateLocked(ticket) != SaveState::Pending; });
    return StateLocked(ticket);
  }
  int64_t writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }

 private:
  struct Request {
    Ticket ticket;
    detail::StoreValues values;
  };

  SaveState StateLocked(Ticket ticket) const {
    // A ticket this writer never gave (its store was reset since) has nothing left to wait for.
    if (ticket <= written_ || ticket > handed_) return SaveState::Written;
    if (ticket <= failed_) return SaveState::Failed;
    return SaveState::Pending;
  }

  void Settle(Ticket ticket, bool ok) {
    if (ok) {
      written_ = std::max<Ticket>(written_, ticket);
      ++writes_;
    } else {
      failed_ = std::max<Ticket>(failed_, ticket);
    }
    done_.notify_all();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return next_.has_value() || stop_; });
      if (!next_) return;  // stopping, and everything handed over is written
      Request request = std::move(*next_);
      next_.reset();
      FileWriter write = write_;
      lock.unlock();
      const bool ok = WriteOut(request.values, write);
      lock.lock();
      Settle(request.ticket, ok);
      WakeMainLoop();  // a reveal waiting for this save may go on now
    }
  }

  bool WriteOut(const detail::StoreValues& values, const FileWriter& write) const {
    const std::string text = detail::WriteStoreText(values);
    std::error_code ec;
    std::string error;
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
      if (!path_.parent_path().empty()) std::filesystem::create_directories(path_.parent_path(), ec);
      if (write ? write(path_, text, &error) : WriteFileDurably(path_, text, &error)) return true;
    }
    std::fprintf(stderr, "settings: could not save %s (%d attempts): %s\n", path_.c_str(), kSaveAttempts,
                 error.c_str());
    return false;
  }

  const std::filesystem::path path_;
  mutable std::mutex mutex_;
  std::condition_variable work_;
  mutable std::condition_variable done_;
  std::optional<Request> next_;
  FileWriter write_;
  // Changed under mutex_ only; atomic so that StateOf may read them without it.
  std::atomic<Ticket> handed_ = 0;
  std::atomic<Ticket> written_ = 0;
  std::atomic<Ticket> failed_ = 0;
  int64_t writes_ = 0;
  bool stop_ = false;
  std::thread thread_;
  std::shared_ptr<bool> alive_;  // made for the first sync; a sync that ends later asks it
};

Settings::Settings(std::filesystem::path file) : path_(std::move(file)), writer_(std::make_unique<Writer>(path_)) {
  Load();
}

Settings::~Settings() = default;

Settings& Settings::Store() {
  auto& store = StoreSlot();
  if (!store) {
    store = std::make_unique<Settings>(DataPath("settings.json"));
    if (gStoreInBackground) store->WriteInBackground();
  }
  return *store;
}

void Settings::WriteStoreInBackground(bool on) { gStoreInBackground = on; }

void Settings::SyncStoresWith(DurableSync sync) { gDurableSync = std::move(sync); }

void Settings::WriteInBackground() { writer_->Start(); }

bool Settings::writesInBackground() const { return writer_->threaded(); }

void Settings::SetFileWriter(FileWriter writer) { writer_->SetFileWriter(std::move(writer)); }

int64_t Settings::writes() const { return writer_->writes(); }

void Settings::ResetStore() { StoreSlot().reset(); }

void Settings::Load() {
  values_.clear();
  setAside_.clear();
  dirty_ = false;
  unreadable_.clear();

  std::string text;
  bool exists = false;
  std::string reason;
  if (!ReadWholeFile(path_, &text, &exists, &reason)) {
    unreadable_ = reason;
    std::fprintf(stderr, "settings: %s exists but cannot be read (%s); it is left as it is and nothing will be saved\n",
                 path_.c_str(), reason.c_str());
    return;
  }
  if (!exists) return;

  detail::StoreText read = detail::ReadStoreText(text);
  if (read.damage.empty()) {
    values_ = std::move(read.values);
    if (read.aside.empty()) return;
    // The odd values go to a file of their own; the next save leaves them out of the store.
    std::string keys;
    for (const auto& [key, value] : read.aside) {
      keys += (keys.empty() ? "\"" : ", \"") + (key.size() > 64 ? key.substr(0, 64) + "..." : key) + "\"";
    }
    std::string asideError;
    const std::filesystem::path copy = KeepCopyAside(path_, AsideText(read.aside), &asideError);
    if (copy.empty()) {
      // Nothing may overwrite them then: the file stays as it is until a later start copies them.
      std::fprintf(
          stderr,
          "settings: %s: %s not a 32-bit integer or a text the store keeps and could not be copied aside (%s); "
          "the store will not be saved\n",
          path_.c_str(), keys.c_str(), asideError.c_str());
      unreadable_ = "odd values could not be copied aside: " + asideError;
      return;
    }
    for (const auto& [key, value] : read.aside) {
      if (!values_.count(key)) setAside_.insert(key);
    }
    std::fprintf(
        stderr,
        "settings: %s: %s not a 32-bit integer or a text the store keeps; copied to %s, the other keys read as "
        "stored\n",
        path_.c_str(), keys.c_str(), copy.c_str());
    dirty_ = true;
    return;
  }
  reason = read.damage;

  // Damaged: keep the file for a human to look at and start from defaults.
  std::string asideError;
  std::filesystem::path aside = KeepAside(path_, &asideError);
  if (!aside.empty()) {
    std::fprintf(stderr, "settings: %s is damaged (%s); kept it as %s and started from defaults\n", path_.c_str(),
                 reason.c_str(), aside.c_str());
  } else {
    // Not moved aside, so not to be overwritten either.
    unreadable_ = "damaged (" + reason + ") and could not be kept aside: " + asideError;
    std::fprintf(stderr, "settings: %s is damaged (%s) and could not be kept aside (%s); nothing will be saved\n",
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

Settings::Kind Settings::KindOf(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return Kind::Absent;
  return std::holds_alternative<int32_t>(it->second) ? Kind::Int : Kind::Text;
}

std::filesystem::path Settings::KeepValueAside(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return {};
  detail::StoreValues one;
  one.emplace(it->first, it->second);
  std::string error;
  std::filesystem::path copy = KeepCopyAside(path_, detail::WriteStoreText(one), &error);
  if (copy.empty()) {
    std::fprintf(stderr, "settings: could not copy \"%.*s\" of %s aside: %s\n", static_cast<int>(key.size()),
                 key.data(), path_.c_str(), error.c_str());
  } else {
    std::fprintf(stderr, "settings: copied \"%.*s\" of %s to %s\n", static_cast<int>(key.size()), key.data(),
                 path_.c_str(), copy.c_str());
  }
  return copy;
}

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

Settings::Ticket Settings::Batch::CloseInBackground() {
  if (closed_) return 0;
  closed_ = true;
  if (--store_.batchDepth_ > 0) return 0;
  return store_.SaveInBackground();
}

int64_t Settings::Commit() {
  if (--batchDepth_ > 0) return 0;
  return SaveInBackground();
}

bool Settings::NeedsWrite() const {
  // Changed since the last hand-over, or the newest state handed over did not reach the file.
  return dirty_ || writer_->StateOf(writer_->handed()) == SaveState::Failed;
}

bool Settings::HasUnsavedChanges() const { return dirty_ || writer_->StateOf(writer_->handed()) != SaveState::Written; }

Settings::Ticket Settings::HandOver() {
  if (!unreadable_.empty()) {
    std::fprintf(stderr, "settings: not saving %s: %s\n", path_.c_str(), unreadable_.c_str());
    return writer_->Refuse();
  }
  dirty_ = false;
  return writer_->Hand(values_);
}

bool Settings::Save() {
  if (batchDepth_ > 0) return true;
  const Ticket ticket = NeedsWrite() ? HandOver() : writer_->handed();
  return writer_->WaitFor(ticket) == SaveState::Written;
}

Settings::Ticket Settings::SaveInBackground() {
  if (batchDepth_ > 0) return 0;
  return NeedsWrite() ? HandOver() : writer_->handed();
}

Settings::SaveState Settings::StateOf(Ticket ticket) const { return writer_->StateOf(ticket); }

Settings::SaveState Settings::WaitFor(Ticket ticket) const { return writer_->WaitFor(ticket); }

bool Settings::WaitForWrites() const { return writer_->WaitFor(writer_->handed()) == SaveState::Written; }

Settings::Ticket Settings::newestTicket() const { return writer_->handed(); }

}  // namespace slots
