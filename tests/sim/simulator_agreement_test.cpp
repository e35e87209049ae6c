// The simulator against the real game: the same machine played through the machine scene
// (the headless runner, in-process, with its per-spin log) and through the simulator must
// agree on what the player sees and gets: how often each symbol ends in each column of the
// evaluated window, how often a spin credits anything, how often the booster symbol is
// allowed (which depends on the booster's two minutes of game time), and the return to
// player with every money path play reaches: the treasure pick each wheel earns and, where a
// case gambles, the risk game's bet on every win it is offered for. When the risk game is
// offered and what a pick or a bet pays must also match the simulator's rules spin by spin. The two draw from different
// generators in different orders, so they agree in distribution only: every figure must lie within the confidence
// interval of the difference. The runner plays a few thousand spins (the scene is slow under the sanitizers); the
// simulator many more, so the interval is mostly the runner's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_dir.h"
#include "platform/settings.h"
#include "rules/machine_data.h"
#include "rules/treasure_rules.h"
#include "scenes/headless_runner.h"
#include "sim/simulator.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace slots {
namespace {

using Json = nlohmann::ordered_json;

// A per-spin figure (y per spin) as a ratio over rounds: the spins of one round (a paid spin
// and its free spins) hang together (a series repeats its expanding symbol), so the round,
// not the spin, is the independent unit of the interval.
struct RoundRatio {
  int64_t rounds = 0;
  double y = 0, n = 0, yy = 0, yn = 0, nn = 0;  // sums over rounds of y, n and their products

  void AddRound(double roundY, double roundN) {
    ++rounds;
    y += roundY;
    n += roundN;
    yy += roundY * roundY;
    yn += roundY * roundN;
    nn += roundN * roundN;
  }
  double Mean() const { return n > 0 ? y / n : 0.0; }
  // Spread of the rounds' residuals y - mean × n, per round, scaled to one spin.
  double Spread() const {
    if (rounds < 2 || n <= 0) return 0.0;
    const double m = Mean();
    const double residual = std::max(0.0, yy - 2 * m * yn + m * m * nn) / static_cast<double>(rounds - 1);
    return std::sqrt(residual) / (n / static_cast<double>(rounds));
  }
};

// Everything the test compares, for one source. A round's figures are gathered spin by spin
// and booked when the round ends.
class Tally {
 public:
  explicit Tally(int32_t symbols)
      : symbols_(symbols), counts_(static_cast<size_t>(kReelCount * symbols)), roundCounts_(counts_.size()) {}

  // `credit`: the spin's line, scatter and wheel credits; `bonus`: what its treasure pick and
  // its gamble added (a gamble's net may be negative).
  void AddSpin(const Window& window, double credit, bool allowOther, double bonus = 0, double gambled = 0,
               double net = 0) {
    ++roundSpins_;
    for (int32_t c = 0; c < kReelCount; ++c) {
      for (int32_t r = 0; r < kRowCount; ++r) {
        ++roundCounts_[static_cast<size_t>(c * symbols_ + window[static_cast<size_t>(WindowCell(c, r))])];
      }
    }
    roundHits_ += credit > 0;
    roundOther_ += allowOther;
    roundCredit_ += credit + bonus;
    roundGambled_ += gambled;
    roundNet_ += net;
  }
  // Ends the round; `totalBet` is the stake of its paid spin.
  void EndRound(double totalBet) {
    for (size_t i = 0; i < counts_.size(); ++i) counts_[i].AddRound(roundCounts_[i], roundSpins_);
    hit.AddRound(roundHits_, roundSpins_);
    allowOther.AddRound(roundOther_, roundSpins_);
    roundReturn.AddRound(roundCredit_ / totalBet, 1);
    gambleNet.AddRound(roundNet_ / totalBet, roundGambled_ / totalBet);
    spins += static_cast<int64_t>(roundSpins_);
    DropRound();
  }
  void DropRound() {
    std::fill(roundCounts_.begin(), roundCounts_.end(), 0.0);
    roundSpins_ = roundHits_ = roundOther_ = roundCredit_ = roundGambled_ = roundNet_ = 0;
  }
  // Cells of `symbol` in `column` per spin (0 to 3).
  const RoundRatio& Count(int32_t column, int32_t symbol) const {
    return counts_[static_cast<size_t>(column * symbols_ + symbol)];
  }

  int64_t spins = 0;       // spins of the booked rounds
  RoundRatio hit;          // spins with a credit, per spin
  RoundRatio allowOther;   // spins whose permissions allow the Other symbol, per spin
  RoundRatio roundReturn;  // credits of a round in total bets, per round: the return to player
  RoundRatio gambleNet;    // the gamble's net change per amount gambled

