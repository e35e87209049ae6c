// A store of keyed values that play commits to: 32-bit integers and texts, one kind a key.
// The game's settings store (platform/settings.h) is one; tests keep one in memory. Changes
// made between Begin and Commit are written in one save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace slots {

class KeyValueStore {
 public:
  enum class Kind { Absent, Int, Text };

  virtual ~KeyValueStore() = default;

  virtual int32_t GetInt(std::string_view key, int32_t def = 0) const = 0;
  virtual void SetInt(std::string_view key, int32_t value) = 0;
  virtual std::string GetString(std::string_view key, std::string_view def = "") const = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  virtual bool HasKey(std::string_view key) const = 0;
  virtual Kind KindOf(std::string_view key) const = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  // Keeps a copy of the key's value where a later write cannot reach it (an unreadable figure).
  virtual void SetAside(std::string_view key) = 0;
  // Why the store could not be read (then nothing may be written); "" when it could.
  virtual const std::string& unreadable() const = 0;

  // Opens a group of changes; groups nest, and the outermost Commit saves them all at once.
  virtual void Begin() = 0;
  // Closes the group: its one save is handed over (written in the background where the store
  // has a writer). The ticket tells the store when it is in the file; 0: nothing to wait for
  // (written at once, or an inner group).
  virtual int64_t Commit() = 0;
};

}  // namespace slots
