/*
 * Turns the JSON text of a machine file into a checked MachineData, and separately reduces such
 * data to the MachineRules that spins are decided by. The text is parsed into a JSON tree by a
 * handler that keeps a stack of the open containers, so a fault in the text can be placed at a
 * field. A reader then walks the finished tree from the top, handing the field path down as it
 * goes, and throws at the first fault, so a caller gets either a fully read machine or an
 * exception. The reduction to rules trusts its input's content and only caps the number of
 * symbols.
 */
#include "rules/machine_data.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "rules/treasure_rules.h"

namespace slots {

// The base class is initialised before the members, so the message is formatted while file and
// field still hold their text; the moves come afterwards. An empty field is left out together with
// its colon.
MachineDataError::MachineDataError(std::string file, std::string field, const std::string& problem)
    : std::runtime_error(field.empty() ? fmt::format("{}: {}", file, problem)
                                       : fmt::format("{}: {}: {}", file, field, problem)),
      file_(std::move(file)),
      field_(std::move(field)) {}

namespace {

using nlohmann::json;

// The library gives integers and fractions the same type name, so 1.5 in an integer field is
// reported as "expected an integer, found number".
std::string JsonKind(const json& j) { return j.type_name(); }

// Walks one machine file; every failure names the file and the field's path in it.
class Reader {
 public:
  Reader(std::string source, const std::optional<std::filesystem::path>& assetRoot)
      : source_(std::move(source)), assetRoot_(assetRoot) {}

  // Being noreturn lets callers use a value straight after its check without an else branch, as
  // Role does when it dereferences its lookup result.
  [[noreturn]] void Fail(const std::string& field, const std::string& problem) const {
    throw MachineDataError(source_, field, problem);
  }

  // An empty parent stands for the top level and adds no dot: "" with "wheel" gives "wheel", while
  // "symbols[2]" with "pays" gives "symbols[2].pays". Static, like Item, because
  // FieldTrackingParser builds paths without a Reader.
  static std::string Field(const std::string& parent, std::string_view key) {
    return parent.empty() ? std::string(key) : fmt::format("{}.{}", parent, key);
  }
  static std::string Item(const std::string& parent, size_t i) { return fmt::format("{}[{}]", parent, i); }

  // The list must hold the optional keys too. This rejects extra keys only; an absent required key
  // is found later by Member.
  void OnlyKeys(const json& obj, const std::string& field, std::initializer_list<std::string_view> keys) const {
    for (const auto& [key, value] : obj.items()) {
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) Fail(Field(field, key), "unknown field");
    }
  }

  // The callers use this for its throw and ignore the returned reference. It has to run before
  // OnlyKeys and Member, which take an object for granted.
  const json& Object(const json& j, const std::string& field) const {
    if (!j.is_object()) Fail(field, fmt::format("expected an object, found {}", JsonKind(j)));
    return j;
  }

  // The result refers into the parsed tree, so it is valid only while that tree lives and is
  // unchanged.
  const json& Member(const json& obj, std::string_view key, const std::string& parent) const {
    const auto it = obj.find(key);
    if (it == obj.end()) Fail(Field(parent, key), "missing");
    return *it;
  }

  // A minimum of 0 still requires the key itself: "rules": [] passes, a file without "rules" fails
  // as missing.
  const json& Array(const json& obj, std::string_view key, const std::string& parent, size_t minimum,
                    std::string_view what) const {
    const std::string field = Field(parent, key);
    const json& j = Member(obj, key, parent);
    if (!j.is_array()) Fail(field, fmt::format("expected an array, found {}", JsonKind(j)));
    if (j.size() < minimum) {
      Fail(field, fmt::format("needs at least {} {}, found {}", minimum, what, j.size()));
    }
    return j;
  }

  std::string String(const json& j, const std::string& field) const {
    if (!j.is_string()) Fail(field, fmt::format("expected a string, found {}", JsonKind(j)));
    std::string s = j.get<std::string>();
    // Path relies on this when it calls front() on the result.
    if (s.empty()) Fail(field, "must not be empty");
    return s;
  }

  std::string StringField(const json& obj, std::string_view key, const std::string& parent) const {
    return String(Member(obj, key, parent), Field(parent, key));
  }

