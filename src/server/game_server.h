// The game's server: the progressive jackpots, the rankings and the avatars, under one base
// address, trusting no client.
//
//   POST /SLOTs/PHP/jackpot.php    form "name", "add", "isJackpot" [, "device", "secret", "claim"]
//   POST /SLOTs/PHP/Control.php    form "type", "game", "name", "device", "exp", "level",
//                                  "credit", "avatar" [, "secret"]
//   POST /SLOTs/PHP/uploadPNG.php  multipart "game", "device" [, "secret"], file "fileUpload"
//   GET  /SLOTs/PHP/avatars/<game>/<id>.jpg
//
// Identity. A device is known by its identifier ("device") and proves it with the secret the
// server made for it: the reply to its first post carries "X-Device-Secret" (64 hex digits).
// A post for a known device with another secret is refused (403) and changes nothing; one
// without a secret is refused too once the device has used its secret, and until then gets
// the same secret again (a lost reply must not lock the device out). The server keeps only a
// hash of a secret that was used. No reply names another player's device: other players'
// rows carry their public id in "User" and "Avatar", and their pictures are served under it.
// Each client address makes only so many new devices an hour (newDevicesPerAddressHour).
//
// Jackpot. Machines are those the server is configured with (400 for any other). A
// contribution adds "add" (0 to kMaxSpinContribution) to the machine's pot and answers the new amount;
// without a device it still adds. A claim is paid only to a known device with its secret,
// which has contributed (at least kMinSpinContribution) since its last claim and stays within
// its claim bound (ClaimsAllowed); it answers the pot plus "add" and leaves the pot at the
// seed. Asking again with the same "claim" answers the same amount and pays nothing. A claim
// that is refused for the bound answers 409, so the game keeps it and asks again later.
//
// Server play (GameServiceDef::serverPlay). Every reply carries "X-Server-Play: 1", and
//   POST /SLOTs/PHP/play.php  "op", "machine", "device" [, "secret"], "press", "bet", "lines", "choice"
// runs one press of that device (session/server_play.h) over the wallet the server keeps for
// it, committed with the group like any change; a device new to the server starts with the
// start balance. A press of one device with another's secret is refused (403).
//
// Rankings. "update" and "getrank" store the posted record (one per device and game);
// "getrank" answers {"Items": [...]}: the leading records of the game by experience, a tie
// going to the earlier record, then the requester's own record with its true rank when it is
// not among them.
//
// Avatars. An upload must decode as a JPEG within AvatarLimits (on decoding threads of their
// own, never the serving ones); it is stored re-encoded under a name the server makes and
// answered with exactly "Done". A download names a configured
// game and a known public id (or the requester's own device identifier); nothing else from a
// request path reaches the file system.
//
// Durability. Every answer waits until what it changed, and everything it could have read,
// is committed: changes are gathered while a commit runs and written as one transaction
// (group commit), then their answers leave together.
//
// Stores. With a SharedStore (SQLite, or PostgreSQL for several processes) the service keeps
// nothing between groups: requests wait in a queue, and each group locks and reads the rows it touches,
// runs the same rules over them and commits, so processes sharing one database answer as
// one would. Each of the store's writers runs a group at a time on its own thread, so the
// next group is read while the last one commits. A pot that a group only adds to is not
// locked: its answers count from the pot as the group's transaction reads it (all that was
// committed, and the group's own). A group of contributions from devices that sent their
// secrets skips the lock and the read: it runs on rows presumed from the requests and
// commits in one round trip, or runs locked when a device is not as presumed. "getrank"
// answers the ranking as it stands once its post is committed, read from the database by
// threads of their own (the store's readers, so that writers never wait for ranks), or by the
// writer that committed it when the store has none (SQLite).
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "rules/machine_rules.h"
#include "server/avatar_codec.h"
#include "server/rank_index.h"
#include "server/sqlite_store.h"
#include "server/store.h"
#include "server/web_server.h"
#include "server/worker_pool.h"
#include "session/experience.h"
#include "session/server_play.h"

