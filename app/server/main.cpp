// slots-server: the game's server (jackpots, rankings, avatars).
//
//   slots-server --port P [--bind 127.0.0.1] --db FILE|postgresql://… [--avatars DIR] [--seed 5000000]
//                [--machines game,game2,game3] [--cert FILE --key FILE] [--threads N] [--writers N]
//                [--readers N] [--lock-every-group] [--web DIR] [--quiet] [--config FILE]
//                [--server-play [--machine-files DIR]] [limits: see --help and docs/operations.md]
//
// Serves the paths of server/game_server.h until SIGINT or SIGTERM, then answers what it took
// and finishes cleanly. Prints the address it listens on (useful with --port 0) and, unless
// --quiet, one line per request on stderr. With --cert and --key it speaks HTTPS only.
// With a postgresql:// database several processes can share it (see docs/operations.md on
// many players); their pictures go to --avatars, a folder they share, or are refused.
// With --web it also serves the web game built into DIR (scripts/web) at "/" (site_files.h).
// With --server-play it holds every player's money and decides every press itself, with the
// rules of the machine files (machines/*.json of the asset root, else of the server package's
// share/jolly-reels/machines, unless --machine-files).
#include <malloc.h>
#include <pthread.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>

#include "base/random.h"
#include "platform/resources.h"
#include "postgres/postgres_store.h"
#include "rules/machine_data.h"
#include "server/game_server.h"
#include "server/site_files.h"