  // A resource path inside the asset folder: relative, forward slashes, never leaving the folder.
  std::string Path(const json& j, const std::string& field) const {
    std::string s = String(j, field);
    // Joining an absolute path to the asset root with operator/ would discard the root, hence no
    // leading slash. The colon test also stops drive prefixes such as "C:".
    if (s.front() == '/' || s.find('\\') != std::string::npos || s.find(':') != std::string::npos) {
      Fail(field, fmt::format("\"{}\" must be a relative path with forward slashes", s));
    }
    std::stringstream parts(s);
    // Whole path components are compared, so "a/../b" is refused while "a..b/c" passes.
    for (std::string part; std::getline(parts, part, '/');) {
      if (part == "..") Fail(field, fmt::format("\"{}\" must not leave the asset folder", s));
    }
    return s;
  }

  std::string PathField(const json& obj, std::string_view key, const std::string& parent) const {
    return Path(Member(obj, key, parent), Field(parent, key));
  }

  std::string Picture(const json& j, const std::string& field) const {
    std::string s = Path(j, field);
    if (assetRoot_) {
      std::error_code ec;
      // The error_code overload does not throw, so a file that cannot be examined is reported as
      // not found, with its field, instead of escaping as a filesystem error.
      if (!std::filesystem::is_regular_file(*assetRoot_ / s, ec)) {
        Fail(field, fmt::format("picture \"{}\" not found in {}", s, assetRoot_->string()));
      }
    }
    return s;
  }

  std::string PictureField(const json& obj, std::string_view key, const std::string& parent) const {
    return Picture(Member(obj, key, parent), Field(parent, key));
  }

  // The library stores non-negative integers as unsigned and negative ones as signed, and both
  // count as integers here; 3.0 is a float and is refused.
  int32_t Int(const json& j, const std::string& field) const {
    if (!j.is_number_integer()) Fail(field, fmt::format("expected an integer, found {}", JsonKind(j)));
    // Unsigned values are compared before any signed conversion. Read as int64_t,
    // 18446744073709551615 would become -1 and pass the range test below.
    if (j.is_number_unsigned()) {
      if (j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        Fail(field, "out of the 32-bit range");
      }
      return static_cast<int32_t>(j.get<uint64_t>());
    }
    const int64_t v = j.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      Fail(field, "out of the 32-bit range");
    }
    return static_cast<int32_t>(v);
  }

  TyleStyle Role(const json& obj, const std::string& parent) const {
    const std::string field = Field(parent, "role");
    const std::string name = String(Member(obj, "role", parent), field);
    const auto role = TyleStyleFromName(name);
    if (!role) Fail(field, fmt::format("unknown role \"{}\" (Normal, Scatter, Wild, Bonus or Other)", name));
    return *role;
  }

