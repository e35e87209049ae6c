// One leaderboard record as the ranking server sends it, and the JSON array wrapper the
// server's reply comes in: {"Items": [ {...}, ... ]}.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace slots {

// Field names are the JSON member names, letter for letter. A member that is missing, or of
// another JSON type, leaves its field empty (0 for Level); other members are ignored.
struct UserRank {
  std::string User;    // device identifier of the row's player (another player's public id)
  std::string Name;    // display name
  std::string EXP;     // experience, shown as it comes
  int32_t Level = 0;   // a JSON number
  std::string Rank;    // 1-based position as decimal text; "1" is the leader
  std::string Credit;  // credit, shown as it comes
  std::string Avatar;  // "-1", a built-in index, or the identifier of an uploaded picture

  friend bool operator==(const UserRank&, const UserRank&) = default;
};

// Members in the field order above.
void to_json(nlohmann::ordered_json& j, const UserRank& r);
void from_json(const nlohmann::json& j, UserRank& r);

class JsonHelper {
 public:
  template <class T>
  struct Wrapper {
    std::vector<T> Items;
  };

  // The "Items" array of the JSON object in `json`. Empty for an empty text, a text that is
  // not one JSON object, and an object without an "Items" array; array entries that are not
  // objects are left out.
  template <class T>
  static std::vector<T> FromJson(std::string_view json) {
    std::vector<T> items;
    if (json.empty()) return items;
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (!doc.is_object()) return items;
    const auto it = doc.find("Items");
    if (it == doc.end() || !it->is_array()) return items;
    for (const nlohmann::json& entry : *it) {
      if (!entry.is_object()) continue;
      T item{};
      from_json(entry, item);
      items.push_back(std::move(item));
    }
    return items;
  }

  template <class T>
  static std::string ToJson(const std::vector<T>& array) {
    return ToJson(array, false);
  }
  // Indented with four spaces when prettyPrint is true.
  template <class T>
  static std::string ToJson(const std::vector<T>& array, bool prettyPrint) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const T& item : array) {
      nlohmann::ordered_json j;
      to_json(j, item);
      items.push_back(std::move(j));
    }
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["Items"] = std::move(items);
    return doc.dump(prettyPrint ? 4 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
};

}  // namespace slots
