// The server in the box: the game's server code run inside the game's own program. The
// browser build has none (the page's own server is the game's server), and leaves this out.
#include <memory>
#include <string>

#include "online/server_link.h"
#include "server/game_server.h"

namespace slots {

std::unique_ptr<BoxServer> BoxServer::Start(const std::filesystem::path& dataDir, std::string* error) {
  GameServerDef def;
  def.database = dataDir / "server.db";
  def.service.avatarDir = dataDir / "avatars";
  def.web.bindAddress = "127.0.0.1";
  def.web.port = 0;
  def.web.threads = 1;  // one player
  std::unique_ptr<BoxServer> box(new BoxServer());
  box->server_ = std::make_unique<GameServer>(def);
  if (!box->server_->Start(error)) return nullptr;
  box->address_ = "http://127.0.0.1:" + std::to_string(box->server_->port()) + "/";
  SetBoxServerAddress(box->address_);
  return box;
}

BoxServer::~BoxServer() {
  SetBoxServerAddress({});
  if (server_) server_->Stop();
}

}  // namespace slots
