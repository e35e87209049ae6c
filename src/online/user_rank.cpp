/*
 * Converts a leaderboard record to and from JSON. Writing emits all seven members; reading is
 * lenient, so one bad member costs its own field and not the record.
 */
#include "online/user_rank.h"

#include <limits>

namespace slots {

namespace {

std::string TextMember(const nlohmann::json& j, const char* name) {
  const auto it = j.find(name);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const UserRank& r) {
  j = nlohmann::ordered_json::object();
  j["User"] = r.User;
  j["Name"] = r.Name;
  j["EXP"] = r.EXP;
  j["Level"] = r.Level;
  j["Rank"] = r.Rank;
  j["Credit"] = r.Credit;
  j["Avatar"] = r.Avatar;
}

void from_json(const nlohmann::json& j, UserRank& r) {
  // Clears the old contents first, so a reused record keeps no stale fields.
  r = UserRank{};
  if (!j.is_object()) return;
  r.User = TextMember(j, "User");
  r.Name = TextMember(j, "Name");
  r.EXP = TextMember(j, "EXP");
  r.Rank = TextMember(j, "Rank");
  r.Credit = TextMember(j, "Credit");
  r.Avatar = TextMember(j, "Avatar");
  // A whole number that fits; anything else (text, a fraction, out of range) is 0.
  const auto level = j.find("Level");
  if (level == j.end()) return;
  // Parsed numbers without a minus sign are unsigned, so 2147483648 fails this upper bound and
  // Level stays 0, while -5 takes the signed branch, which needs only the lower bound.
  if (level->is_number_unsigned()) {
    const auto v = level->get<uint64_t>();
    if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) r.Level = static_cast<int32_t>(v);
  } else if (level->is_number_integer()) {
    const auto v = level->get<int64_t>();
    if (v >= std::numeric_limits<int32_t>::min()) r.Level = static_cast<int32_t>(v);
  }
}

}  // namespace slots