  // Serves top-level lists only, since the parent path is empty. With pictures false an entry is
  // checked for its form but not for existence.
  std::vector<std::string> Paths(const json& obj, std::string_view key, size_t minimum, bool pictures) const {
    const json& list = Array(obj, key, "", minimum, minimum == 1 ? "entry" : "entries");
    std::vector<std::string> out;
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string field = Item(std::string(key), i);
      out.push_back(pictures ? Picture(list[i], field) : Path(list[i], field));
    }
    return out;
  }

  // Whole numbers are accepted as well as fractions, so [1, 2, 3] is valid.
  glm::vec3 Vec3(const json& j, const std::string& field) const {
    if (!j.is_array() || j.size() != 3) Fail(field, "expected an array of 3 numbers");
    glm::vec3 v{};
    for (int i = 0; i < 3; ++i) {
      const json& n = j[static_cast<size_t>(i)];
      if (!n.is_number()) Fail(Item(field, static_cast<size_t>(i)), "expected a number");
      const double d = n.get<double>();
      // The test must precede the cast, because converting a double beyond the float range is
      // undefined; 1e39 stops here. Negating <= makes a NaN fail too.
      if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) {
        Fail(Item(field, static_cast<size_t>(i)), "out of the range of a float");
      }
      v[i] = static_cast<float>(d);
    }
    return v;
  }

  // Members are read in a fixed order and the first fault throws, so a symbol with several faults
  // reports one of them per load.
  SymbolData Symbol(const json& j, const std::string& field) const {
    Object(j, field);
    OnlyKeys(j, field, {"name", "role", "pays", "sprite", "gifPath", "soundCash", "fxSquare"});
    SymbolData s;
    s.name = StringField(j, "name", field);
    s.tyleStyle = Role(j, field);
    const std::string paysField = Field(field, "pays");
    const json& pays = Member(j, "pays", field);
    if (!pays.is_array()) Fail(paysField, fmt::format("expected an array, found {}", JsonKind(pays)));
    // tylePay is a fixed array of kPayEntries, so the exact count is what keeps the index k below
    // in bounds.
    if (pays.size() != static_cast<size_t>(kPayEntries)) {
      Fail(paysField,
           fmt::format("needs exactly {} entries (pay for 1 to 5 symbols), found {}", kPayEntries, pays.size()));
    }
    // Entry k is the pay for k + 1 symbols: with [0, 0, 5, 20, 100], three of the symbol pay 5
    // line bets.
    for (size_t k = 0; k < pays.size(); ++k) {
      const std::string payField = Item(paysField, k);
      s.tylePay[k] = Int(pays[k], payField);
      // A pay past this would carry a balance past what the store keeps exactly within a few
      // spins, and every spin after that would be refused.
      if (s.tylePay[k] < 0 || s.tylePay[k] > kMaxPay) {
        Fail(payField, fmt::format("must be 0 to {} line bets, found {}", kMaxPay, s.tylePay[k]));
      }
    }
    s.sprite = PictureField(j, "sprite", field);
    // gifPath names a folder, which the regular-file test in Picture would refuse, so only the
    // path rules apply.
    s.gifPath = PathField(j, "gifPath", field);
    // To have no clip or effect the key must be left out; an empty string is refused by String.
    if (j.contains("soundCash")) s.soundCash = PathField(j, "soundCash", field);
    if (j.contains("fxSquare")) s.fxSquare = StringField(j, "fxSquare", field);
    return s;
  }

  MachineData Machine(const json& root) const {
    Object(root, "");
    OnlyKeys(root, "",
             {"gameID", "title", "symbols", "backgrounds", "rules", "features", "wheel", "soundScatter", "soundRandom",
              "spritesRandom", "pathTextWin", "music", "cellSize", "cellScale"});
    MachineData m;
    m.gameID = StringField(root, "gameID", "");
    m.title = StringField(root, "title", "");

    const json& symbols = Array(root, "symbols", "", 1, "symbol");
    // MachineRulesOf stops at kMaxSymbols, so a longer list would lose its last symbols there
    // without notice.
    if (symbols.size() > static_cast<size_t>(kMaxSymbols)) {
      Fail("symbols", fmt::format("holds {} symbols, at most {} are supported", symbols.size(), kMaxSymbols));
    }
    std::set<std::string> names;
    // Column 0 shows three cells and so at most three different Normal symbols; with four in the
    // table at least one is always absent from it.
    int normals = 0;
    for (size_t i = 0; i < symbols.size(); ++i) {
      const std::string field = Item("symbols", i);
      SymbolData s = Symbol(symbols[i], field);
      // The set keeps its own copy of the name, and s is moved from only after this check and the
      // role count.
      if (!names.insert(s.name).second) Fail(Field(field, "name"), fmt::format("\"{}\" is used twice", s.name));
      if (s.tyleStyle == TyleStyle::Normal) ++normals;
      m.symbols.push_back(std::move(s));
    }
    // The line blocker needs a Normal symbol that none of column 0's three cells shows.
    if (normals < 4) Fail("symbols", fmt::format("needs at least 4 Normal symbols, found {}", normals));

    m.backgrounds = Paths(root, "backgrounds", 1, true);

    const json& rules = Array(root, "rules", "", 0, "pages");
    for (size_t i = 0; i < rules.size(); ++i) {
      const std::string field = Item("rules", i);
      Object(rules[i], field);
      OnlyKeys(rules[i], field, {"sprite", "description"});
      // Braced items are evaluated left to right, so a fault in sprite is reported before one in
      // description.
      m.rules.push_back({PictureField(rules[i], "sprite", field), StringField(rules[i], "description", field)});
    }

    const json& features = Array(root, "features", "", 0, "entries");
    for (size_t i = 0; i < features.size(); ++i) {
      const std::string field = Item("features", i);
      Object(features[i], field);
      OnlyKeys(features[i], field, {"role", "description", "panel"});
      m.features.push_back({Role(features[i], field), StringField(features[i], "description", field),
                            StringField(features[i], "panel", field)});
    }

    const json& wheel = Array(root, "wheel", "", 1, "reward");
    bool small = false;
    for (size_t i = 0; i < wheel.size(); ++i) {
      const std::string field = Item("wheel", i);
      Object(wheel[i], field);
      OnlyKeys(wheel[i], field, {"name", "reward"});
      WheelReward w{StringField(wheel[i], "name", field),
                    Int(Member(wheel[i], "reward", field), Field(field, "reward"))};
      if (w.Reward < 0) Fail(Field(field, "reward"), "must not be negative");
      // One small reward is enough, and a reward equal to the limit counts.
      small = small || w.Reward <= kWheelSmallReward;
      m.wheel.push_back(std::move(w));
    }
    // Three wheel spins in four re-draw until they find a reward of at most 500,000.
    if (!small) Fail("wheel", fmt::format("needs a reward of at most {}", kWheelSmallReward));

    m.soundScatter = Paths(root, "soundScatter", 1, false);
    m.soundRandom = Paths(root, "soundRandom", 2, false);
    m.spritesRandom = Paths(root, "spritesRandom", 0, true);
    m.pathTextWin = Paths(root, "pathTextWin", 5, false);
    m.music = PathField(root, "music", "");
    // Without the key the default from MachineData stays. The contains test has to come first,
    // because indexing a const object with an absent key is undefined.
    if (root.contains("cellSize")) m.cellSize = Vec3(root["cellSize"], "cellSize");
    if (root.contains("cellScale")) m.cellScale = Vec3(root["cellScale"], "cellScale");
    return m;
  }

 private:
  std::string source_;
  // Empty turns off the check that pictures exist; the rules on the form of a path still apply.
  std::optional<std::filesystem::path> assetRoot_;
};

