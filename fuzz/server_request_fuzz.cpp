// Whole requests: bytes read as a connection reads them, then handled by the game service
// over a store in memory. Every request is answered exactly once with a status the server
// uses, and a ranking answer is JSON with its "Items".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <variant>

#include "server/game_server.h"

namespace {

// A fresh service now and then, so the state fuzzing builds up stays small.
struct World {
  std::unique_ptr<slots::MemoryStore> store;
  std::unique_ptr<slots::GameService> service;
  int uses = 0;
  void Renew() {
    service.reset();
    store = std::make_unique<slots::MemoryStore>();
    slots::GameServiceDef def;  // no avatar folder: uploads stop before the file system
    service = std::make_unique<slots::GameService>(def, *store);
    uses = 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (!world.service || ++world.uses > 2000) world.Renew();
  slots::WebServerDef limits;
  limits.maxBodyBytes = 64 * 1024;
  auto read = slots::ReadRequest(std::string_view(reinterpret_cast<const char*>(data), size), limits);
  if (std::holds_alternative<slots::HttpResponse>(read)) {
    if (std::get<slots::HttpResponse>(read).status < 400) std::abort();
    return 0;
  }
  const slots::HttpRequest& request = std::get<slots::HttpRequest>(read);
  int answers = 0;
  slots::HttpResponse answer;
  world.service->Handle(request, [&](slots::HttpResponse r) {
    ++answers;
    answer = std::move(r);
  });
  world.service->Flush();
  if (answers != 1) std::abort();
  static const std::set<int> kStatuses = {200, 400, 403, 404, 405, 409, 415, 500, 503};
  if (!kStatuses.count(answer.status)) std::abort();
  if (answer.status == 200 && answer.contentType == "application/json") {
    const auto json = nlohmann::json::parse(answer.body, nullptr, false);
    if (json.is_discarded() || !json.contains("Items") || !json["Items"].is_array()) std::abort();
  }
  return 0;
}
