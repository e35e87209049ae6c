/*
 * Works out the base address afresh on each call and keeps the device's secret in the settings
 * store; the box server's address lives in memory only, behind a mutex.
 */
#include "online/server_link.h"

#include <algorithm>
#include <mutex>

#include "platform/settings.h"

namespace slots {

namespace {

std::mutex boxMutex;
// Callers hold boxMutex, since this hands out a reference to the shared string.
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
  // Keeps the text non-empty, which back() below relies on.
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
  // An unchanged secret returns here, so ordinary replies cause no save.
  if (!IsSecret(handedOut) || handedOut == StoredSecret()) return;
  Settings::Store().SetString(kDeviceSecretKey, handedOut);
  Settings::Store().Save();
}

}  // namespace slots
