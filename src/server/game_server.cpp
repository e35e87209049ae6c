// The game server's rules and routing.
//
// Sections: field checks; secrets; the memory state; the group commit; identity; jackpot;
// rankings; avatars; routing; GameServer; MemoryStore.
#include "server/game_server.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "server/multipart.h"
#include "server/sqlite_store.h"
#include "session/server_play.h"

namespace slots {

// --- field checks ------------------------------------------------------------------------------

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

constexpr size_t kMaxDevice = 128;
constexpr size_t kMaxClaimId = 160;
constexpr size_t kMaxName = 64;
constexpr size_t kMaxCredit = 32;
constexpr size_t kMaxAvatar = 160;

HttpResponse Plain(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

bool IsFormType(std::string_view type) {
  std::string_view base = type.substr(0, type.find(';'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  return SameName(base, "application/x-www-form-urlencoded");
}

// The named fields of a form, each at most once. Unknown fields are ignored.
class FieldSet {
 public:
  // false with *error set when a known field is given twice.
  bool Read(const Fields& fields, std::initializer_list<std::string_view> known, std::string* error) {
    for (const auto& [name, value] : fields) {
      if (std::find(known.begin(), known.end(), name) == known.end()) continue;
      if (!values_.emplace(name, value).second) {
        *error = "field \"" + name + "\" given twice\n";
        return false;
      }
    }
    return true;
  }
  const std::string* Find(std::string_view name) const {
    auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

// Printable ASCII without blanks: what the game's identifiers are made of.
bool IsToken(std::string_view text, size_t maxSize) {
  return !text.empty() && text.size() <= maxSize && std::all_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F;
  });
}

// Well-formed UTF-8 without control characters, at most maxSize bytes (a player's name).
bool IsText(std::string_view text, size_t maxSize) {
  if (text.size() > maxSize) return false;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) return false;
      ++i;
      continue;
    }
    size_t extra = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    const auto c1 = static_cast<unsigned char>(text[i + 1]);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 >= 0x90)) {
      return false;  // overlong forms, surrogates, past U+10FFFF
    }
    i += extra + 1;
  }
  return true;
}

// Plain decimal digits (no sign, no blanks) up to `max`.
template <class T>
std::optional<T> ParseDigits(std::string_view text, T max) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size() || v > static_cast<uint64_t>(max)) return std::nullopt;
  return static_cast<T>(v);
}

bool IsNumberText(std::string_view text) {
  return !text.empty() && text.size() <= kMaxCredit && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
  });
}

// --- secrets -------------------------------------------------------------------------------------

std::string Hex(const unsigned char* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  const int ok = RAND_bytes(raw.data(), static_cast<int>(raw.size()));
  assert(ok == 1 && "RandomHex: the system's random source failed");
  if (ok != 1) std::abort();  // never hand out a guessable secret
  return Hex(raw.data(), raw.size());
}

std::string Sha256(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

bool SameSecretHash(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Writes the file whole or not at all: a temporary beside it, synced, then renamed.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes, std::string* why) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path temporary = file.string() + ".part" + RandomHex(4);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *why = "cannot create " + temporary.string();
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || std::rename(temporary.c_str(), file.c_str()) != 0) {
    std::filesystem::remove(temporary, ec);
    *why = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace

// --- ranking rows --------------------------------------------------------------------------------

namespace {

// A JSON string. Names are checked UTF-8 without control characters, the rest is ASCII, so
// only '"' and '\\' need escaping; control characters are escaped all the same.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
      out += buffer;
    } else {
      out += c;
    }
  }
  out += '"';
}

// One UserRank object, members in the game's order. `shown` is what "User" (and "Avatar",
// for an uploaded picture) carry: the device identifier for its own player, else the public id.
std::string RankRow(const RankRecord& r, std::string_view shown, int64_t rank) {
  std::string out;
  out.reserve(160);
  out += "{\"User\":";
  AppendQuoted(out, shown);
  out += ",\"Name\":";
  AppendQuoted(out, r.name);
  out += ",\"EXP\":\"" + std::to_string(r.exp) + "\",\"Level\":" + std::to_string(r.level) + ",\"Rank\":\"" +
         std::to_string(rank) + "\",\"Credit\":";
  AppendQuoted(out, r.credit);
  out += ",\"Avatar\":";
  AppendQuoted(out, r.avatar == "*" ? shown : std::string_view(r.avatar));
  out += '}';
  return out;
}

}  // namespace

// --- the memory state ----------------------------------------------------------------------------

struct GameService::Device {
  DeviceRecord record;
  Wallet wallet;               // server play: empty until the device's first press
  bool walletDamaged = false;  // its stored text could not be read: it takes no press
};

struct GameService::Ranking {
  std::unordered_map<std::string, RankRecord> records;  // by device; nodes never move
  RankIndex<const RankRecord*> index;
  // The leading records and their rows as other players see them, made again only after a
  // change that reaches them: most posts move a record far below the leaders.
  bool cached = false;
  std::vector<const RankRecord*> leaders;
  std::vector<std::string> rows;
};

struct GameService::Identity {
  Device* device = nullptr;  // null: anonymous or refused
  int status = 0;            // 0: accepted; otherwise the refusal
  std::string refusal;
  std::string handOut;  // the secret to send back, when the reply must carry one
};

GameService::GameService(GameServiceDef def, Store& store)
    : def_(std::move(def)), store_(store), shared_(dynamic_cast<SharedStore*>(&store)) {
  for ([[maybe_unused]] const std::string& machine : def_.machines) {
    assert(IsToken(machine, 64) &&
           machine.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") ==
               std::string::npos &&
           "GameService: machine names are letters, digits, '_' and '-'");
  }
}

GameService::~GameService() { Stop(); }

bool GameService::KnownMachine(std::string_view name) const {
  return std::find(def_.machines.begin(), def_.machines.end(), name) != def_.machines.end();
}

void GameService::Reset() {
  devices_.clear();
  byPublicId_.clear();
  pots_.clear();
  claims_.clear();
  rankings_.clear();
  nextOrder_ = 1;
}

