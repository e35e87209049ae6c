// A store of keyed values that play commits to: 32-bit integers and texts, one kind a key.
// The game's settings store (platform/settings.h) is one; tests keep one in memory. Changes
// made between Begin and Commit are written in one save.
#pragma once

#include <cstddef>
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
  // Whether the key's value was set aside as damage when the store was read: it then reads as
  // absent, but is not one never stored.
  virtual bool SetAsideAtLoad(std::string_view key) const {
    (void)key;
    return false;
  }

  // Opens a group of changes; groups nest, and the outermost Commit saves them all at once.
  virtual void Begin() = 0;
  // Closes the group: its one save is handed over (written in the background where the store
  // has a writer). The ticket tells the store when it is in the file; 0: nothing to wait for
  // (written at once, or an inner group).
  virtual int64_t Commit() = 0;
};

// The deepest nesting of arrays and objects a store reads, in its file or in a JSON text kept
// in it (the spin records, the claims): deeper is damage, since whatever walks it could run out
// of stack.
inline constexpr int kMaxJsonDepth = 64;

// Whether a JSON text nests arrays and objects (outside strings) deeper than kMaxJsonDepth:
// quick and safe on any text, for a reader of a stored JSON text to ask before parsing it.
inline bool NestsTooDeep(std::string_view text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace slots