namespace {

// The rules of each of `machines` from the machine files in `folder` (by their gameID).
bool LoadPlayRules(const std::filesystem::path& folder, slots::GameServiceDef& service) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".json") continue;
    try {
      const slots::MachineData data = slots::LoadMachineData(entry.path());
      if (std::find(service.machines.begin(), service.machines.end(), data.gameID) != service.machines.end())
        service.playRules[data.gameID] = slots::MachineRulesOf(data);
    } catch (const slots::MachineDataError& e) {
      std::fprintf(stderr, "slots-server: %s\n", e.what());
      return false;
    }
  }
  if (ec) {
    std::fprintf(stderr, "slots-server: cannot read %s: %s\n", folder.c_str(), ec.message().c_str());
    return false;
  }
  for (const std::string& machine : service.machines) {
    if (!service.playRules.count(machine)) {
      std::fprintf(stderr, "slots-server: --server-play: no machine file in %s has gameID \"%s\"\n", folder.c_str(),
                   machine.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"slots-server: keeps the machines' jackpots, the rankings and the avatars"};
  int port = 0;
  std::string bind = "127.0.0.1";
  std::string db;
  std::string avatars;
  std::string cert, key;
  int threads = 2;
  int writers = 4;
  bool quiet = false;
  slots::GameServiceDef service;
  app.add_option("--port", port, "TCP port to listen on (0: any free port)")->required()->check(CLI::Range(0, 65535));
  app.add_option("--bind", bind, "IP address to listen on")->capture_default_str();
  app.add_option("--db", db, "SQLite database file (created when missing), or a postgresql:// address")->required();
  app.add_option("--avatars", avatars, "folder of the uploaded avatars (default: beside the database)");
  app.add_option("--seed", service.seed, "amount a jackpot starts from and returns to after a claim")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--machines", service.machines, "the machines' game identifiers")
      ->delimiter(',')
      ->capture_default_str()
      ->check([](const std::string& name) -> std::string {
        const bool ok = !name.empty() && name.size() <= 64 &&
                        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") ==
                            std::string::npos;
        return ok ? "" : "a machine name is 1 to 64 letters, digits, '_' or '-'";
      });
  app.add_option("--cert", cert, "TLS certificate chain (PEM); needs --key")->check(CLI::ExistingFile);
  app.add_option("--key", key, "TLS private key (PEM); needs --cert")->check(CLI::ExistingFile);
  app.add_option("--threads", threads, "threads serving connections")->capture_default_str()->check(CLI::Range(1, 64));
  app.add_option("--writers", writers, "PostgreSQL: groups of requests open at once, each on its own connection")
      ->capture_default_str()
      ->check(CLI::Range(1, 32));
  int readers = 8;
  app.add_option("--readers", readers, "PostgreSQL: connections that read ranks once their posts are committed")
      ->capture_default_str()
      ->check(CLI::Range(1, 32));
  bool lockEveryGroup = false;
  app.add_flag(
      "--lock-every-group", lockEveryGroup,
      "PostgreSQL: lock and read the rows of every group, also of contributions from devices with their secrets");
  std::string webDir;
  app.add_option("--web", webDir, "serve the web game built in this folder (scripts/web) at /")
      ->check(CLI::ExistingDirectory);
  app.add_flag("--quiet", quiet, "no line per request");

  // Limits (0 lifts the per-address ones and the bound of new devices).
  slots::WebServerDef web;
  app.add_option("--max-connections", web.maxConnections, "connections held at once; past it a new one gets 503")
      ->capture_default_str()
      ->check(CLI::Range(1, 1 << 20));
  app.add_option("--request-seconds", web.requestSeconds,
                 "a whole request (TLS handshake, header, body) must arrive within this")
      ->capture_default_str()
      ->check(CLI::Range(0.1, 3600.0));
  app.add_option("--slow-seconds", web.slowSeconds, "a request still incomplete after this counts as slow")
      ->capture_default_str()
      ->check(CLI::Range(0.01, 3600.0));
  app.add_option("--max-slow-requests", web.maxSlowConnections, "slow requests at once (0: half of --max-connections)")
      ->capture_default_str();
  app.add_option("--per-address-connections", web.maxConnectionsPerAddress,
                 "connections one client address may hold (an IPv6 address counts by its /64)")
      ->capture_default_str();
  app.add_option("--per-address-new-connections-per-second", web.newConnectionsPerSecondPerAddress,
                 "new connections a second from one client address, in bursts of twice that")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--per-address-slow-requests", web.maxSlowPerAddress, "slow requests of one client address at once")
      ->capture_default_str();
  app.add_option("--trusted-proxy", web.trustedProxies,
                 "address of a load balancer whose X-Forwarded-For names the client (repeat, or separate by commas)")
      ->delimiter(',');
  app.add_option("--per-address-new-devices-per-hour", service.newDevicesPerAddressHour,
                 "devices stored for one client address within an hour; past it a spin counts without its device "
                 "and a record or upload is refused (429)")
      ->capture_default_str();
  app.add_option("--decoders", service.decoders, "threads that decode uploaded pictures")
      ->capture_default_str()
      ->check(CLI::Range(1, 64));
  app.add_option("--decode-queue", service.decodeQueue, "uploads that may wait for a decoder; past it 503")
      ->capture_default_str();
  app.add_option("--avatar-max-bytes", service.avatarLimits.maxBytes, "largest upload of a picture")
      ->capture_default_str()
      ->check(CLI::Range(1024, 64 << 20));
  app.add_option("--avatar-max-side", service.avatarLimits.maxSide, "widest and tallest picture, in pixels")
      ->capture_default_str()
      ->check(CLI::Range(16, 8192));
  double walLimitMb = 32;
  app.add_option("--wal-limit-mb", walLimitMb, "SQLite: the log is emptied once it is larger than this")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 65536.0));
  // The packaged service's options (/etc/jolly-reels/server.conf); the command line wins.
  app.set_config("--config", "", "read options from this file, one \"name = value\" a line, named as these options");
  app.allow_config_extras(CLI::config_extras_mode::error);  // a misspelt option stops the start
  std::string machineFiles;
  uint64_t playSeed = 0;
  app.add_flag("--server-play", service.serverPlay,
               "hold every player's money: decide each press here (the game then plays by presses)");
  app.add_option("--machine-files", machineFiles, "server play: the machine files (default: machines/ of the assets)")
      ->check(CLI::ExistingDirectory);
  app.add_option("--test-play-seed", playSeed, "tests only: seed the spins' seeds (predictable; never in service)")
      ->group("");
  CLI11_PARSE(app, argc, argv);
  if (service.serverPlay) {
    // The game's assets when they are here, else the server package's own copy beside the program.
    std::filesystem::path folder = machineFiles;
    if (folder.empty()) {
      std::error_code ec;
      folder = slots::resources::AssetRoot() / "machines";
      const std::filesystem::path packaged =
          std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "../share/jolly-reels/machines";
      if (!std::filesystem::is_directory(folder, ec) && std::filesystem::is_directory(packaged, ec))
        folder = packaged.lexically_normal();
    }
    if (!LoadPlayRules(folder, service)) return 2;
    if (playSeed != 0) {
      auto seeds = std::make_shared<slots::Random>(playSeed, 0);
      auto mutex = std::make_shared<std::mutex>();
      service.playSeed = [seeds, mutex] {
        std::lock_guard lock(*mutex);
        return (uint64_t{seeds->NextU32()} << 32) | seeds->NextU32();
      };
    }
  }
  if (cert.empty() != key.empty()) {
    std::fprintf(stderr, "slots-server: --cert and --key go together\n");
    return 2;
  }

  // Large blocks (request bodies, pictures) always come from mmap and go back to the system
  // when freed. By default the allocator raises this threshold after the first such block is
  // freed, and keeps the freed memory of a crowd of large answers long after it left.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);

  // Block the stop signals in every thread; the main thread waits for them below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  slots::GameServerDef def;
  def.web = web;
  def.sqlite.walLimitBytes = static_cast<size_t>(walLimitMb * 1024 * 1024);
  def.web.bindAddress = bind;
  def.web.port = static_cast<uint16_t>(port);
  def.web.threads = threads;
  def.web.certFile = cert;
  def.web.keyFile = key;
  def.database = db;
  def.openSharedStore = slots::PostgresStore::Open;
  def.writers = static_cast<size_t>(writers);
  def.readers = static_cast<size_t>(readers);
  def.service = service;
  def.service.presumeContributions = !lockEveryGroup;
  if (!avatars.empty()) {
    def.service.avatarDir = avatars;
  } else if (!slots::IsPostgresAddress(db)) {
    def.service.avatarDir = std::filesystem::path(db).parent_path() / "avatars";
  }
  if (!quiet) {
    def.web.onServed = [](const slots::HttpRequest& request, const slots::HttpResponse& response) {
      std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
    };
  }
  if (!webDir.empty()) {
    std::string error;
    std::shared_ptr<const slots::SiteFiles> site = slots::SiteFiles::Open(webDir, &error);
    if (!site) {
      std::fprintf(stderr, "slots-server: --web: %s\n", error.c_str());
      return 2;
    }
    def.serveFirst = [site](const slots::HttpRequest& request) { return site->Serve(request); };
  }
  slots::GameServer server(def);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "slots-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("slots-server: listening on %s://%s:%u\n", cert.empty() ? "http" : "https", bind.c_str(),
              static_cast<unsigned>(server.port()));
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  std::fprintf(stderr, "slots-server: stopping (signal %d)\n", signal);
  const slots::GameService::Counters counters = server.service()->counters();
  server.Stop();
  std::fprintf(stderr, "slots-server: %lld answers in %lld commits (%lld failed, %lld on presumed rows)\n",
               static_cast<long long>(counters.answers), static_cast<long long>(counters.commits),
               static_cast<long long>(counters.failedCommits), static_cast<long long>(counters.presumedCommits));
  return 0;
}
