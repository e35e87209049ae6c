// How the game reaches its server: the base address, the device's secret, and the server in
// the box that serves a game with no address configured.
//
// Address. A stored "serverUrl" is the player's choice and wins. Without one, the game's own
// program starts the server code in-process on loopback (BoxServer) and every exchange goes
// there; with neither (tests, tools), the fixed default.
//
// Secret. The server's first answer to a device hands out a secret in "X-Device-Secret"; it
// is kept under "deviceSecret" and sent as the form field "secret" after the exchange's own
// fields.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace slots {

class GameServer;

inline constexpr std::string_view kServerUrlKey = "serverUrl";
inline constexpr std::string_view kDefaultServerUrl = "http://127.0.0.1:8080/";
inline constexpr std::string_view kDeviceSecretKey = "deviceSecret";
inline constexpr std::string_view kDeviceSecretHeader = "X-Device-Secret";
// The address of the server that last said it holds the money: the game starts in server
// play against it, before its first answer.
inline constexpr std::string_view kServerPlayKey = "serverPlayAt";

// The stored base address (a missing final "/" added); else the box server's; else the default.
std::string ServerAddress();
// The box server's address, "" when none runs. Set by BoxServer.
void SetBoxServerAddress(std::string address);

// The stored secret, "" before the server handed one out.
std::string StoredSecret();
// Keeps the secret a finished reply hands out (64 hex digits; anything else is ignored),
// saving the store when it changed.
void KeepHandedOutSecret(const WebRequest& reply);
// 64 hexadecimal digits.
bool IsSecret(std::string_view text);

// The game's server run inside the game: SQLite and the avatars in `dataDir`, on 127.0.0.1
// at a port the system picks, serving the three machines. While it lives, ServerAddress()
// answers its address (when no address is stored).
class BoxServer {
 public:
  // Nullptr with the reason in *error when it cannot start (the game then plays without it).
  static std::unique_ptr<BoxServer> Start(const std::filesystem::path& dataDir, std::string* error = nullptr);
  ~BoxServer();  // stops serving, commits what it took, closes the database
  BoxServer(const BoxServer&) = delete;
  BoxServer& operator=(const BoxServer&) = delete;
  const std::string& address() const { return address_; }

 private:
  BoxServer() = default;
  std::unique_ptr<GameServer> server_;
  std::string address_;
};

}  // namespace slots