void GameService::LoadSnapshot(StoreSnapshot snapshot) {
  Reset();
  for (DeviceRecord& d : snapshot.devices) {
    auto device = std::make_unique<Device>();
    device->record = std::move(d);
    byPublicId_[device->record.publicId] = device.get();
    std::string key = device->record.device;
    devices_[std::move(key)] = std::move(device);
  }
  for (const PotRecord& p : snapshot.pots) pots_[p.machine] = p.amount;
  for (const ClaimRecord& c : snapshot.claims) claims_[{c.device, c.claim}] = c.amount;
  for (const WalletRecord& w : snapshot.wallets) {
    auto it = devices_.find(w.device);
    if (it == devices_.end()) continue;  // written only with its device
    if (!it->second->wallet.Read(w.state)) {
      // The server wrote it whole, so this is damage: the device plays no more until it is
      // mended, and its stored text is left as it is.
      it->second->walletDamaged = true;
      std::fprintf(stderr, "slots-server: the wallet of device %s is not readable; it takes no press\n",
                   w.device.c_str());
    }
  }
  int64_t orphans = 0;
  for (RankRecord& r : snapshot.ranks) {
    if (!devices_.count(r.device)) {
      ++orphans;  // a record is only ever written with its device: a damaged store
      continue;
    }
    auto& ranking = rankings_[r.game];
    if (!ranking) ranking = std::make_unique<Ranking>();
    nextOrder_ = std::max(nextOrder_, r.order + 1);
    std::string device = r.device;
    auto [it, fresh] = ranking->records.emplace(std::move(device), std::move(r));
    if (fresh) ranking->index.insert({RankKey{it->second.exp, it->second.order}, &it->second});
  }
  if (orphans)
    std::fprintf(stderr, "slots-server: %lld ranking records without a device left out\n",
                 static_cast<long long>(orphans));
}

bool GameService::Load(std::string* error) {
  // A shared store is read group by group; it only needs every machine's pot.
  if (shared_) return shared_->AddPots(def_.machines, def_.seed, error);
  StoreSnapshot snapshot;
  if (!store_.Load(&snapshot, error)) return false;
  std::lock_guard lock(mutex_);
  LoadSnapshot(std::move(snapshot));
  return true;
}

void GameService::Remember(const Device& device) { pending_.changes.devices[device.record.device] = device.record; }

// --- the group commit ----------------------------------------------------------------------------

void GameService::Answer(HttpReply reply, HttpResponse response) {
  pending_.answers.emplace_back(std::move(reply), std::move(response));
  wake_.notify_one();
}

// Takes what is waiting, writes it and answers it. Called with the lock held; releases it
// while writing. False when nothing was waiting.
bool GameService::CommitOnce(std::unique_lock<std::mutex>& lock) {
  if (pending_.answers.empty() && pending_.changes.empty()) return false;
  Batch batch = std::move(pending_);
  pending_ = Batch{};
  committing_ = true;
  lock.unlock();
  std::string error;
  const bool ok = store_.Write(batch.changes, &error);
  if (!ok) std::fprintf(stderr, "slots-server: %s; %zu answers refused\n", error.c_str(), batch.answers.size());
  for (auto& [reply, response] : batch.answers) {
    reply(ok ? std::move(response) : Plain(500, "storage failed\n"));
  }
  lock.lock();
  committing_ = false;
  ++counters_.commits;
  counters_.answers += static_cast<int64_t>(batch.answers.size());
  if (!ok) {
    // The memory ran ahead of the store: what waits now was decided on changes that were
    // never written. Refuse it too and read back what the store holds.
    ++counters_.failedCommits;
    Batch stale = std::move(pending_);
    pending_ = Batch{};
    StoreSnapshot snapshot;
    std::string why;
    if (store_.Load(&snapshot, &why)) {
      LoadSnapshot(std::move(snapshot));
    } else {
      std::fprintf(stderr, "slots-server: cannot read the store back: %s\n", why.c_str());
    }
    lock.unlock();
    for (auto& [reply, response] : stale.answers) reply(Plain(500, "storage failed\n"));
    lock.lock();
  }
  return true;
}

void GameService::CommitLoop(size_t writer) {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock,
               [&] { return stopping_ || !pending_.answers.empty() || !pending_.changes.empty() || !queued_.empty(); });
    if (!(shared_ ? SharedCommitOnce(lock, writer) : CommitOnce(lock)) && stopping_) return;
  }
}

void GameService::Start() {
  std::lock_guard lock(mutex_);
  if (!committers_.empty()) return;
  stopping_ = false;
  decoders_ = std::make_unique<WorkerPool>(def_.decoders, def_.decodeQueue);
  const size_t writers = shared_ ? std::max<size_t>(shared_->Writers(), 1) : 1;
  for (size_t w = 0; w < writers; ++w) committers_.emplace_back([this, w] { CommitLoop(w); });
  if (shared_) {
    std::lock_guard ranks(rankMutex_);
    rankStopping_ = false;
    for (size_t r = 0; r < shared_->Readers(); ++r) rankers_.emplace_back([this, r] { RankLoop(r); });
  }
}

void GameService::RankLoop(size_t reader) {
  std::unique_lock lock(rankMutex_);
  for (;;) {
    rankWake_.wait(lock, [&] { return rankStopping_ || !rankTasks_.empty(); });
    if (rankTasks_.empty()) return;  // stopping, and every task answered
    RankTask task = std::move(rankTasks_.front());
    rankTasks_.pop_front();
    lock.unlock();
    std::vector<HttpResponse> answers = RankAnswers(reader, task.ranks);
    for (size_t k = 0; k < answers.size(); ++k) task.replies[k](std::move(answers[k]));
    lock.lock();
  }
}

void GameService::Stop() {
  // The pictures taken are decoded and join the commits that follow.
  std::unique_ptr<WorkerPool> decoders;
  {
    std::lock_guard lock(mutex_);
    decoders = std::move(decoders_);
  }
  if (decoders) decoders->Stop();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : committers_) t.join();
  committers_.clear();
  Flush();
  std::vector<std::thread> rankers;
  {
    std::lock_guard lock(rankMutex_);
    rankStopping_ = true;
    rankers.swap(rankers_);
  }
  rankWake_.notify_all();
  for (std::thread& t : rankers) t.join();  // each answers what is left first
}

void GameService::Flush() {
  std::unique_lock lock(mutex_);
  while (shared_ ? SharedCommitOnce(lock, 0) : CommitOnce(lock)) {
  }
}

GameService::Counters GameService::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

// --- identity ------------------------------------------------------------------------------------

// `secret`: null when the form has none (an empty one counts as none).
// Counts a new device of the peer's address; false when its address has had its bound of
// new devices this hour.
bool GameService::MayAddDevice(const std::string& peer) {
  if (def_.newDevicesPerAddressHour == 0 || peer.empty()) return true;
  const int64_t hour =
      std::chrono::duration_cast<std::chrono::hours>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (hour != newDevicesHour_) {
    newDevices_.clear();  // a new hour: every address starts again, and the table stays small
    newDevicesHour_ = hour;
  }
  NewDevices& seen = newDevices_[AddressGroup(peer)];
  if (seen.count >= def_.newDevicesPerAddressHour) return false;
  ++seen.count;
  return true;
}