 private:
  int32_t symbols_;
  std::vector<RoundRatio> counts_;
  std::vector<double> roundCounts_;
  double roundSpins_ = 0, roundHits_ = 0, roundOther_ = 0, roundCredit_ = 0, roundGambled_ = 0, roundNet_ = 0;
};

// The scene's figure against the simulator's: the difference must lie within z standard
// errors. Both are taken to share the simulator's spread, which its many rounds measure well
// (the scene's own spread is 0 for an event it happened not to see).
::testing::AssertionResult Agree(const std::string& what, const RoundRatio& scene, const RoundRatio& sim, double z) {
  const double se =
      sim.Spread() * std::sqrt(1.0 / static_cast<double>(scene.rounds) + 1.0 / static_cast<double>(sim.rounds));
  const double diff = std::fabs(scene.Mean() - sim.Mean());
  if (diff <= z * se) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": scene " << scene.Mean() << ", simulator " << sim.Mean()
                                       << ", standard error " << se << " (" << diff / se << " standard errors apart)";
}

const SimMachine& Machine(const std::string& name) {
  static std::map<std::string, SimMachine> loaded;
  auto it = loaded.find(name);
  if (it != loaded.end()) return it->second;
  const auto dir = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "assets" / "machines";
  return loaded.emplace(name, MakeSimMachine(MachineRulesOf(LoadMachineData(dir / (name + ".json"))), name))
      .first->second;
}

struct AgreementCase {
  const char* scene;
  int32_t storedTotalSpin;  // the player's lifetime count when the scene starts: -1 or above 100
  int64_t sceneSpins;
  int64_t simRounds;
  uint64_t seed;
  float frameSeconds;  // the scene's frame: every wait of the game is a multiple of 0.05 s or longer
  const char* gamble;  // the risk game's bet on every win offered ("none": no gamble)
};

class SimulatorAgreement : public ::testing::TestWithParam<AgreementCase> {
 protected:
  ~SimulatorAgreement() override {
    SetDataDir({});
    Settings::ResetStore();
  }

  // The scene's spins through the headless runner's log, grouped into rounds as the
  // simulator groups them. A series the run cut short is left out of the rounds.
  Tally PlayScene(const AgreementCase& c, const SimMachine& machine) {
    SetDataDir(dir.path());
    Settings::ResetStore();
    Settings::Store().SetInt("totalSpin", c.storedTotalSpin);
    EXPECT_TRUE(Settings::Store().Save());

    HeadlessOptions o;
    o.scene = c.scene;
    o.spins = c.sceneSpins;
    o.seed = c.seed;
    o.dataDir = dir.path();
    o.balance = 1e15;  // never short of the stake: the simulator does not lower the bet
    o.frameSeconds = c.frameSeconds;
    o.gamble = c.gamble;
    o.server = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/";
    // A statistics run needs no durable saves: the store is written plainly, with no flush to disk.
    o.storeWriter = [](const std::filesystem::path& file, std::string_view bytes, std::string*) {
      test::WriteFile(file, bytes);
      return true;
    };
    std::ostringstream log;
    const HeadlessResult result = RunHeadless(o, &log);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_FALSE(result.stalled);

    Tally tally(machine.table.totalSymbols);
    std::istringstream in(log.str());
    bool inRound = false;
    int32_t freeSpinsLeft = 0;
    double totalBet = 0;
    int64_t spins = 0;
    for (std::string line; std::getline(in, line); ++spins) {
      const Json spin = Json::parse(line);
      const double stake = spin["stake"].get<double>();
      if (stake > 0) {
        if (inRound) tally.EndRound(totalBet);
        totalBet = stake;
        inRound = true;
      }
      Window window{};
      for (int32_t r = 0; r < kRowCount; ++r) {
        for (int32_t col = 0; col < kReelCount; ++col) {
          window[static_cast<size_t>(WindowCell(col, r))] =
              spin["window"][static_cast<size_t>(r)][static_cast<size_t>(col)];
        }
      }
      const Json& credits = spin["credits"];
      // The jackpot's credit comes from the server, which the simulator does not play.
      const double lineWin = credits["line"].get<double>(), scatter = credits["scatter"].get<double>();
      const double wheel = credits["wheel"].get<double>();
      const double gambled = spin["risk"]["gambled"].get<double>(), net = spin["risk"]["net"].get<double>();
      const double pick = spin["pick"]["credits"].get<double>();
      freeSpinsLeft = spin["freeSpinsLeft"];
      // The simulator's rules, spin by spin: a wheel earns a pick of chests up to the first
      // empty one; the risk game takes a paid spin's win of lines and scatters that opens no
      // wheel and starts no series, and a bet pays 2 W (colour) or 4 W (suit), or takes W back.
      const bool opensWheel = wheel > 0;
      EXPECT_EQ(spin["pick"]["chests"].get<int32_t>() > 0, opensWheel) << "spin " << spins;
      EXPECT_LE(pick, opensWheel ? (kTreasureChests - 1) * totalBet : 0.0);
      const bool offered =
          std::string(c.gamble) != "none" && stake > 0 && !opensWheel && freeSpinsLeft == 0 && lineWin + scatter > 0;
      EXPECT_EQ(gambled, offered ? lineWin + scatter : 0.0) << "spin " << spins;
      if (offered) {
        const double won = std::string(c.gamble) == "red" || std::string(c.gamble) == "black" ? 2.0 : 4.0;
        EXPECT_TRUE(net == -gambled || net == won * gambled) << net << " on " << gambled;
      }
      tally.AddSpin(window, lineWin + scatter + wheel, spin["permissions"]["allowOther"].get<bool>(), pick + net,
                    gambled, net);
    }
    if (inRound && freeSpinsLeft == 0) tally.EndRound(totalBet);
    EXPECT_EQ(spins, c.sceneSpins);
    return tally;
  }

