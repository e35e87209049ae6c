// slots-server: the game's jackpot server.
//
//   slots-server --port P [--bind 127.0.0.1] --db FILE [--seed 5000000]
//
// Serves POST /SLOTs/PHP/jackpot.php (see online/jackpot_server.h) until SIGINT or SIGTERM,
// then finishes cleanly. Prints the address it listens on (useful with --port 0) and one
// line per request on stderr. Plain HTTP: the game talks HTTPS, so a TLS proxy goes in front.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <pthread.h>

#include "online/jackpot_server.h"

int main(int argc, char** argv) {
  CLI::App app{"slots-server: keeps the machines' progressive jackpots"};
  int port = 0;
  std::string bind = "127.0.0.1";
  std::string db;
  int64_t seed = slots::kDefaultJackpotSeed;
  app.add_option("--port", port, "TCP port to listen on (0: any free port)")->required()->check(CLI::Range(0, 65535));
  app.add_option("--bind", bind, "IPv4 address to listen on")->capture_default_str();
  app.add_option("--db", db, "SQLite database file (created when missing)")->required();
  app.add_option("--seed", seed, "amount a jackpot starts from and returns to after a claim")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  CLI11_PARSE(app, argc, argv);

  // Block the stop signals in every thread; the main thread waits for them below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  slots::JackpotServerDef def;
  def.bindAddress = bind;
  def.port = static_cast<uint16_t>(port);
  def.database = db;
  def.seed = seed;
  def.onServed = [](const slots::HttpRequest& request, const slots::HttpResponse& response) {
    std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
  };
  slots::JackpotServer server(def);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "slots-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("slots-server: listening on http://%s:%u\n", bind.c_str(), static_cast<unsigned>(server.port()));
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  std::fprintf(stderr, "slots-server: stopping (signal %d)\n", signal);
  server.Stop();
  return 0;
}
