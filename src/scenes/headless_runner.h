// The headless runner: plays N spins of one machine scene in auto mode with no window and
// reports the ledger as JSON. It is the logic of `slots --headless` (app/slots), kept here so
// tests can run it in-process.
//
//   slots --headless --scene NAME --spins N --seed S --data-dir DIR
//         [--balance B] [--bet RUNG] [--lines L] [--server URL] [--log FILE] [--take-offers]
//         [--gamble none|red|black|diamonds|hearts|spade|clubs]
//
// The data folder holds the settings store (fresh or existing). --balance stores "mm"
// before the scene starts; --bet and --lines set the rung and the active paylines after
// start-up; --server sets the server base address setting. Game time advances frame by
// frame with no sleeping; when the wheel opens its spin button is pressed. With --gamble BET,
// after every paid spin with a win the risk button is pressed, that one bet is placed, and the
// win is collected when the bet wins. The treasure pick (which follows every fortune wheel)
// opens its chests in order until the game ends. The run stops
// after N spins (free spins count as spins; the last spin's wheel, if it opens one, is
// played first; free spins still left are not played now but stay stored, and the next run on
// the same data folder plays them first) or earlier when no spin can start (balance below the
// smallest stake) or when the machine halts (its store could not be read or saved: "halted: "
// and the player's message), which "stoppedBy" says. Every spin is decided and committed in one save at
// its press, so a run killed at any moment leaves the store at a spin boundary. The run holds
// the data folder (LockDataDir) from start to end: a second run on it is refused.
//
// Report keys: "scene", "seed", "spins", "stoppedBy" (null or a reason), "startBalance",
// "finalBalance", "storedMm", "stakes", "credits" {"line", "scatter", "wheel", "jackpot",
// other kinds}, "freeSpinsPlayed", "features" {"freeSpinAwards", "addedAwards", "boosters",
// "wheels", "fiveWildLines", "bigWins"}, "symbols" [{"name", "role", "pays"}]. The ledger
// holds: startBalance - stakes + sum(credits) = finalBalance = storedMm. It counts only what
// was saved: when saves fail (a full disk), the spins after the last one written are left out.
// "serverPlay" is true when the server held the money (--server naming a slots-server
// --server-play): then every figure is the server's answers, startBalance the balance it held
// at the start, and storedMm the data folder's own figure, which play leaves alone.
//
// Spin log (one JSON object per line, per spin, flushed as it is written): "spin", "totalSpin", "permissions",
// "window" (three rows of five symbol indices, row 0 first), "keepCheck", "indexRandom",
// "lanes", "bet", "lines" [{"payline", "symbol", "count", "pay"}], "scatters", "bonus",
// "other", "stake", "freeSpinsLeft", "credits", "balance" (just before the next spin starts),
// "risk" {"gambled": the win gambled (0 when none), "net": the balance change the risk game
// made}, "pick" {"chests": opened, "credits": paid}. "credits" of the report and of each line
// always list "risk" (net) and "pick".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/settings.h"

namespace slots {

struct HeadlessOptions {
  std::string scene;                  // "Game", "Game2" or "Game3"
  int64_t spins = 0;                  // spins to play, >= 0
  uint64_t seed = 0;                  // seeds Random::Game()
  std::filesystem::path dataDir;      // the player's data folder (created if missing)
  std::optional<double> balance;      // stored as "mm" before the scene starts
  std::optional<int32_t> bet;         // rung 0..10
  std::optional<int32_t> lines;       // active paylines 1..9
  std::optional<std::string> server;  // server base address (http:// or https://)
  std::string gamble = "none";        // the risk game's bet after a paid win, or "none"
  // Game seconds of one frame. The machine asks for 60 frames per second; every wait of the
  // game is a multiple of 0.05 s or longer, so coarser frames change when things happen by
  // at most one frame and never their order.
  float frameSeconds = 1.0f / 60.0f;
  // Safety net against a stalled machine: game seconds without progress (a column landing,
  // an evaluation, a wheel step) before the run stops with stoppedBy "stalled".
  double maxIdleSeconds = 600;
  // Takes the free top-up whenever one is offered (the balance cannot cover the smallest stake
  // and four hours of wall-clock time have passed since the last one); the report's "credits"
  // count it as "topUp".
  bool takeOffers = false;
  // How the settings store's file is written; empty: durably (Settings::SetFileWriter). A
  // test that needs no durable saves (a statistics run) puts a plain write in; others record
  // every state written, or fill the disk.
  Settings::FileWriter storeWriter;
  // Called right after each spin's save (for tests that read the store at spin boundaries).
  std::function<void()> afterCommit;
  // Called after every frame of play (for tests that watch every state the store is saved in).
  std::function<void()> afterFrame;
};

// Checks the values (not their syntax, which the command line parser does). Returns "" when
// they are usable, otherwise a message naming the flag: an unknown scene, a negative spin
// count, an empty data folder, a balance that is negative or not finite, a rung outside
// 0..10, lines outside 1..9, a server address that is not http:// or https://, a gamble that
// is not one of the bets or "none".
std::string CheckHeadlessOptions(const HeadlessOptions& options);

struct HeadlessResult {
  bool ok = false;  // false: `error` says why, nothing was played
  std::string error;
  bool stalled = false;           // the run stopped because the machine made no progress
  nlohmann::ordered_json report;  // the report object (see the top of the file) when ok
};

// Runs a whole headless session on a fresh engine (the caller must not have one). The spin
// log, when `spinLog` is given, receives one line per spin as it completes. Sets the data
// folder and the settings store for the process (it is left pointing at options.dataDir).
HeadlessResult RunHeadless(const HeadlessOptions& options, std::ostream* spinLog = nullptr);

}  // namespace slots
