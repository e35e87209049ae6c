// The device's identity: one random identifier made on first use and kept in the data
// folder, so it stays the same for every later call and every later run on this device.
// The ranking server knows the player by it and names uploaded avatars after it.
#pragma once

#include <filesystem>
#include <string>

namespace slots {

// 32 lowercase hexadecimal digits (128 random bits from /dev/urandom), kept in
// DataPath("device_id"). Safe from any thread. If the file cannot be written the identifier
// still stays the same for the rest of this run (one log line on stderr says why).
std::string DeviceId();

// The same for an explicit folder, without the in-process memory: reads `dir`/device_id, or
// makes and stores a new one there. Two processes racing on a new folder end with one
// identifier. A damaged file is kept aside (see KeepAside) and replaced, with one log line.
std::string DeviceIdIn(const std::filesystem::path& dir);

// True for 32 lowercase hexadecimal digits.
bool IsDeviceId(std::string_view text);

}  // namespace slots