// Builds the document like json::parse, and knows at every moment which field it is in, so
// that any error of the text (syntax, a number out of range) names its field.
class FieldTrackingParser : public nlohmann::json_sax<json> {
 public:
  // Complete only when sax_parse has returned true; after an error it holds what was read up to
  // that point.
  json root;
  std::string errorField;  // where the text went wrong ("" for the top level)
  std::string errorText;   // what went wrong, for the player's log

  bool null() override { return Put(nullptr); }
  bool boolean(bool v) override { return Put(v); }
  bool number_integer(number_integer_t v) override { return Put(v); }
  bool number_unsigned(number_unsigned_t v) override { return Put(v); }
  bool number_float(number_float_t v, const string_t&) override { return Put(v); }
  bool string(string_t& v) override { return Put(std::move(v)); }
  bool binary(binary_t&) override { return false; }  // not produced by JSON text
  bool start_object(std::size_t) override { return Open(json::object()); }
  // The key waits in the innermost frame until Slot uses it for the value that follows. It stays
  // there afterwards, so a missing comma is reported at the member before it.
  bool key(string_t& k) override {
    frames_.back().key = k;
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_array() override { return Close(); }
  // Rebuilds the path from the open frames, outermost first, and returns false to end the parse.
  bool parse_error(std::size_t, const std::string& token, const nlohmann::json::exception& e) override {
    std::string field;
    for (size_t i = 0; i < frames_.size(); ++i) {
      const Frame& f = frames_[i];
      if (f.value->is_object()) {
        if (f.key) field = Reader::Field(field, *f.key);
      } else {
        // An array with a deeper frame holds that container as its last element, hence n - 1; in
        // the innermost array the faulty element is not stored yet, hence n. If the third pay of
        // the second symbol is malformed, symbols has size 2 and gives [1], pays has size 2 and
        // gives [2]: "symbols[1].pays[2]".
        const size_t n = f.value->size();
        field = Reader::Item(field, i + 1 < frames_.size() && n > 0 ? n - 1 : n);
      }
    }
    errorField = field;
    // 406: a number that no double holds (1e400); the rest are faults of the syntax.
    errorText =
        e.id == 406 ? fmt::format("number out of range: {}", token) : fmt::format("not valid JSON ({})", e.what());
    return false;
  }

 private:
  struct Frame {
    json* value;
    std::optional<std::string> key;  // the member being read, in an object
  };

  // Where the next value goes. Pointers stay valid: a container is only appended to while
  // it is the innermost one.
  json* Slot() {
    if (frames_.empty()) return &root;
    Frame& f = frames_.back();
    // A repeated key finds the existing member, so the later value replaces the earlier one.
    if (f.value->is_object()) return &(*f.value)[f.key.value_or(std::string())];
    // The null is a placeholder that gives the caller an element to point at; Put and Open
    // overwrite it at once.
    f.value->push_back(nullptr);
    return &f.value->back();
  }
  bool Put(json v) {
    *Slot() = std::move(v);
    return true;
  }
  bool Open(json v) {
    json* slot = Slot();
    *slot = std::move(v);
    // The frame points at the container inside the tree, not at v, so later children land in the
    // document itself.
    frames_.push_back({slot, std::nullopt});
    return true;
  }
  bool Close() {
    frames_.pop_back();
    return true;
  }

  std::vector<Frame> frames_;
};

}  // namespace