  Tally PlaySimulator(const AgreementCase& c, const SimMachine& machine) {
    // The scene's count grows from the stored one (or stays at -1); the cases keep it within
    // one profile, so a fixed count plays the same profile.
    SimSession session(machine, 0, 9, c.storedTotalSpin, true, ChunkRandom(c.seed, 0));
    session.SetGamble(c.gamble);
    SimStats stats;
    std::vector<SimSpinRecord> records;
    Tally tally(machine.table.totalSymbols);
    for (int64_t i = 0; i < c.simRounds; ++i) {
      records.clear();
      session.PlayRound(stats, &records);
      for (const SimSpinRecord& r : records) {
        tally.AddSpin(r.window, r.line + r.scatter + r.wheel, r.permissions.allowOther, r.pick + r.risk, r.gambled,
                      r.risk);
      }
      tally.EndRound(session.totalBet());
    }
    return tally;
  }

  test::TempDir dir{"slots-agreement"};
  test::RefusingPort refusing;
};

TEST_P(SimulatorAgreement, SceneAndSimulatorAgree) {
  const AgreementCase& c = GetParam();
  const SimMachine& machine = Machine(c.scene);
  const Tally scene = PlayScene(c, machine);
  const Tally sim = PlaySimulator(c, machine);
  ASSERT_GT(scene.spins, c.sceneSpins * 9 / 10);

  // Fifty symbol-and-column figures, each within 3.89 standard errors (its 99.99 % interval),
  // so that all fifty together hold at the 99.5 % level (Bonferroni); the three headline
  // figures within their 99 % intervals. A fixed seed makes the test repeatable, and these
  // levels keep a change of the draw order (any rule change) from failing it by chance.
  const double zEach = 3.89;
  const double zHeadline = 2.58;
  for (int32_t col = 0; col < kReelCount; ++col) {
    for (int32_t s = 0; s < machine.table.totalSymbols; ++s) {
      EXPECT_TRUE(Agree("symbol " + std::to_string(s) + " in column " + std::to_string(col), scene.Count(col, s),
                        sim.Count(col, s), zEach));
    }
  }
  EXPECT_TRUE(Agree("hit frequency", scene.hit, sim.hit, zHeadline));
  EXPECT_TRUE(Agree("Other allowed", scene.allowOther, sim.allowOther, zHeadline));
  EXPECT_TRUE(Agree("return to player", scene.roundReturn, sim.roundReturn, zHeadline));
  if (std::string(c.gamble) != "none") {
    EXPECT_GT(scene.gambleNet.n, 0);
    EXPECT_TRUE(Agree("gamble net per amount gambled", scene.gambleNet, sim.gambleNet, zHeadline));
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, SimulatorAgreement,
                         ::testing::Values(AgreementCase{"Game", 1000, 3000, 150000, 21, 0.05f, "red"},
                                           AgreementCase{"Game3", -1, 1500, 100000, 22, 0.05f, "none"}),
                         [](const ::testing::TestParamInfo<AgreementCase>& p) {
                           return std::string(p.param.scene) +
                                  (p.param.storedTotalSpin == -1 ? "ProfileA" : "ProfileC");
                         });

}  // namespace
}  // namespace slots
