/*
 * Checks that machine files turn into the expected data, and that faulty ones are refused with an
 * error naming the file and the exact field. Several tests start from the JSON object built by
 * ValidMachine and send it as text through ParseMachineData, so the JSON parser and the field
 * checks run together. Others read the machine files of the source tree through LoadMachineData.
 * Pictures are looked up on disk when a test passes an asset folder along. The tests share no
 * mutable state, so they can run in any order.
 */
#include "rules/machine_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace slots {
namespace {

using nlohmann::json;

// Three parent_path calls climb from tests/rules/machine_data_test.cpp to the folder that holds
// tests and assets. The path comes from __FILE__ at compile time, so moving this file to another
// depth breaks it, and the source tree must still be there when the tests run.
const std::filesystem::path kMachineFolder =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "assets" / "machines";

// The smallest machine file the loader accepts.
json ValidMachine() {
  // Tests address symbols by position, so the order matters: 0 to 3 are Normal, 4 Scatter, 5 Wild,
  // 6 Other, 7 Bonus. There are exactly four Normal symbols, the minimum, so changing the role of
  // one is enough to make the file invalid.
  json symbols = json::array();
  const char* names[] = {"a", "b", "c", "d", "s", "w", "o", "x"};
  const char* roles[] = {"Normal", "Normal", "Normal", "Normal", "Scatter", "Wild", "Other", "Bonus"};
  for (int i = 0; i < 8; ++i) {
    symbols.push_back({{"name", names[i]},
                       {"role", roles[i]},
                       {"pays", {0, 0, 5, 10, 20}},
                       {"sprite", std::string("symbols/") + names[i] + ".png"},
                       {"gifPath", std::string("frames/") + names[i] + "/"}});
  }
  // Several lists sit right at their lower limit: two soundRandom entries, five pathTextWin
  // entries, one background. The wheel has a single reward of at most 500000, so raising it leaves
  // none. Cases below rely on this to cross a limit with one edit. In rules and features the outer
  // braces make an array holding one object; without them the value would be the object itself.
  return {
      {"gameID", "test"},
      {"title", "Test Machine"},
      {"symbols", symbols},
      {"backgrounds", {"bg0.png"}},
      {"rules", {{{"sprite", "rule0.png"}, {"description", "Line wins pay left to right."}}}},
      {"features", {{{"role", "Bonus"}, {"description", "The wheel."}, {"panel", "WheelPanel"}}}},
      {"wheel", {{{"name", "100K"}, {"reward", 100000}}, {{"name", "2M"}, {"reward", 2000000}}}},
      {"soundScatter", {"sounds/scatter1.wav"}},
      {"soundRandom", {"sounds/card_tick.wav", "sounds/expand.wav"}},
      {"spritesRandom", {"ui/card_fresh.png"}},
      {"pathTextWin", {"fx/a/", "fx/b/", "fx/c/", "fx/d/", "fx/e/"}},
      {"music", "music.wav"},
  };
}

// Writes the object out as text and parses it again, so a test can edit JSON values and still go
// through the loader's real entry point. The name "test.json" is what the error checks expect back
// from file().
MachineData Parse(const json& j, const std::optional<std::filesystem::path>& root = std::nullopt) {
  return ParseMachineData(j.dump(), "test.json", root);
}

TEST(MachineData, MinimalFileLoadsWithDefaults) {
  const MachineData m = Parse(ValidMachine());
  EXPECT_EQ(m.gameID, "test");
  ASSERT_EQ(m.symbols.size(), 8u);
  EXPECT_EQ(m.symbols[5].tyleStyle, TyleStyle::Wild);
  EXPECT_EQ(m.symbols[0].tylePay, (PayRow{0, 0, 5, 10, 20}));
  // ValidMachine leaves out soundCash, cellSize and cellScale; a missing sound gives an empty
  // string, and the two missing vectors give the defaults checked below.
  EXPECT_TRUE(m.symbols[0].soundCash.empty());
  EXPECT_EQ(m.wheel[1].Name, "2M");
  EXPECT_EQ(m.wheel[1].Reward, 2000000);
  EXPECT_EQ(m.cellSize, glm::vec3(1.6f, 1.4f, 1.0f));
  EXPECT_EQ(m.cellScale, glm::vec3(1.4f, 1.0f, 1.4f));
  const SymbolTable t = MakeSymbolTable(m);
  // The table's indices are positions in the symbol list, so they follow the order of the roles in
  // ValidMachine.
  EXPECT_EQ(t.scatterIndex, 4);
  EXPECT_EQ(t.wildIndex, 5);
  EXPECT_EQ(t.otherIndex, 6);
  EXPECT_EQ(t.bonusIndex, 7);
  EXPECT_EQ(t.normalCount, 4);

  json sized = ValidMachine();
  // Mixes whole numbers with a fraction on purpose: both kinds of JSON number must be accepted for
  // a float component.
  sized["cellSize"] = {2, 1.5, 1};
  EXPECT_EQ(Parse(sized).cellSize, glm::vec3(2.0f, 1.5f, 1.0f));
}

// One way to spoil a valid machine, together with the error it has to cause.
struct BadCase {
  const char* name;
  // Edits a fresh copy in place, so it may even replace the whole document, as the "not an object"
  // case does.
  std::function<void(json&)> spoil;
  // Full path of the field, compared exactly; empty when the document itself is at fault.
  const char* field;
  const char* problem;  // part of the message
};

TEST(MachineData, RejectsBadDataNamingTheFieldAndFile) {
  // Every case breaks one rule of an otherwise valid file, so the expected field is the one the
  // loader must name. Limits are probed just past the edge: 500001 for a small reward that may be
  // at most 500000, and kMaxPay + 1 for a pay. When the fault is in a list as a whole, the path
  // names the list; when it is in an entry, the path carries the index.
  const BadCase cases[] = {
      {"three Normal symbols", [](json& j) { j["symbols"][3]["role"] = "Scatter"; }, "symbols", "at least 4 Normal"},
      {"four pays",
       [](json& j) {
         j["symbols"][2]["pays"] = {0, 1, 2, 3};
       },
       "symbols[2].pays", "exactly 5"},
      {"pays not a list", [](json& j) { j["symbols"][2]["pays"] = 5; }, "symbols[2].pays", "expected an array"},
      {"fractional pay", [](json& j) { j["symbols"][1]["pays"][2] = 2.5; }, "symbols[1].pays[2]", "integer"},
      {"pay of 2^31 - 1", [](json& j) { j["symbols"][1]["pays"][4] = 2147483647; }, "symbols[1].pays[4]",
       "0 to 100000 line bets"},
      {"pay past the bound", [](json& j) { j["symbols"][0]["pays"][3] = kMaxPay + 1; }, "symbols[0].pays[3]",
       "0 to 100000"},
      {"negative pay", [](json& j) { j["symbols"][2]["pays"][2] = -1; }, "symbols[2].pays[2]", "0 to 100000"},
      {"unknown role", [](json& j) { j["symbols"][1]["role"] = "Joker"; }, "symbols[1].role", "unknown role \"Joker\""},
      {"role in lower case", [](json& j) { j["symbols"][5]["role"] = "wild"; }, "symbols[5].role", "unknown role"},
      {"missing sprite", [](json& j) { j["symbols"][0].erase("sprite"); }, "symbols[0].sprite", "missing"},
      {"sprite not a string", [](json& j) { j["symbols"][0]["sprite"] = 42; }, "symbols[0].sprite",
       "expected a string"},
      {"empty sprite", [](json& j) { j["symbols"][0]["sprite"] = ""; }, "symbols[0].sprite", "must not be empty"},
      {"missing gifPath", [](json& j) { j["symbols"][3].erase("gifPath"); }, "symbols[3].gifPath", "missing"},
      {"absolute path", [](json& j) { j["symbols"][0]["sprite"] = "/etc/passwd"; }, "symbols[0].sprite", "relative"},
      {"path leaving the folder", [](json& j) { j["music"] = "sounds/../../secret.wav"; }, "music", "must not leave"},
      {"misspelt field", [](json& j) { j["symbols"][0]["soundcash"] = "x.wav"; }, "symbols[0].soundcash",
       "unknown field"},
      {"duplicate name", [](json& j) { j["symbols"][1]["name"] = "a"; }, "symbols[1].name", "used twice"},
      {"no symbols", [](json& j) { j["symbols"] = json::array(); }, "symbols", "at least 1"},
      {"no backgrounds", [](json& j) { j["backgrounds"] = json::array(); }, "backgrounds", "at least 1"},
      {"background not a string", [](json& j) { j["backgrounds"][0] = true; }, "backgrounds[0]", "expected a string"},
      {"rule sprite missing", [](json& j) { j["rules"][0].erase("sprite"); }, "rules[0].sprite", "missing"},
      {"feature role unknown", [](json& j) { j["features"][0]["role"] = "Booster"; }, "features[0].role",
       "unknown role"},
      {"empty wheel", [](json& j) { j["wheel"] = json::array(); }, "wheel", "at least 1"},
      {"wheel without a small reward", [](json& j) { j["wheel"][0]["reward"] = 500001; }, "wheel", "at most 500000"},
      {"negative reward", [](json& j) { j["wheel"][0]["reward"] = -5; }, "wheel[0].reward", "negative"},
      {"reward beyond 32 bits", [](json& j) { j["wheel"][1]["reward"] = 3000000000LL; }, "wheel[1].reward", "32-bit"},
      {"one soundRandom", [](json& j) { j["soundRandom"] = {"a.wav"}; }, "soundRandom", "at least 2"},
      {"no soundScatter", [](json& j) { j["soundScatter"] = json::array(); }, "soundScatter", "at least 1"},
      {"short pathTextWin", [](json& j) { j["pathTextWin"].erase(4); }, "pathTextWin", "at least 5"},
      {"missing music", [](json& j) { j.erase("music"); }, "music", "missing"},
      {"cellSize of two",
       [](json& j) {
         j["cellSize"] = {1, 2};
       },
       "cellSize", "3 numbers"},
      {"not an object", [](json& j) { j = json::array(); }, "", "expected an object"},
      {"too many symbols",
       [](json& j) {
         // Adds kMaxSymbols entries to the eight already there, so the total is past the limit
         // whatever that constant is. The new names differ from one another and from the old ones;
         // otherwise the file would also break the rule against duplicate names.
         for (int i = 0; i < kMaxSymbols; ++i) {
           // Must be a copy, not a reference: push_back may move the array's storage while the
           // element is being added.
           json s = j["symbols"][0];
           s["name"] = "extra" + std::to_string(i);
           j["symbols"].push_back(s);
         }
       },
       "symbols", "at most 32"},
  };
  for (const BadCase& c : cases) {
    // Rebuilt for each case, so the damage done by one cannot leak into the next.
    json j = ValidMachine();
    c.spoil(j);
    try {
      Parse(j);
      // Reached only if the parser did not throw. The failure is non-fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const MachineDataError& e) {
      EXPECT_EQ(e.field(), c.field) << c.name << ": " << e.what();
      EXPECT_EQ(e.file(), "test.json") << c.name;
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << c.name << ": " << e.what();
      // With a start position of 0, rfind can match only at the very beginning, which makes this a
      // test that the message starts with the file name.
      EXPECT_EQ(std::string(e.what()).rfind("test.json: ", 0), 0u) << c.name << ": " << e.what();
    }
  }
}

// Faults of the text itself (a number out of range, a broken token) name their field too.
TEST(MachineData, AnyJsonErrorNamesTheFieldAndFile) {
  // These faults cannot be held in a json object, since 1e400 fits no double and "tru" is no value
  // at all. A marker string therefore takes the place of the value, and the raw characters are
  // swapped in after the object has been written out.
  struct Case {
    const char* name;
    std::function<void(json&)> mark;  // puts "@@" where the raw text goes
    const char* raw;
    const char* field;
    const char* problem;
  };
  // The first two raw values overflow a double on the positive and the negative side.
  // 18446744073709551616 is 2^64, one more than the largest unsigned 64-bit number, and must be
  // refused as not being an integer.
  const Case cases[] = {
      {"reward past any double", [](json& j) { j["wheel"][0]["reward"] = "@@"; }, "1e400", "wheel[0].reward", "1e400"},
      {"pay below any double", [](json& j) { j["symbols"][1]["pays"][2] = "@@"; }, "-1e400", "symbols[1].pays[2]",
       "-1e400"},
      {"cell size past a float",
       [](json& j) {
         // 1e39 is a valid double but lies above the largest float, about 3.4e38, so this reaches
         // the narrowing check and not the JSON parser's own limit.
         j["cellSize"] = {1, "@@", 1};
       },
       "1e39", "cellSize[1]", "range of a float"},
      {"cell scale past any double",
       [](json& j) {
         j["cellScale"] = {"@@", 1, 1};
       },
       "1e400", "cellScale[0]", "1e400"},
      {"reward past 64 bits", [](json& j) { j["wheel"][1]["reward"] = "@@"; }, "18446744073709551616",
       "wheel[1].reward", "integer"},
      {"broken token", [](json& j) { j["gameID"] = "@@"; }, "tru", "gameID", "not valid JSON"},
      {"broken number in a list",
       [](json& j) {
         // JSON demands a digit after the decimal point, so 1.e5 is a syntax error. The expected
         // index 1 shows that the position inside a list is tracked for faults in the text too.
         j["backgrounds"] = {"a.png", "@@"};
       },
       "1.e5", "backgrounds[1]", "not valid JSON"},
  };
  for (const Case& c : cases) {
    json j = ValidMachine();
    c.mark(j);
    std::string text = j.dump();
    // The search includes the quotes that dump puts around the marker. Replacing all four
    // characters leaves a bare token, as in "gameID":tru, where keeping the quotes would give a
    // harmless string.
    const size_t at = text.find("\"@@\"");
    // Stops here if a marker is missing, because replace would throw on a position of npos.
    ASSERT_NE(at, std::string::npos) << c.name;
    text.replace(at, 4, c.raw);
    try {
      ParseMachineData(text, "test.json");
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const MachineDataError& e) {
      EXPECT_EQ(e.field(), c.field) << c.name << ": " << e.what();
      EXPECT_EQ(e.file(), "test.json") << c.name;
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << c.name << ": " << e.what();
    } catch (const std::exception& e) {
      // An exception of another type is caught here, so the failure names the case and the loop
      // goes on.
      ADD_FAILURE() << c.name << ": threw something else: " << e.what();
    }
  }
}

TEST(MachineData, RejectsTextThatIsNotJson) {
  try {
    // The text breaks off where a value should follow.
    ParseMachineData("{\"gameID\": ", "broken.json");
    ADD_FAILURE() << "accepted";
  } catch (const MachineDataError& e) {
    EXPECT_EQ(e.file(), "broken.json");
    EXPECT_NE(std::string(e.what()).find("not valid JSON"), std::string::npos) << e.what();
  }
  // A file that cannot be opened is reported with the same exception type as bad contents, so
  // callers need a single catch.
  EXPECT_THROW(LoadMachineData("/nonexistent/folder/Game.json"), MachineDataError);
}

TEST(MachineData, ChecksPicturesAgainstTheAssetFolderWhenGiven) {
  test::TempDir assets("slots-machine-assets");
  const json machine = ValidMachine();
  // Pictures named outside the symbol list; the symbols' sprites are added from the JSON itself,
  // so they follow ValidMachine when it changes.
  std::vector<std::string> pictures = {"bg0.png", "rule0.png", "ui/card_fresh.png"};
  for (const json& s : machine["symbols"]) pictures.push_back(s["sprite"].get<std::string>());
  for (const std::string& p : pictures) {
    // Several pictures share a folder; create_directories accepts one that already exists.
    std::filesystem::create_directories((assets.path() / p).parent_path());
    // The content is plain text, not an image, so the check passes on a file's presence without
    // decoding it.
    std::ofstream(assets.path() / p) << "png";
  }
  // Baseline for the removals below. No sound, frame folder or effect path was created, so success
  // here also shows that those are not looked up.
  EXPECT_NO_THROW(Parse(machine, assets.path()));

  const std::pair<std::string, std::string> removals[] = {
      {"symbols/c.png", "symbols[2].sprite"},
      {"bg0.png", "backgrounds[0]"},
      {"rule0.png", "rules[0].sprite"},
      {"ui/card_fresh.png", "spritesRandom[0]"},
  };
  for (const auto& [file, field] : removals) {
    // Renamed rather than deleted so that it can be put back afterwards.
    std::filesystem::rename(assets.path() / file, assets.path() / (file + ".away"));
    try {
      Parse(machine, assets.path());
      ADD_FAILURE() << file << ": accepted";
    } catch (const MachineDataError& e) {
      EXPECT_EQ(e.field(), field) << e.what();
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
    // Runs whether or not the parser threw. If the picture stayed away, the next round would have
    // two missing files and could report the wrong field.
    std::filesystem::rename(assets.path() / (file + ".away"), assets.path() / file);
  }
  // Without an asset folder nothing is looked up.
  EXPECT_NO_THROW(Parse(machine));
}

struct RealMachine {
  const char* file;
  // Also the folder name inside the picture, frame, music and sound paths checked below.
  const char* id;
  const char* title;
  // Expected names in file order; the position is the symbol's index.
  std::vector<std::string> symbols;
};

TEST(MachineData, TheThreeMachinesLoad) {
  const RealMachine machines[] = {
      {"Game.json",
       "game",
       "Sunny Orchard",
       {"cherry", "lemon", "orange", "plum", "grape", "melon", "star", "wild", "clover", "chest"}},
      {"Game2.json",
       "game2",
       "Coral Deep",
       {"shell", "starfish", "fish", "crab", "seahorse", "turtle", "pearl", "trident", "compass", "anchor"}},
      {"Game3.json",
       "game3",
       "Star Voyage",
       {"moon", "planet", "comet", "rocket", "ufo", "astronaut", "blackhole", "galaxy", "fuel", "satellite"}},
  };
  std::vector<std::vector<PayRow>> payTables;
  for (const RealMachine& rm : machines) {
    SCOPED_TRACE(rm.file);
    // No asset folder is passed, so this test works even when the pictures have not been
    // generated.
    const MachineData m = LoadMachineData(kMachineFolder / rm.file);
    EXPECT_EQ(m.gameID, rm.id);
    EXPECT_EQ(m.title, rm.title);
    // Fatal on a mismatch, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(m.symbols.size(), rm.symbols.size());
    std::vector<PayRow> pays;
    for (size_t i = 0; i < m.symbols.size(); ++i) {
      const SymbolData& s = m.symbols[i];
      EXPECT_EQ(s.name, rm.symbols[i]);
      EXPECT_EQ(s.sprite, fmt::format("machines/{}/symbols/{}.png", rm.id, s.name));
      EXPECT_EQ(s.gifPath, fmt::format("machines/{}/frames/{}/", rm.id, s.name));
      // Normal symbols are left out, so their soundCash may hold anything without failing here.
      if (s.tyleStyle != TyleStyle::Normal) {
        EXPECT_EQ(s.soundCash, fmt::format("sounds/{}/{}.wav", rm.id, s.name));
      }
      pays.push_back(s.tylePay);
    }
    payTables.push_back(pays);

    const SymbolTable t = MakeSymbolTable(m);
    // Six Normal symbols take indices 0 to 5, so the four special ones follow at 6 to 9 in all
    // three machines.
    EXPECT_EQ(t.normalCount, 6);
    EXPECT_EQ(t.scatterIndex, 6);
    EXPECT_EQ(t.wildIndex, 7);
    EXPECT_EQ(t.otherIndex, 8);
    EXPECT_EQ(t.bonusIndex, 9);  // last: never rolled into the first and last reel
    // The wild pays most; every Normal pays for three or fewer.
    for (int32_t s = 0; s < t.totalSymbols; ++s) {
      if (s != t.wildIndex) {
        // Compares the pays for five of a kind and is strict: a symbol that merely ties with the
        // wild fails.
        EXPECT_LT(t.Pay(s, 5), t.Pay(t.wildIndex, 5)) << m.symbols[static_cast<size_t>(s)].name;
      }
      if (t.roles[static_cast<size_t>(s)] == TyleStyle::Normal) {
        EXPECT_GT(t.Pay(s, 3), 0);
      }
    }

    EXPECT_EQ(m.backgrounds.size(), 3u);
    EXPECT_GE(m.rules.size(), 2u);
    EXPECT_LE(m.rules.size(), 3u);
    ASSERT_EQ(m.wheel.size(), 12u);
    int large = 0;
    for (const WheelReward& w : m.wheel) large += IsLargeWheelReward(w.Reward) ? 1 : 0;
    EXPECT_GE(large, 2);
    std::vector<TyleStyle> featureRoles;
    for (const FeatureData& f : m.features) featureRoles.push_back(f.tyleStyle);
    // Vector equality also fixes the order of the features and rules out extra ones.
    EXPECT_EQ(featureRoles, (std::vector<TyleStyle>{TyleStyle::Wild, TyleStyle::Bonus, TyleStyle::Other}));
    EXPECT_EQ(m.music, fmt::format("machines/{}/music.wav", rm.id));
  }
  // Three comparisons are needed, since two tables that both differ from a third may still equal
  // each other.
  EXPECT_NE(payTables[0], payTables[1]);
  EXPECT_NE(payTables[1], payTables[2]);
  EXPECT_NE(payTables[0], payTables[2]);
}

// Once the build has generated the pictures, every picture a machine names must be there.
TEST(MachineData, GeneratedPicturesCoverTheMachines) {
  const char* dir = std::getenv("SLOTS_ASSET_DIR");
  // The first machine's symbol folder stands for the whole set. An unset variable gives a null
  // pointer, which has to be tested before a path is built from it.
  if (!dir || !std::filesystem::exists(std::filesystem::path(dir) / "machines" / "game" / "symbols")) {
    GTEST_SKIP() << "pictures not generated in this build";
  }
  for (const char* file : {"Game.json", "Game2.json", "Game3.json"}) {
    // Passing the folder turns on the picture lookup, so a single missing file makes the load
    // throw.
    EXPECT_NO_THROW(LoadMachineData(kMachineFolder / file, std::filesystem::path(dir))) << file;
  }
}

}  // namespace
}  // namespace slots
