// Opening one named panel of a machine scene for a picture of it (the screenshot mode's
// --panel): "Risk" with one card dealt, "Treasure" with two chests opened, "Daily",
// "Wheel", "CoinWheel" (mid-spin, its lights chasing), "Leaderboard" (once the server's ranking
// holds the player's own record) and "Paytable" on its page `page` (1 pays, 2 rules, 3 features,
// 4 lines). The bonus games' money callbacks are cut first, so a picture never gambles or
// credits anything, even on a player's own data folder.
#pragma once

#include <string>
#include <string_view>

namespace slots {

class Engine;

// The panel names OpenPanelForPicture knows.
inline constexpr std::string_view kPicturePanels[] = {"Risk",      "Treasure",    "Daily",   "Wheel",
                                                      "CoinWheel", "Leaderboard", "Paytable"};

// Opens `name` in the running machine scene and steps `engine` until it is on show. Returns ""
// or why it could not (no machine, no such panel or page).
std::string OpenPanelForPicture(std::string_view name, Engine& engine, int page = 1);

}  // namespace slots