GameService::Identity GameService::Identify(const std::string& device, const std::string* secret,
                                            const std::string& peer) {
  Identity id;
  if (secret && secret->empty()) secret = nullptr;
  if (!IsToken(device, kMaxDevice)) {
    id.status = 400;
    id.refusal = "bad \"device\"\n";
    return id;
  }
  auto it = devices_.find(device);
  if (it == devices_.end()) {
    if (!MayAddDevice(peer)) {
      id.status = 429;
      id.refusal = "too many new devices from this address; try again later\n";
      return id;
    }
    // A new device (or one whose secret this server never made): a new secret for it.
    auto fresh = std::make_unique<Device>();
    DeviceRecord& r = fresh->record;
    r.device = device;
    do {
      r.publicId = "p" + RandomHex(12);
    } while (byPublicId_.count(r.publicId));
    r.pendingSecret = RandomHex(32);
    r.secretHash = Sha256(r.pendingSecret);
    id.handOut = r.pendingSecret;
    id.device = fresh.get();
    byPublicId_[r.publicId] = fresh.get();
    devices_[device] = std::move(fresh);
    Remember(*id.device);
    return id;
  }
  DeviceRecord& r = it->second->record;
  if (secret) {
    if (!SameSecretHash(Sha256(*secret), r.secretHash)) {
      id.status = 403;
      id.refusal = "wrong secret\n";
      return id;
    }
    if (!r.pendingSecret.empty()) {
      r.pendingSecret.clear();  // used once: from now on only its hash is kept
      Remember(*it->second);
    }
  } else if (r.pendingSecret.empty()) {
    id.status = 403;
    id.refusal = "send the device's secret\n";
    return id;
  } else {
    id.handOut = r.pendingSecret;  // its first reply may have been lost
  }
  id.device = it->second.get();
  return id;
}

namespace {

HttpResponse WithSecret(HttpResponse response, const std::string& handOut) {
  if (!handOut.empty()) response.headers.emplace_back(std::string(kSecretHeader), handOut);
  return response;
}

}  // namespace

// --- jackpot -------------------------------------------------------------------------------------

HttpResponse GameService::Jackpot(const Fields& fields, const std::string& peer) {
  FieldSet form;
  std::string error;
  if (!form.Read(fields, {"name", "add", "isJackpot", "device", "secret", "claim"}, &error)) return Plain(400, error);
  for (const char* name : {"name", "add", "isJackpot"}) {
    if (!form.Find(name)) return Plain(400, std::string("missing field \"") + name + "\"\n");
  }
  const std::string& machine = *form.Find("name");
  if (!KnownMachine(machine)) return Plain(400, "bad \"name\": not a machine of this server\n");
  const std::optional<int32_t> add = ParseDigits<int32_t>(*form.Find("add"), kMaxSpinContribution);
  if (!add) return Plain(400, "bad \"add\"\n");
  const std::string& flag = *form.Find("isJackpot");
  if (flag != "True" && flag != "False") return Plain(400, "bad \"isJackpot\"\n");
  const bool claim = flag == "True";
  const std::string* claimId = form.Find("claim");
  if (claim && (!claimId || !IsToken(*claimId, kMaxClaimId))) return Plain(400, "a claim needs its \"claim\"\n");
  const std::string* device = form.Find("device");
  if (!device && claim) return Plain(403, "a claim needs the device and its secret\n");

  Identity id;
  if (device) {
    id = Identify(*device, form.Find("secret"), peer);
    // Past its address's bound of new devices, an unknown device's spin still feeds the pot,
    // as one without a device does; only a claim needs the device.
    if (id.status == 429 && !claim) id = Identity{};
    if (id.status) return Plain(id.status, id.refusal);
  }
  auto pot = pots_.try_emplace(machine, def_.seed).first;
  // The server decides the pot in server play: a posted contribution adds nothing and a
  // claim pays nothing (its spins pay the pot themselves).
  if (def_.serverPlay) return WithSecret(Plain(200, claim ? "0" : std::to_string(pot->second)), id.handOut);
  // A pot stays at most 2^53, what a balance may hold: past it a contribution is refused.
  if (pot->second > kMaxPot - *add) return Plain(409, "the jackpot is full\n");

  if (!claim) {
    if (*add > 0) {
      pot->second += *add;
      pending_.changes.pots[machine] = PotRecord{machine, pot->second};
    }
    if (id.device && *add > 0) {
      DeviceRecord& r = id.device->record;
      r.contributed += *add;
      if (*add >= kMinSpinContribution) {
        ++r.contributions;
        ++r.sinceClaim;
      }
      Remember(*id.device);
    }
    return WithSecret(Plain(200, std::to_string(pot->second)), id.handOut);
  }

  // A claim: the device must have proved itself with its secret, not been handed one now.
  if (!id.handOut.empty()) return WithSecret(Plain(403, "a claim needs the device's secret\n"), id.handOut);
  DeviceRecord& r = id.device->record;
  auto seen = claims_.find({r.device, *claimId});
  if (seen != claims_.end()) return Plain(200, std::to_string(seen->second));
  if (r.sinceClaim == 0) return Plain(409, "no contribution since the last claim\n");
  if (r.claims >= ClaimsAllowed(r.contributions)) {
    return Plain(409, "more claims than this device's play allows\n");
  }
  const int64_t amount = pot->second + *add;
  pot->second = def_.seed;
  pending_.changes.pots[machine] = PotRecord{machine, pot->second};
  ++r.claims;
  r.sinceClaim = 0;
  Remember(*id.device);
  claims_[{r.device, *claimId}] = amount;
  pending_.changes.claims.push_back(ClaimRecord{r.device, *claimId, machine, amount});
  return Plain(200, std::to_string(amount));
}

// --- server play ---------------------------------------------------------------------------------

int64_t GameService::Now() const {
  if (def_.clock) return def_.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

namespace {

constexpr size_t kMaxPress = 64;

uint64_t SystemSeed() {
  uint64_t seed = 0;
  const int ok = RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed);
  assert(ok == 1 && "SystemSeed: the system's random source failed");
  if (ok != 1) std::abort();  // never decide a spin from a guessable seed
  return seed;
}

}  // namespace

