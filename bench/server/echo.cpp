// slots-web-echo: our web server answering every request at once with a short 200, kept
// alive. What wrk gets from it is the floor of the HTTP layer (its threads, Beast, the
// loopback and wrk itself) under everything the game's server does.
//   slots-web-echo --port P [--threads N]
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>

#include "server/web_server.h"

int main(int argc, char** argv) {
  CLI::App app{"slots-web-echo: answers every request with a short 200"};
  int port = 0, threads = 2;
  app.add_option("--port", port, "TCP port to listen on (0: any free port)")->check(CLI::Range(0, 65535));
  app.add_option("--threads", threads, "threads serving connections")->check(CLI::Range(1, 64));
  CLI11_PARSE(app, argc, argv);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  slots::WebServerDef def;
  def.port = static_cast<uint16_t>(port);
  def.threads = threads;
  slots::WebServer server(def, slots::HttpAsyncHandler([](slots::HttpRequest, slots::HttpReply reply) {
                            reply(slots::HttpResponse{200, "5000000", nullptr, "text/plain; charset=utf-8", {}});
                          }));
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "slots-web-echo: %s\n", error.c_str());
    return 1;
  }
  std::printf("listening on 127.0.0.1:%u\n", server.port());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  return 0;
}
