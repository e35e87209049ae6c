// The leaderboard's reading of a ranking reply on any bytes: whatever is read writes out and
// reads back the same, and every avatar value the rows would download names one path segment
// of the server's own form.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "online/ranking_controller.h"
#include "online/user_rank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::vector<slots::UserRank> items = slots::JsonHelper::FromJson<slots::UserRank>(body);
  if (items.empty()) return 0;
  if (slots::JsonHelper::FromJson<slots::UserRank>(slots::JsonHelper::ToJson(items)) != items) __builtin_trap();
  for (const slots::UserRank& r : items) {
    (void)slots::RankingController::ParseInt(r.Rank);
    if (!slots::RankingController::IsAvatarIdentifier(r.Avatar)) continue;
    if (slots::EncodePathSegment(r.Avatar) != r.Avatar) __builtin_trap();  // nothing to encode in an identifier
  }
  return 0;
}