MachineData ParseMachineData(std::string_view text, std::string_view source,
                             const std::optional<std::filesystem::path>& assetRoot) {
  const Reader reader{std::string(source), assetRoot};
  FieldTrackingParser parser;
  // Text left over after the top-level value is an error too; no frame is open by then, so it is
  // reported without a field.
  if (!json::sax_parse(text.begin(), text.end(), &parser)) {
    reader.Fail(parser.errorField, parser.errorText);
  }
  // MachineDataError is not a json::exception, so the reader's own errors pass through this block
  // unchanged.
  try {
    return reader.Machine(parser.root);
  } catch (const json::exception& e) {
    // The reader checks every kind before it reads a value; this only keeps a slip from
    // ending the program.
    reader.Fail("", fmt::format("unexpected JSON ({})", e.what()));
  }
}

MachineData LoadMachineData(const std::filesystem::path& file, const std::optional<std::filesystem::path>& assetRoot) {
  // Binary mode hands the bytes to the parser without newline translation.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw MachineDataError(file.string(), "", "cannot be opened");
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) throw MachineDataError(file.string(), "", "cannot be read");
  return ParseMachineData(text.str(), file.string(), assetRoot);
}

// Builds the full rules and keeps the table alone, so both functions always agree on it; the wheel
// is copied along the way.
SymbolTable MakeSymbolTable(const MachineData& machine) { return MachineRulesOf(machine).table; }

MachineRules MachineRulesOf(const MachineData& machine) {
  std::vector<TyleStyle> roles;
  std::vector<PayRow> pays;
  // Both lists grow together, so entry i of each describes symbol i and their lengths match, as
  // the table builder asserts. The cap matters for a MachineData that was filled without the
  // parser.
  for (size_t i = 0; i < machine.symbols.size() && i < static_cast<size_t>(kMaxSymbols); ++i) {
    roles.push_back(machine.symbols[i].tyleStyle);
    pays.push_back(machine.symbols[i].tylePay);
  }
  MachineFeatures features;
  for (const FeatureData& f : machine.features) {
    features.bonusPanel = features.bonusPanel || f.tyleStyle == TyleStyle::Bonus;
    // The comparison adds 1 or 0: one Bonus and two Other entries give bonusPanel true and
    // otherPanels 2.
    features.otherPanels += f.tyleStyle == TyleStyle::Other;
  }
  features.soundScatterCount = static_cast<int32_t>(machine.soundScatter.size());
  features.treasureChests = kTreasureChests;  // every machine scene has the treasure pick
  // The wheel is passed by value, so the builder moves from a copy and the machine keeps its own.
  return BuildMachineRules(roles, pays, machine.wheel, features);
}

}  // namespace slots