namespace slots {

inline constexpr std::string_view kJackpotPath = "/SLOTs/PHP/jackpot.php";
inline constexpr std::string_view kControlPath = "/SLOTs/PHP/Control.php";
inline constexpr std::string_view kUploadPath = "/SLOTs/PHP/uploadPNG.php";
inline constexpr std::string_view kAvatarsPath = "/SLOTs/PHP/avatars/";
inline constexpr std::string_view kPlayPath = "/SLOTs/PHP/play.php";
inline constexpr std::string_view kSecretHeader = "X-Device-Secret";
// The largest pot: 2^53, the largest balance the game takes (session/session.h: kMaxBalance).
inline constexpr int64_t kMaxPot = int64_t{1} << 53;
inline constexpr int64_t kDefaultJackpotSeed = 5'000'000;

// The smallest honest contribution: a tenth of the smallest total bet (50,000 on one line);
// the largest: a tenth of the largest (100,000,000 on each of nine lines). A larger "add"
// is no spin of this game and is refused.
inline constexpr int64_t kMinSpinContribution = 5'000;
inline constexpr int32_t kMaxSpinContribution = 90'000'000;

// How many claims a device may have been paid after `contributions` spins' contributions.
// A line of five wilds comes at most once in about 4,600 spins on every machine (slots-sim:
// one in 4,570 to 4,730 spins, free spins counted, for a lifetime count of 50; none in two
// million spins past the first 101 spins). The bound allows one claim per 400 contributions,
// more than eleven times that rate, plus 8 at any time, so honest play meets it with a
// chance below 1e-15 per device while a client that only claims gets a handful.
inline constexpr int64_t kFreeClaims = 8;
inline constexpr int64_t kContributionsPerClaim = 400;
constexpr int64_t ClaimsAllowed(int64_t contributions) { return kFreeClaims + contributions / kContributionsPerClaim; }

struct GameServiceDef {
  std::vector<std::string> machines = {"game", "game2", "game3"};  // letters, digits, '_' and '-'
  int64_t seed = kDefaultJackpotSeed;
  std::filesystem::path avatarDir;  // where pictures live, one folder per game; "" refuses uploads
  AvatarLimits avatarLimits;
  size_t leaders = 50;  // the leading records a "getrank" answers
  // Shared store: a group of contributions from devices that sent their secrets commits in one
  // round trip on rows presumed from the requests, and runs the locked way only when a device
  // is not as presumed. Off: every group locks and reads its rows first. The answers are the same.
  bool presumeContributions = true;
  // New devices stored for one client address (AddressGroup) within a clock hour; 0: no
  // bound. Past it, a contribution from an unknown device counts as one without a device
  // (no device stored, no secret handed out) and a record or an upload is refused (429).
  // Requests that come from no connection (an empty peer) are not bounded.
  size_t newDevicesPerAddressHour = 20;
  // Uploaded pictures are decoded by `decoders` threads of their own; past `decodeQueue`
  // waiting uploads, another is refused (503) at once.
  size_t decoders = 2;
  size_t decodeQueue = 16;
  std::function<void()> onDecode;  // tests: called on the decoding thread before each decode

  // Server play: the server keeps each device's wallet and decides every press with the
  // machines' rules (by machine name; a machine without rules takes no press). The pot grows
  // only by the spins the server decided and pays only the spin that lands its line; posted
  // contributions add nothing, claims pay 0 and the ranking's figures are the wallet's.
  bool serverPlay = false;
  std::map<std::string, MachineRules> playRules;
  LevelCurve levelCurve;
  // Tests only: the seeds of spins (empty: drawn from the system's random source for each
  // spin) and the wall clock (empty: the system's).
  std::function<uint64_t()> playSeed;
  std::function<int64_t()> clock;
};

// Everything but the network: the rules over the memory state, the group commit and the
// routing of requests. Thread-safe.
class GameService {
 public:
  // The store must outlive the service.
  GameService(GameServiceDef def, Store& store);
  ~GameService();  // stops
  GameService(const GameService&) = delete;
  GameService& operator=(const GameService&) = delete;

  // Reads the store into memory. False with the reason in *error.
  bool Load(std::string* error = nullptr);
  // Starts the commit thread. Without it, answers wait until Flush.
  void Start();
  // Commits and answers what is waiting, then stops the commit thread. Safe to call twice.
  void Stop();
  // Commits and answers what is waiting, on the caller's thread (when not started).
  void Flush();

  // Answers one request, once what it depends on is durable.
  void Handle(HttpRequest request, HttpReply reply);

  struct Counters {
    int64_t commits = 0;          // transactions written
    int64_t answers = 0;          // answers released by commits
    int64_t failedCommits = 0;    // transactions that failed (their answers were 500)
    int64_t presumedCommits = 0;  // shared store: groups committed on presumed rows
  };
  Counters counters() const;

 private:
  struct Device;
  struct Ranking;
  struct Batch {
    StoreChanges changes;
    std::vector<std::pair<HttpReply, HttpResponse>> answers;
  };
  struct Identity;
  struct Queued {
    HttpRequest request;
    HttpReply reply;
    // An upload, decoded before it was queued: the picture to store, or why it is refused.
    std::optional<std::string> picture;
    std::string refusal;
  };
  struct DeferredRank {
    size_t index;  // the request's place in its group
    std::string game, device, handOut;
  };
  // A committed group's "getrank" requests, waiting for a reader to read their standings.
  struct RankTask {
    std::vector<DeferredRank> ranks;
    std::vector<HttpReply> replies;  // one for each of `ranks`
  };

  // Under mutex_.
  void Answer(HttpReply reply, HttpResponse response);
  Identity Identify(const std::string& device, const std::string* secret, const std::string& peer);
  bool MayAddDevice(const std::string& peer);
  void Remember(const Device& device);
  bool KnownMachine(std::string_view name) const;
  void Reset();
  void LoadSnapshot(StoreSnapshot snapshot);

  HttpResponse Jackpot(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& peer);
  HttpResponse Control(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& peer);
  HttpResponse Play(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& peer);
  int64_t Now() const;
  void Upload(const HttpRequest& request, HttpReply reply);
  HttpResponse Avatar(const HttpRequest& request);
  std::shared_ptr<const std::string> Picture(const std::filesystem::path& file);

