#include "online/server_link.h"

#include <algorithm>
#include <mutex>

#include "platform/settings.h"
#include "server/game_server.h"

namespace slots {

namespace {

std::mutex boxMutex;
std::string& BoxAddress() {
  static std::string address;
  return address;
}

}  // namespace

std::string ServerAddress() {
  std::string url = Settings::Store().GetString(kServerUrlKey);
  if (url.empty()) {
    std::lock_guard lock(boxMutex);
    url = BoxAddress();
  }
  if (url.empty()) url = kDefaultServerUrl;
  if (url.back() != '/') url += '/';  // the paths are appended to it as they stand
  return url;
}

void SetBoxServerAddress(std::string address) {
  std::lock_guard lock(boxMutex);
  BoxAddress() = std::move(address);
}

bool IsSecret(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::string StoredSecret() { return Settings::Store().GetString(kDeviceSecretKey); }

void KeepHandedOutSecret(const WebRequest& reply) {
  const std::string handedOut = reply.responseHeader(kDeviceSecretHeader);
  if (!IsSecret(handedOut) || handedOut == StoredSecret()) return;
  Settings::Store().SetString(kDeviceSecretKey, handedOut);
  Settings::Store().Save();
}

// --- the server in the box ---------------------------------------------------------------------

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