HttpResponse GameService::Play(const Fields& fields, const std::string& peer) {
  if (!def_.serverPlay) return Plain(404, "this server does not hold the money; play locally\n");
  FieldSet form;
  std::string error;
  if (!form.Read(fields, {"op", "machine", "device", "secret", "press", "bet", "lines", "choice"}, &error))
    return Plain(400, error);
  for (const char* name : {"op", "machine", "device"}) {
    if (!form.Find(name)) return Plain(400, std::string("missing field \"") + name + "\"\n");
  }
  PlayPress press;
  press.op = *form.Find("op");
  press.machine = *form.Find("machine");
  if (!KnownMachine(press.machine)) return Plain(400, "bad \"machine\": not a machine of this server\n");
  if (const std::string* id = form.Find("press"); id && !id->empty()) {
    if (!IsToken(*id, kMaxPress)) return Plain(400, "bad \"press\"\n");
    press.press = *id;
  }
  if (const std::string* bet = form.Find("bet")) {
    const auto rung = ParseDigits<int32_t>(*bet, 1000);
    if (!rung) return Plain(400, "bad \"bet\"\n");
    press.bet = *rung;
  }
  if (const std::string* lines = form.Find("lines")) {
    const auto count = ParseDigits<int32_t>(*lines, 1000);
    if (!count) return Plain(400, "bad \"lines\"\n");
    press.lines = *count;
  }
  if (const std::string* choice = form.Find("choice")) {
    if (!IsToken(*choice, 16)) return Plain(400, "bad \"choice\"\n");
    press.choice = *choice;
  }
  Identity id = Identify(*form.Find("device"), form.Find("secret"), peer);
  if (id.status) return Plain(id.status, id.refusal);
  Device& device = *id.device;
  if (device.walletDamaged) return Plain(500, "this device's wallet cannot be read\n");

  PlayHost host;
  host.clock = [this] { return Now(); };
  host.seed = [this] { return def_.playSeed ? def_.playSeed() : SystemSeed(); };
  host.rules = [this](const std::string& machine) -> const MachineRules* {
    auto it = def_.playRules.find(machine);
    return it == def_.playRules.end() ? nullptr : &it->second;
  };
  host.levelCurve = def_.levelCurve;
  host.addToPot = [this](const std::string& machine, int64_t add) {
    int64_t& pot = pots_.try_emplace(machine, def_.seed).first->second;
    pot = std::min(kMaxPot, pot + std::max<int64_t>(0, add));  // capped: never more than a balance may hold
    pending_.changes.pots[machine] = PotRecord{machine, pot};
    return pot;
  };
  host.takePot = [this, &device](const std::string& machine, int64_t most) {
    int64_t& pot = pots_.try_emplace(machine, def_.seed).first->second;
    const int64_t paid = std::min(pot, std::max<int64_t>(0, most));
    pot = pot - paid > def_.seed ? pot - paid : def_.seed;
    pending_.changes.pots[machine] = PotRecord{machine, pot};
    ++device.record.claims;
    Remember(device);
    return paid;
  };
  host.potOf = [this](const std::string& machine) { return pots_.try_emplace(machine, def_.seed).first->second; };
  host.device = device.record.device;

  const PlayAnswer answer = RunPress(device.wallet, press, host);
  if (device.wallet.changed()) {
    pending_.changes.wallets[device.record.device] = WalletRecord{device.record.device, device.wallet.Text()};
    device.wallet.MarkWritten();
  }
  HttpResponse response = Plain(answer.status, answer.body);
  if (answer.status == 200) response.contentType = "application/json";
  return WithSecret(std::move(response), id.handOut);
}

// --- rankings ------------------------------------------------------------------------------------