  void CommitLoop(size_t writer);
  bool CommitOnce(std::unique_lock<std::mutex>& lock);
  // The same with a shared store: one group of queued requests, start to answer, on one of
  // the store's writers.
  bool SharedCommitOnce(std::unique_lock<std::mutex>& lock, size_t writer);
  void RankLoop(size_t reader);
  // The answers to a group's "getrank" requests, from the standings read on `reader`.
  std::vector<HttpResponse> RankAnswers(size_t reader, const std::vector<DeferredRank>& ranks);
  HttpResponse Route(const Queued& queued);  // a queued request, under mutex_
  HttpResponse StoreUpload(const Queued& queued);
  // Runs the job on the decoders (at once without them); false when their queue is full.
  bool Decode(std::function<void()> job);
  std::string StandingBody(const RankStanding& standing, const std::string& device) const;

  GameServiceDef def_;
  Store& store_;
  SharedStore* shared_ = nullptr;  // the store again, when processes share it

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Batch pending_;
  bool committing_ = false;
  bool stopping_ = false;
  std::vector<std::thread> committers_;  // one per writer of a shared store, else one
  Counters counters_;

  // New devices per client address in the current hour; not part of the stored state.
  struct NewDevices {
    int64_t hour = 0;
    size_t count = 0;
  };
  std::unordered_map<std::string, NewDevices> newDevices_;
  int64_t newDevicesHour_ = 0;
  std::unique_ptr<WorkerPool> decoders_;  // once started

  // Pictures being sent, by file; an entry's bytes live as long as an answer holds them.
  struct CachedPicture {
    std::weak_ptr<const std::string> bytes;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;  // ns
  };
  std::mutex picturesMutex_;
  std::unordered_map<std::string, CachedPicture> pictures_;

  std::unordered_map<std::string, std::unique_ptr<Device>> devices_;
  std::unordered_map<std::string, Device*> byPublicId_;
  std::map<std::string, int64_t, std::less<>> pots_;
  std::map<std::pair<std::string, std::string>, int64_t> claims_;
  std::map<std::string, std::unique_ptr<Ranking>, std::less<>> rankings_;
  int64_t nextOrder_ = 1;
  std::vector<Queued> queued_;          // shared store: requests waiting for a group
  std::vector<DeferredRank> deferred_;  // shared store: the group's "getrank" answers
  size_t current_ = 0;                  // shared store: the request being run

  // Shared store: committed groups' ranks are read by threads of their own, one per reader
  // of the store, so a writer goes on to the next group at once. Taken after mutex_, never
  // before it.
  std::mutex rankMutex_;
  std::condition_variable rankWake_;
  std::deque<RankTask> rankTasks_;
  bool rankStopping_ = false;
  std::vector<std::thread> rankers_;
};

// Opens the shared store at a postgresql:// address with that many writer and reader
// connections; nullptr with the reason in *error. PostgresStore::Open (postgres/) is the one:
// only the programs that serve many players link it (and libpq), so the game's in-process
// server leaves it empty.
using SharedStoreOpener = std::function<std::unique_ptr<Store>(const std::string& address, std::string* error,
                                                               size_t writers, size_t readers)>;

struct GameServerDef {
  WebServerDef web;
  GameServiceDef service;
  std::filesystem::path database;     // a SQLite file, or a postgresql:// address
  size_t writers = 4;                 // PostgreSQL: groups open at once (connections that write)
  size_t readers = 8;                 // PostgreSQL: connections that read ranks once posts commit
  SharedStoreOpener openSharedStore;  // for a postgresql:// database; empty: such an address is refused
  SqliteStoreDef sqlite;
  // Asked first about every request (slots-server --web: the web game's files, site_files.h);
  // an answer is sent as it is, nullopt passes the request on to the game's paths.
  std::function<std::optional<HttpResponse>(const HttpRequest&)> serveFirst;
};

// True for a database address that names PostgreSQL rather than a SQLite file.
bool IsPostgresAddress(const std::string& database);

// A store (SQLite, or PostgreSQL for a postgresql:// database), the service and a web
// server: what the slots-server program runs.
class GameServer {
 public:
  explicit GameServer(GameServerDef def);
  ~GameServer();
  // Opens the database, loads it and starts serving. False with the reason in *error.
  bool Start(std::string* error = nullptr);
  // Stops taking requests, commits and answers what was taken, and closes the database.
  void Stop();
  uint16_t port() const;
  GameService* service() { return service_.get(); }

 private:
  GameServerDef def_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<GameService> service_;
  std::unique_ptr<WebServer> web_;
};

// A store kept in memory (tests, fuzzing): the same contract, durable as long as it lives.
class MemoryStore final : public Store {
 public:
  bool Load(StoreSnapshot* out, std::string* error) override;
  bool Write(const StoreChanges& changes, std::string* error) override;
  bool failWrites = false;  // makes every Write fail (storage failures)

 private:
  std::mutex mutex_;
  StoreChanges data_;
};

}  // namespace slots
