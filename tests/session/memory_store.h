// A store kept in memory for the money tests: each outermost Commit is one save.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "base/key_value_store.h"

namespace slots::test {

// Writes land in the map at once, outside a Begin/Commit pair too; the pair only counts nesting
// and saves, so nothing is buffered or rolled back. Tests set and inspect the public fields
// directly.
class MemoryStore final : public KeyValueStore {
 public:
  // An entry holding text yields `def` just as an absent one does; no conversion is tried.
  int32_t GetInt(std::string_view key, int32_t def = 0) const override {
    auto it = values.find(key);
    return it != values.end() && std::holds_alternative<int32_t>(it->second) ? std::get<int32_t>(it->second) : def;
  }
  void SetInt(std::string_view key, int32_t value) override { values[std::string(key)] = value; }
  std::string GetString(std::string_view key, std::string_view def = "") const override {
    auto it = values.find(key);
    return it != values.end() && std::holds_alternative<std::string>(it->second) ? std::get<std::string>(it->second)
                                                                                 : std::string(def);
  }
  void SetString(std::string_view key, std::string_view value) override {
    values[std::string(key)] = std::string(value);
  }
  bool HasKey(std::string_view key) const override { return values.count(key) > 0; }
  Kind KindOf(std::string_view key) const override {
    auto it = values.find(key);
    if (it == values.end()) return Kind::Absent;
    return std::holds_alternative<int32_t>(it->second) ? Kind::Int : Kind::Text;
  }
  // Erases by iterator, because erasing by a string_view key needs C++23.
  void DeleteKey(std::string_view key) override {
    if (auto it = values.find(key); it != values.end()) values.erase(it);
  }
  // Only notes the key; the value stays in `values`, and a repeated call adds it again.
  void SetAside(std::string_view key) override { aside.push_back(std::string(key)); }
  const std::string& unreadable() const override { return unreadable_; }
  void Begin() override { ++depth; }
  // With two Begins, the first Commit lowers depth to 1 and returns 0; the second reaches 0 and
  // returns the new save count.
  int64_t Commit() override {
    if (--depth > 0) return 0;
    return ++saves;
  }

  // The transparent std::less<> lets find and count take a string_view without building a string.
  std::map<std::string, std::variant<int32_t, std::string>, std::less<>> values;
  std::vector<std::string> aside;
  std::string unreadable_;
  int depth = 0;
  int64_t saves = 0;  // outermost commits so far (each one save; its ticket)
};

}  // namespace slots::test