HttpResponse GameService::Control(const Fields& fields, const std::string& peer) {
  FieldSet form;
  std::string error;
  if (!form.Read(fields, {"type", "game", "name", "device", "exp", "level", "credit", "avatar", "secret"}, &error)) {
    return Plain(400, error);
  }
  for (const char* name : {"type", "game", "name", "device", "exp", "level", "credit", "avatar"}) {
    if (!form.Find(name)) return Plain(400, std::string("missing field \"") + name + "\"\n");
  }
  const std::string& type = *form.Find("type");
  if (type != "update" && type != "getrank") return Plain(400, "bad \"type\"\n");
  const std::string& game = *form.Find("game");
  if (!KnownMachine(game)) return Plain(400, "bad \"game\": not a game of this server\n");
  const std::string& name = *form.Find("name");
  if (!IsText(name, kMaxName)) return Plain(400, "bad \"name\"\n");
  const auto exp = ParseDigits<uint64_t>(*form.Find("exp"), static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
  if (!exp) return Plain(400, "bad \"exp\"\n");
  const auto level = ParseDigits<int32_t>(*form.Find("level"), std::numeric_limits<int32_t>::max());
  if (!level) return Plain(400, "bad \"level\"\n");
  const std::string& credit = *form.Find("credit");
  if (!IsNumberText(credit)) return Plain(400, "bad \"credit\"\n");
  const std::string& avatarValue = *form.Find("avatar");
  if (!IsToken(avatarValue, kMaxAvatar)) return Plain(400, "bad \"avatar\"\n");
  // A built-in picture's index stays as it is; any other value means the uploaded picture,
  // which is shown by the device's public id, so no posted text reaches another player.
  std::string avatar = avatarValue;
  if (avatar != "-1" && !ParseDigits<int32_t>(avatar, 9999)) avatar = "*";

  Identity id = Identify(*form.Find("device"), form.Find("secret"), peer);
  if (id.status) return Plain(id.status, id.refusal);
  const std::string& device = id.device->record.device;

  auto& ranking = rankings_[game];
  if (!ranking) ranking = std::make_unique<Ranking>();
  Ranking& board = *ranking;
  // A record at or above the last leader, before or after this post, changes the leaders.
  auto amongLeaders = [&](const RankKey& key) {
    return board.leaders.size() < def_.leaders ||
           !RankKeyBefore{}(RankKey{board.leaders.back()->exp, board.leaders.back()->order}, key);
  };
  auto [it, fresh] = board.records.try_emplace(device);
  RankRecord& record = it->second;
  if (fresh) {
    record.game = game;
    record.device = device;
    record.order = nextOrder_++;
  } else {
    if (board.cached && amongLeaders(RankKey{record.exp, record.order})) board.cached = false;
    board.index.erase(RankKey{record.exp, record.order});
  }
  record.name = name;
  record.exp = *exp;
  record.level = *level;
  record.credit = credit;
  record.avatar = avatar;
  if (def_.serverPlay) {
    // The figures are the server's own records of the device; a posted figure is ignored.
    const WalletStanding standing = StandingOf(id.device->wallet);
    record.exp = static_cast<uint64_t>(std::max<int64_t>(0, standing.exp));
    record.level = standing.level;
    record.credit = standing.credit;
  }
  const RankKey key{record.exp, record.order};
  if (board.cached && amongLeaders(key)) board.cached = false;
  board.index.insert({key, &record});
  pending_.changes.ranks[{game, device}] = record;

  if (type != "getrank") return WithSecret(Plain(200, ""), id.handOut);
  if (shared_) {
    deferred_.push_back({current_, game, device, id.handOut});
    return Plain(200, "");  // made once the post is committed
  }

  if (!board.cached) {
    board.leaders.clear();
    board.rows.clear();
    int64_t rank = 0;
    for (auto lead = board.index.begin(); lead != board.index.end() && board.leaders.size() < def_.leaders; ++lead) {
      board.leaders.push_back(lead->second);
      board.rows.push_back(RankRow(*lead->second, devices_.at(lead->second->device)->record.publicId, ++rank));
    }
    board.cached = true;
  }
  std::string body = "{\"Items\":[";
  body.reserve(board.rows.size() * 170 + 200);
  bool ownListed = false;
  for (size_t i = 0; i < board.leaders.size(); ++i) {
    if (i) body += ',';
    if (board.leaders[i] == &record) {
      ownListed = true;
      body += RankRow(record, record.device, static_cast<int64_t>(i) + 1);
    } else {
      body += board.rows[i];
    }
  }
  if (!ownListed) {
    if (!board.leaders.empty()) body += ',';
    body += RankRow(record, record.device, RankOf(board.index, key));
  }
  body += "]}";
  HttpResponse response = Plain(200, std::move(body));
  response.contentType = "application/json";
  return WithSecret(std::move(response), id.handOut);
}

// --- avatars -------------------------------------------------------------------------------------

namespace {

// An upload's parts, each at most once; `parts` owns what the pointers show.
struct UploadForm {
  std::vector<FormPart> parts;
  const FormPart* game = nullptr;
  const FormPart* device = nullptr;
  const FormPart* secret = nullptr;
  const FormPart* file = nullptr;
};

// 0 with *form filled in, or the refusal's status with its reason in *why.
int ReadUpload(const HttpRequest& request, UploadForm* form, std::string* why) {
  const std::string boundary = MultipartBoundary(request.header("Content-Type"));
  if (boundary.empty()) return *why = "send a multipart form\n", 415;
  auto parts = DecodeMultipart(boundary, request.body);
  if (!parts) return *why = "badly encoded multipart form\n", 400;
  form->parts = std::move(*parts);
  for (const FormPart& part : form->parts) {
    const FormPart** slot = part.name == "game"         ? &form->game
                            : part.name == "device"     ? &form->device
                            : part.name == "secret"     ? &form->secret
                            : part.name == "fileUpload" ? &form->file
                                                        : nullptr;
    if (!slot) continue;
    if (*slot) return *why = "part \"" + part.name + "\" given twice\n", 400;
    *slot = &part;
  }
  if (!form->game || !form->device || !form->file) {
    return *why = "an upload needs \"game\", \"device\" and \"fileUpload\"\n", 400;
  }
  return 0;
}

}  // namespace

void GameService::Upload(const HttpRequest& request, HttpReply reply) {
  auto refuse = [&](int status, std::string why) {
    std::lock_guard lock(mutex_);
    Answer(std::move(reply), Plain(status, std::move(why)));
  };
  auto form = std::make_shared<UploadForm>();
  std::string refusal;
  if (const int status = ReadUpload(request, form.get(), &refusal)) return refuse(status, refusal);
  if (!KnownMachine(form->game->data)) return refuse(400, "bad \"game\": not a game of this server\n");
  if (def_.avatarDir.empty()) return refuse(503, "this server keeps no avatars\n");

  std::string publicId;
  std::string handOut;
  {
    std::lock_guard lock(mutex_);
    Identity id = Identify(form->device->data, form->secret ? &form->secret->data : nullptr, request.peer);
    if (id.status) return Answer(std::move(reply), Plain(id.status, id.refusal));
    publicId = id.device->record.publicId;
    handOut = id.handOut;
  }
  // Decoding takes a while for a large picture: on the decoders, outside the lock. The
  // device (when new) is already among the pending changes, and this answer waits for a
  // commit after them.
  auto answer = std::make_shared<HttpReply>(std::move(reply));
  const bool queued = Decode([this, form, answer, publicId, handOut] {
    std::string why;
    const FormPart& file = *form->file;
    const auto picture = ReencodeAvatar(std::span(reinterpret_cast<const uint8_t*>(file.data.data()), file.data.size()),
                                        def_.avatarLimits, &why);
    HttpResponse response = WithSecret(Plain(200, "Done"), handOut);
    if (!picture) {
      response = Plain(400, "not accepted: " + why + "\n");
    } else if (!WriteFileAtomically(def_.avatarDir / form->game->data / (publicId + ".jpg"), *picture, &why)) {
      // The name is the server's: a configured game's folder and the device's public id.
      std::fprintf(stderr, "slots-server: %s\n", why.c_str());
      response = Plain(500, "cannot store the picture\n");
    }
    std::lock_guard lock(mutex_);
    Answer(std::move(*answer), std::move(response));
  });
  if (!queued) {
    std::lock_guard lock(mutex_);
    Answer(std::move(*answer), Plain(503, "too many pictures waiting; try again later\n"));
  }
}

bool GameService::Decode(std::function<void()> job) {
  std::function<void()> run = [this, job = std::move(job)] {
    if (def_.onDecode) def_.onDecode();
    job();
  };
  {
    std::lock_guard lock(mutex_);
    if (decoders_) return decoders_->Submit(std::move(run));
  }
  run();  // not started: on the caller's thread
  return true;
}

// An upload in a group of a shared store (under mutex_): the device is the group's, the
// picture (decoded before the request was queued) is written before the group commits, and
// answered after.
HttpResponse GameService::StoreUpload(const Queued& queued) {
  UploadForm form;
  std::string why;
  if (const int status = ReadUpload(queued.request, &form, &why)) return Plain(status, why);
  if (!KnownMachine(form.game->data)) return Plain(400, "bad \"game\": not a game of this server\n");
  if (def_.avatarDir.empty()) return Plain(503, "this server keeps no avatars\n");
  Identity id = Identify(form.device->data, form.secret ? &form.secret->data : nullptr, queued.request.peer);
  if (id.status) return Plain(id.status, id.refusal);
  if (!queued.picture) return WithSecret(Plain(400, queued.refusal), id.handOut);
  if (!WriteFileAtomically(def_.avatarDir / form.game->data / (id.device->record.publicId + ".jpg"), *queued.picture,
                           &why)) {
    std::fprintf(stderr, "slots-server: %s\n", why.c_str());
    return Plain(500, "cannot store the picture\n");
  }
  return WithSecret(Plain(200, "Done"), id.handOut);
}

HttpResponse GameService::Avatar(const HttpRequest& request) {
  // avatars/<game>/<id>.jpg, matched segment by segment against what the server knows.
  std::string_view rest = std::string_view(request.path).substr(kAvatarsPath.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return Plain(404, "not found\n");
  const std::string_view game = rest.substr(0, slash);
  std::string_view file = rest.substr(slash + 1);
  if (!KnownMachine(game) || !file.ends_with(".jpg")) return Plain(404, "not found\n");
  file.remove_suffix(4);
  std::string publicId;
  if (shared_) {
    publicId = shared_->PublicIdOf(std::string(file));
    if (publicId.empty()) return Plain(404, "not found\n");
  } else {
    std::lock_guard lock(mutex_);
    if (auto p = byPublicId_.find(std::string(file)); p != byPublicId_.end()) {
      publicId = p->second->record.publicId;
    } else if (auto d = devices_.find(std::string(file)); d != devices_.end()) {
      publicId = d->second->record.publicId;  // the player's own panel asks by its device
    } else {
      return Plain(404, "not found\n");
    }
  }
  if (def_.avatarDir.empty()) return Plain(404, "not found\n");
  auto bytes = Picture(def_.avatarDir / std::string(game) / (publicId + ".jpg"));
  if (!bytes) return Plain(404, "not found\n");
  HttpResponse response = Plain(200, "");
  response.sharedBody = std::move(bytes);
  response.contentType = "image/jpeg";
  return response;
}

// The file's bytes, shared with every answer that is sending them now: a crowd asking for
// one picture (and not reading it) holds one copy, and it is freed with the last answer. A
// file replaced since it was read (a new upload) is read again.
std::shared_ptr<const std::string> GameService::Picture(const std::filesystem::path& file) {
  struct stat seen {};
  if (::stat(file.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return nullptr;
  const auto same = [&](const CachedPicture& c) {
    return c.inode == seen.st_ino && c.size == seen.st_size &&
           c.modified == seen.st_mtim.tv_sec * 1'000'000'000LL + seen.st_mtim.tv_nsec;
  };
  {
    std::lock_guard lock(picturesMutex_);
    if (auto it = pictures_.find(file.string()); it != pictures_.end() && same(it->second)) {
      if (auto bytes = it->second.bytes.lock()) return bytes;
    }
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream read;
  read << in.rdbuf();
  auto bytes = std::make_shared<const std::string>(read.str());
  std::lock_guard lock(picturesMutex_);
  if (pictures_.size() >= 4096)
    std::erase_if(pictures_, [](const auto& entry) { return entry.second.bytes.expired(); });
  pictures_[file.string()] =
      CachedPicture{bytes, seen.st_ino, seen.st_size, seen.st_mtim.tv_sec * 1'000'000'000LL + seen.st_mtim.tv_nsec};
  return bytes;
}

// --- routing -------------------------------------------------------------------------------------

void GameService::Handle(HttpRequest request, HttpReply reply) {
  if (def_.serverPlay) {
    // Every reply says so: the game learns it from its first contact, whatever it asked.
    reply = [inner = std::move(reply)](HttpResponse response) {
      response.headers.emplace_back(std::string(kServerPlayHeader), "1");
      inner(std::move(response));
    };
  }
  const std::string& path = request.path;
  if (path.starts_with(kAvatarsPath)) {
    if (request.method != "GET" && request.method != "HEAD") {
      HttpResponse r = Plain(405, "GET only\n");
      r.headers.emplace_back("Allow", "GET, HEAD");
      return reply(std::move(r));
    }
    // Pictures are files, written and synced before their "Done": no commit to wait for.
    return reply(Avatar(request));
  }
  const bool jackpot = path == kJackpotPath, control = path == kControlPath, upload = path == kUploadPath,
             play = path == kPlayPath;
  if (!jackpot && !control && !upload && !play) return reply(Plain(404, "not found\n"));
  if (request.method != "POST") {
    HttpResponse r = Plain(405, "POST only\n");
    r.headers.emplace_back("Allow", "POST");
    return reply(std::move(r));
  }
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && committers_.empty()) return reply(Plain(503, "stopping\n"));
  }
  if (shared_ && upload) {
    // Decoded before it joins a group, so that no group waits for a picture.
    auto queued = std::make_shared<Queued>(Queued{std::move(request), std::move(reply), std::nullopt, ""});
    const bool taken = Decode([this, queued] {
      UploadForm form;
      std::string why;
      if (ReadUpload(queued->request, &form, &why) == 0 && KnownMachine(form.game->data) && !def_.avatarDir.empty()) {
        queued->picture =
            ReencodeAvatar(std::span(reinterpret_cast<const uint8_t*>(form.file->data.data()), form.file->data.size()),
                           def_.avatarLimits, &why);
        if (!queued->picture) queued->refusal = "not accepted: " + why + "\n";
      }
      std::lock_guard lock(mutex_);
      queued_.push_back(std::move(*queued));
      wake_.notify_one();
    });
    if (!taken) queued->reply(Plain(503, "too many pictures waiting; try again later\n"));
    return;
  }
  if (shared_) {
    std::lock_guard lock(mutex_);
    queued_.push_back({std::move(request), std::move(reply), std::nullopt, ""});
    wake_.notify_one();
    return;
  }
  if (upload) return Upload(request, std::move(reply));
  if (!IsFormType(request.header("Content-Type"))) return reply(Plain(415, "send an urlencoded form\n"));
  const auto fields = DecodeForm(request.body);
  if (!fields) return reply(Plain(400, "badly encoded form\n"));
  std::lock_guard lock(mutex_);
  Answer(std::move(reply), jackpot ? Jackpot(*fields, request.peer)
                           : play  ? Play(*fields, request.peer)
                                   : Control(*fields, request.peer));
}

// --- groups on a shared store --------------------------------------------------------------------

namespace {

constexpr size_t kMaxGroup = 256;  // requests in one transaction
constexpr int kGroupAttempts = 8;  // conflicts with other processes before giving up

// What a queued request touches, read from its form before the group locks anything. A form
// that the rules later refuse only adds rows that are read for nothing.
struct Touches {
  bool contribution = false;  // its answer is a pot's amount
  std::string machine;
  // A contribution whose rows need not be read: without a device, or with one and a secret.
  bool presumable = false;
  std::string device, secret;
};

Touches AddKeys(const HttpRequest& request, const std::vector<std::string>& machines, StoreKeys* keys,
                std::set<std::string>* readPots) {
  Touches t;
  auto known = [&](const std::string& m) { return std::find(machines.begin(), machines.end(), m) != machines.end(); };
  if (request.path == kUploadPath) {
    const std::string boundary = MultipartBoundary(request.header("Content-Type"));
    if (boundary.empty()) return t;
    if (auto parts = DecodeMultipart(boundary, request.body)) {
      for (const FormPart& part : *parts) {
        if (part.name == "device") keys->devices.insert(part.data);
      }
    }
    return t;
  }
  const auto fields = DecodeForm(request.body);
  if (!fields) return t;
  std::map<std::string, std::string> form;
  for (const auto& [name, value] : *fields) form.emplace(name, value);
  auto field = [&](const char* name) -> const std::string* {
    auto it = form.find(name);
    return it == form.end() ? nullptr : &it->second;
  };
  const std::string* device = field("device");
  if (device) keys->devices.insert(*device);
  if (request.path == kJackpotPath) {
    const std::string* machine = field("name");
    const std::string* flag = field("isJackpot");
    if (!machine || !known(*machine) || !flag) return t;
    if (*flag == "True") {
      keys->pots.insert(*machine);
      if (device && field("claim")) keys->claims.insert({*device, *field("claim")});
    } else {
      t.contribution = true;
      t.machine = *machine;
      readPots->insert(*machine);
      const std::string* secret = field("secret");
      t.presumable = !device || (secret && !secret->empty());
      if (device && t.presumable) {
        t.device = *device;
        t.secret = *secret;
      }
    }
  } else if (request.path == kPlayPath) {
    // A spin adds to its machine's pot and may take it: the pot is locked and read.
    if (const std::string* machine = field("machine"); machine && known(*machine)) keys->pots.insert(*machine);
  } else if (const std::string* game = field("game"); game && device && known(*game)) {
    keys->ranks.insert({*game, *device});
  }
  return t;
}

// The device rows a group of contributions can presume: each device that sent a secret,
// stored with that secret's hash and its pending secret used, its counters at zero, so that
// what the rules add to them is what the store adds. Nothing when a request needs its rows
// read (a claim, a ranking, a picture, a device without a secret) or a device came with two
// secrets.
std::optional<std::vector<DeviceRecord>> PresumedDevices(const std::vector<Touches>& touches) {
  std::map<std::string, std::string> secrets;
  for (const Touches& t : touches) {
    if (!t.presumable) return std::nullopt;
    if (t.device.empty()) continue;
    auto [it, fresh] = secrets.try_emplace(t.device, t.secret);
    if (!fresh && it->second != t.secret) return std::nullopt;
  }
  std::vector<DeviceRecord> devices;
  for (const auto& [device, secret] : secrets) {
    DeviceRecord d;
    d.device = device;
    d.publicId = "presumed:" + device;  // never written, never answered
    d.secretHash = Sha256(secret);
    devices.push_back(std::move(d));
  }
  return devices;
}

}  // namespace

HttpResponse GameService::Route(const Queued& queued) {
  const HttpRequest& request = queued.request;
  if (request.path == kUploadPath) return StoreUpload(queued);
  if (!IsFormType(request.header("Content-Type"))) return Plain(415, "send an urlencoded form\n");
  const auto fields = DecodeForm(request.body);
  if (!fields) return Plain(400, "badly encoded form\n");
  if (request.path == kPlayPath) return Play(*fields, request.peer);
  return request.path == kJackpotPath ? Jackpot(*fields, request.peer) : Control(*fields, request.peer);
}

std::string GameService::StandingBody(const RankStanding& standing, const std::string& device) const {
  std::string body = "{\"Items\":[";
  bool ownListed = false;
  for (size_t i = 0; i < standing.leaders.size(); ++i) {
    if (i) body += ',';
    const auto& [record, publicId] = standing.leaders[i];
    const bool own = record.device == device;
    ownListed = ownListed || own;
    body += RankRow(record, own ? device : publicId, static_cast<int64_t>(i) + 1);
  }
  if (!ownListed) {
    if (!standing.leaders.empty()) body += ',';
    body += RankRow(standing.own, device, standing.rank);
  }
  body += "]}";
  return body;
}

// One group: lock and read its rows, run the rules over them in the order the requests came,
// write and commit, then answer. A conflict with another process runs the group again from
// the start; nothing is answered before the commit.
bool GameService::SharedCommitOnce(std::unique_lock<std::mutex>& lock, size_t writer) {
  if (queued_.empty()) return false;
  const size_t n = std::min(queued_.size(), kMaxGroup);
  std::vector<Queued> group(std::make_move_iterator(queued_.begin()), std::make_move_iterator(queued_.begin() + n));
  queued_.erase(queued_.begin(), queued_.begin() + n);
  if (!queued_.empty()) wake_.notify_one();  // another writer takes the rest
  lock.unlock();

  StoreKeys keys;
  std::set<std::string> readPots;
  std::vector<Touches> touches;
  for (const Queued& q : group) touches.push_back(AddKeys(q.request, def_.machines, &keys, &readPots));
  std::vector<HttpResponse> responses(n);
  std::string error;
  StoreStep step = StoreStep::kFailed;
  // Contributions of devices that sent their secrets commit in one round trip, on rows
  // presumed rather than locked and read; the store refuses them when a device is not as
  // presumed, and the group then runs the locked way.
  std::optional<std::vector<DeviceRecord>> presumed;
  int64_t presumedCommits = 0;
  if (def_.presumeContributions) presumed = PresumedDevices(touches);
  for (int attempt = 0; attempt < kGroupAttempts; ++attempt) {
    StoreSnapshot rows;
    if (presumed) {
      rows.devices = *presumed;
    } else {
      step = shared_->Begin(writer, keys, &rows, &error);
      if (step == StoreStep::kRetry) continue;
      if (step != StoreStep::kDone) break;
    }
    std::set<std::string> relative;
    StoreChanges changes;
    std::vector<DeferredRank> deferred;
    lock.lock();
    LoadSnapshot(std::move(rows));
    // Pots the group does not claim count from 0: what it adds, placed on the stored amount
    // at the commit.
    for (const std::string& m : def_.machines) {
      if (keys.pots.count(m)) continue;
      pots_[m] = 0;
      if (readPots.count(m)) relative.insert(m);
    }
    pending_ = Batch{};
    deferred_.clear();
    for (size_t i = 0; i < n; ++i) {
      current_ = i;
      responses[i] = Route(group[i]);
    }
    changes = std::move(pending_.changes);
    if (presumed) {
      // Every presumed device is checked, also one the rules left as it was.
      for (const DeviceRecord& d : *presumed) changes.devices.try_emplace(d.device, d);
    }
    deferred = std::move(deferred_);
    pending_ = Batch{};
    deferred_.clear();
    Reset();
    lock.unlock();

    std::map<std::string, int64_t> before;
    step = presumed ? shared_->CommitPresumed(writer, changes, relative, &before, &error)
                    : shared_->Commit(writer, changes, relative, &before, &error);
    if (step == StoreStep::kRetry) {
      presumed.reset();
      continue;
    }
    if (step == StoreStep::kDone && presumed) ++presumedCommits;
    if (step != StoreStep::kDone) break;
    for (size_t i = 0; i < n; ++i) {
      if (!touches[i].contribution || responses[i].status != 200 || !relative.count(touches[i].machine)) continue;
      responses[i].body = std::to_string(before[touches[i].machine] + std::stoll(responses[i].body));
    }
    if (!deferred.empty()) {
      // Read by a reader's thread when they run; here (a flush before they start) otherwise.
      RankTask task;
      for (const DeferredRank& d : deferred) {
        task.replies.push_back(std::move(group[d.index].reply));
        group[d.index].reply = nullptr;
      }
      task.ranks = std::move(deferred);
      std::unique_lock ranks(rankMutex_);
      if (!rankers_.empty() && !rankStopping_) {
        rankTasks_.push_back(std::move(task));
        ranks.unlock();
        rankWake_.notify_one();
      } else {
        ranks.unlock();
        std::vector<HttpResponse> answers = RankAnswers(0, task.ranks);
        for (size_t k = 0; k < answers.size(); ++k) task.replies[k](std::move(answers[k]));
      }
    }
    break;
  }
  if (step != StoreStep::kDone) {
    std::fprintf(stderr, "slots-server: %s; %zu answers refused\n", error.c_str(), n);
    for (HttpResponse& r : responses) r = Plain(500, "storage failed\n");
  }
  for (size_t i = 0; i < n; ++i) {
    if (group[i].reply) group[i].reply(std::move(responses[i]));  // not those handed to a reader
  }
  lock.lock();
  ++counters_.commits;
  counters_.answers += static_cast<int64_t>(n);
  counters_.presumedCommits += presumedCommits;
  if (step != StoreStep::kDone) ++counters_.failedCommits;
  return true;
}

std::vector<HttpResponse> GameService::RankAnswers(size_t reader, const std::vector<DeferredRank>& ranks) {
  std::vector<std::pair<std::string, std::string>> asked;
  for (const DeferredRank& d : ranks) asked.emplace_back(d.game, d.device);
  std::vector<RankStanding> standings;
  std::string why;
  const bool read = shared_->Standings(reader, asked, def_.leaders, &standings, &why);
  if (!read) std::fprintf(stderr, "slots-server: cannot read the ranking: %s\n", why.c_str());
  std::vector<HttpResponse> answers;
  for (size_t k = 0; k < ranks.size(); ++k) {
    if (!read) {
      answers.push_back(Plain(500, "storage failed\n"));
      continue;
    }
    answers.push_back(WithSecret(Plain(200, StandingBody(standings[k], ranks[k].device)), ranks[k].handOut));
    answers.back().contentType = "application/json";
  }
  return answers;
}

// --- GameServer ----------------------------------------------------------------------------------

GameServer::GameServer(GameServerDef def) : def_(std::move(def)) {}

GameServer::~GameServer() { Stop(); }

bool IsPostgresAddress(const std::string& database) {
  return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

bool GameServer::Start(std::string* error) {
  if (IsPostgresAddress(def_.database.string())) {
    if (!def_.openSharedStore) {
      if (error) *error = "this program keeps no PostgreSQL store (slots-server does): " + def_.database.string();
      return false;
    }
    store_ = def_.openSharedStore(def_.database.string(), error, def_.writers, def_.readers);
  } else {
    store_ = SqliteStore::Open(def_.database, error, def_.sqlite);
  }
  if (!store_) return false;
  service_ = std::make_unique<GameService>(def_.service, *store_);
  if (!service_->Load(error)) {
    Stop();
    return false;
  }
  service_->Start();
  WebServerDef web = def_.web;
  web.maxBodyBytes = std::max(web.maxBodyBytes, def_.service.avatarLimits.maxBytes + 16 * 1024);
  GameService* service = service_.get();
  web_ = std::make_unique<WebServer>(
      web, HttpAsyncHandler([service, first = def_.serveFirst](HttpRequest request, HttpReply reply) {
        if (first)
          if (std::optional<HttpResponse> answer = first(request)) return reply(std::move(*answer));
        service->Handle(std::move(request), std::move(reply));
      }));
  if (!web_->Start(error)) {
    Stop();
    return false;
  }
  return true;
}

void GameServer::Stop() {
  // The service first, so that what it took is answered while the connections are open.
  if (service_) service_->Stop();
  if (web_) web_->Stop();
  web_.reset();
  service_.reset();
  store_.reset();
}

uint16_t GameServer::port() const { return web_ ? web_->port() : 0; }

// --- MemoryStore ---------------------------------------------------------------------------------

bool MemoryStore::Load(StoreSnapshot* out, std::string*) {
  std::lock_guard lock(mutex_);
  *out = StoreSnapshot{};
  for (const auto& [key, d] : data_.devices) out->devices.push_back(d);
  for (const auto& [key, p] : data_.pots) out->pots.push_back(p);
  out->claims = data_.claims;
  for (const auto& [key, r] : data_.ranks) out->ranks.push_back(r);
  for (const auto& [key, w] : data_.wallets) out->wallets.push_back(w);
  return true;
}

bool MemoryStore::Write(const StoreChanges& changes, std::string* error) {
  if (failWrites) {
    if (error) *error = "writes fail (as asked)";
    return false;
  }
  std::lock_guard lock(mutex_);
  for (const auto& [key, d] : changes.devices) data_.devices[key] = d;
  for (const auto& [key, p] : changes.pots) data_.pots[key] = p;
  data_.claims.insert(data_.claims.end(), changes.claims.begin(), changes.claims.end());
  for (const auto& [key, r] : changes.ranks) data_.ranks[key] = r;
  for (const auto& [key, w] : changes.wallets) data_.wallets[key] = w;
  return true;
}

}  // namespace slots
