#include "platform/settings.h"

#include <fcntl.h>

#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/random.h"
#include "platform/data_dir.h"
#include "support/temp_dir.h"

extern char** environ;

namespace slots {
namespace {

using test::ReadFile;
using test::WriteFile;

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

size_t CountLines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(Settings, ValuesSurviveSaveAndReload) {
  test::TempDir dir;
  const auto file = dir / "settings.json";
  {
    Settings s(file);
    s.SetInt("totalSpin", 101);
    s.SetInt("low", std::numeric_limits<int32_t>::min());
    s.SetInt("high", std::numeric_limits<int32_t>::max());
    s.SetString("mm", "6000000");
    s.SetString("playerName", "Zo\xC3\xAB \"the\" \\ 7\n\xF0\x9F\x8E\xB0");
    s.SetString("empty", "");
    EXPECT_TRUE(s.Save());
  }
  Settings s(file);
  EXPECT_EQ(s.GetInt("totalSpin", 0), 101);
  EXPECT_EQ(s.GetInt("low", 0), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(s.GetInt("high", 0), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(s.GetString("mm", "0"), "6000000");
  EXPECT_EQ(s.GetString("playerName", ""), "Zo\xC3\xAB \"the\" \\ 7\n\xF0\x9F\x8E\xB0");
  EXPECT_TRUE(s.HasKey("empty"));
  EXPECT_EQ(s.GetString("empty", "x"), "");
  EXPECT_FALSE(s.HasUnsavedChanges());
  // A successful save leaves no temporary file behind.
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::filesystem::path>{file});
}

TEST(Settings, MissingKeysAndOtherKindReadAsDefault) {
  test::TempDir dir;
  Settings s(dir / "settings.json");
  EXPECT_EQ(s.GetInt("playerLevel", 1), 1);
  EXPECT_EQ(s.GetString("playerAvatar", "-1"), "-1");
  EXPECT_FALSE(s.HasKey("playerLevel"));

  s.SetString("soffer", "12");
  EXPECT_EQ(s.GetInt("soffer", 7), 7);  // a text is not read as a number
  s.SetInt("soffer", 3);                // writing the other kind replaces it
  EXPECT_EQ(s.GetInt("soffer", 7), 3);
  EXPECT_EQ(s.GetString("soffer", "none"), "none");
}

TEST(Settings, DeletedKeyStaysDeletedAfterSave) {
  test::TempDir dir;
  const auto file = dir / "settings.json";
  {
    Settings s(file);
    s.SetInt("a", 1);
    s.SetInt("b", 2);
    ASSERT_TRUE(s.Save());
    s.DeleteKey("a");
    EXPECT_FALSE(s.HasKey("a"));
    ASSERT_TRUE(s.Save());
  }
  Settings s(file);
  EXPECT_FALSE(s.HasKey("a"));
  EXPECT_EQ(s.GetInt("b", 0), 2);
}

TEST(Settings, InvalidUtf8IsStoredAsReplacementCharacter) {
  test::TempDir dir;
  const auto file = dir / "settings.json";
  Settings s(file);
  s.SetString("playerName",
              "A\xFF"
              "B");
  // What the game reads now is what it will read after a restart.
  const std::string now = s.GetString("playerName");
  EXPECT_EQ(now,
            "A\xEF\xBF\xBD"
            "B");
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(Settings(file).GetString("playerName"), now);
}

TEST(Settings, FailedSaveKeepsOldFileAndChangesPending) {
  test::TempDir dir;
  // A regular file where the store's folder should be: nothing can be written under it.
  WriteFile(dir / "blocked", "x");
  const auto file = dir / "blocked" / "settings.json";
  Settings s(file);
  s.SetInt("totalSpin", 5);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(s.Save());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountLines(log), 1u) << log;
  EXPECT_TRUE(s.HasUnsavedChanges());

  std::filesystem::remove(dir / "blocked");
  std::filesystem::create_directory(dir / "blocked");
  EXPECT_TRUE(s.Save());
  EXPECT_EQ(Settings(file).GetInt("totalSpin", 0), 5);
}

struct DamagedCase {
  const char* what;
  std::string content;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }

class DamagedSettings : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedSettings, ReadsAsDefaultsAndKeepsTheFileAside) {
  // Text that is not a store at all; a store with one odd value is the OddValue cases.
  test::TempDir dir;
  const auto file = dir / "settings.json";
  WriteFile(file, GetParam().content);

  testing::internal::CaptureStderr();
  Settings s(file);
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_FALSE(s.HasKey("mm"));
  EXPECT_EQ(s.GetString("mm", "6000000"), "6000000");
  EXPECT_EQ(CountLines(log), 1u) << log;
  EXPECT_NE(log.find("damaged"), std::string::npos) << log;

  // The damaged file is kept, byte for byte, under another name.
  auto files = FilesIn(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].filename().string().find("settings.json.damaged-"), std::string::npos);
  EXPECT_EQ(ReadFile(files[0]), GetParam().content);
  EXPECT_NE(log.find(files[0].filename().string()), std::string::npos) << log;

  // The store goes on working, and a second damage never replaces the first copy.
  s.SetString("mm", "1");
  ASSERT_TRUE(s.Save());
  EXPECT_EQ(Settings(file).GetString("mm"), "1");
  WriteFile(file, GetParam().content);
  testing::internal::CaptureStderr();
  Settings again(file);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(FilesIn(dir.path()).size(), 2u);
  EXPECT_EQ(ReadFile(files[0]), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedSettings,
                         testing::Values(DamagedCase{"empty", ""}, DamagedCase{"not_json", "mm=6000000"},
                                         DamagedCase{"cut_short", "{\"mm\": \"6000000\", \"totalSpin\": 1"},
                                         DamagedCase{"array", "[1, 2]"},
                                         DamagedCase{"number_overflow", "{\"mm\": 1e400}"},
                                         DamagedCase{"binary", std::string("\0\x01\xFF{", 4)}),
                         [](const testing::TestParamInfo<DamagedCase>& p) { return std::string(p.param.what); });

// One value of a kind the store does not hold costs only itself: it is copied aside alone,
// and every other key reads as stored.
struct OddValueCase {
  const char* what;
  std::string value;        // as JSON in the file
  std::string readsAsText;  // what GetString gives for it; "" for nothing
};

void PrintTo(const OddValueCase& c, std::ostream* os) { *os << c.what; }

class OddValue : public testing::TestWithParam<OddValueCase> {};

TEST_P(OddValue, IsKeptAsideAloneAndTheOtherKeysRead) {
  test::TempDir dir;
  const auto file = dir / "settings.json";
  const std::string content = "{\"mm\": \"987654321\", \"totalSpin\": " + GetParam().value + ", \"playerLevel\": 12}";
  WriteFile(file, content);

  testing::internal::CaptureStderr();
  Settings s(file);
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(s.GetString("mm"), "987654321");
  EXPECT_EQ(s.GetInt("playerLevel", 1), 12);
  EXPECT_EQ(s.GetInt("totalSpin", -7), -7);
  EXPECT_EQ(s.GetString("totalSpin", ""), GetParam().readsAsText);
  EXPECT_EQ(s.HasKey("totalSpin"), !GetParam().readsAsText.empty());
  EXPECT_EQ(s.unreadable(), "");
  EXPECT_EQ(CountLines(log), 1u) << log;
  EXPECT_NE(log.find("\"totalSpin\""), std::string::npos) << log;

  // The file itself is as it was; beside it, the odd value alone, exactly.
  auto files = FilesIn(dir.path());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(ReadFile(file), content);
  const auto& aside = files[0] == file ? files[1] : files[0];
  EXPECT_NE(aside.filename().string().find("settings.json.damaged-"), std::string::npos);
  EXPECT_NE(log.find(aside.filename().string()), std::string::npos) << log;
  EXPECT_EQ(nlohmann::json::parse(ReadFile(aside)), nlohmann::json::parse("{\"totalSpin\": " + GetParam().value + "}"));

  // The next save writes the store as read; loading that is quiet and copies nothing more.
  ASSERT_TRUE(s.Save());
  testing::internal::CaptureStderr();
  Settings again(file);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(again.GetString("mm"), "987654321");
  EXPECT_EQ(FilesIn(dir.path()).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddValue,
    testing::Values(OddValueCase{"bool", "true", ""}, OddValueCase{"null", "null", ""},
                    OddValueCase{"object", "{\"a\": 1}", ""}, OddValueCase{"array", "[1, 2]", ""},
                    OddValueCase{"fraction", "1.5", "1.5"}, OddValueCase{"too_big", "2147483648", "2147483648"},
                    OddValueCase{"too_small", "-2147483649", "-2147483649"},
                    OddValueCase{"huge", "1000000000000", "1000000000000"},
                    // Every save would write it again.
                    OddValueCase{"oversized_text", "\"" + std::string(kMaxValueBytes, 'x') + "\"", ""}),
    [](const testing::TestParamInfo<OddValueCase>& p) { return std::string(p.param.what); });

// A value nested deeper than the store reads (100,000 deep it crashed every start: the copy
// aside was made by a serializer that recurses once a level) is copied aside exactly as the
// file had it, whatever it nests, and every other key reads as stored.
TEST(Settings, ADeeplyNestedValueIsSetAsideAsTheFileHadIt) {
  constexpr size_t kDepth = 100000;
  std::string objects;
  for (size_t i = 0; i < kDepth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(kDepth, '}');
  const std::string arrays = std::string(kDepth, '[') + "\"]\"" + std::string(kDepth, ']');
  for (const std::string& deep : {arrays, objects}) {
    test::TempDir dir;
    const auto file = dir / "settings.json";
    const std::string content = "{\"mm\": \"987654321\", \"spinHistory\":\n " + deep + " , \"playerLevel\": 12}";
    WriteFile(file, content);
    testing::internal::CaptureStderr();
    Settings s(file);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.GetString("mm"), "987654321");
    EXPECT_EQ(s.GetInt("playerLevel", 1), 12);
    EXPECT_FALSE(s.HasKey("spinHistory"));
    EXPECT_EQ(s.unreadable(), "");
    EXPECT_EQ(CountLines(log), 1u) << log.substr(0, 500);
    EXPECT_NE(log.find("\"spinHistory\""), std::string::npos) << log.substr(0, 500);

    auto files = FilesIn(dir.path());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(ReadFile(file), content);
    const auto& aside = files[0] == file ? files[1] : files[0];
    EXPECT_EQ(ReadFile(aside), "{\n  \"spinHistory\": " + deep + "\n}\n");

    ASSERT_TRUE(s.Save());
    testing::internal::CaptureStderr();
    Settings again(file);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(again.GetInt("playerLevel", 1), 12);
  }
  // As deep as the store reads is read; brackets inside texts do not count.
  const std::string most = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_FALSE(NestsTooDeep(most));
  EXPECT_TRUE(NestsTooDeep("[" + most + "]"));
  EXPECT_FALSE(NestsTooDeep("[\"" + std::string(1000, '[') + "\\\"\"]"));
  EXPECT_EQ(detail::ReadStoreText("{\"k\": " + most + "}").aside.size(), 1u);  // odd, but not too deep
}

// A file that is there but cannot be read now is not damage: it is neither moved nor
// replaced, and the store says why.
TEST(Settings, AFileThatCannotBeReadIsLeftAloneAndNeverWritten) {
  test::TempDir dir;
  const auto file = dir / "settings.json";
  std::filesystem::create_directory(file);  // read() fails with EISDIR
  testing::internal::CaptureStderr();
  {
    Settings s(file);
    EXPECT_NE(s.unreadable(), "");
    EXPECT_FALSE(s.HasKey("mm"));
    s.SetString("mm", "6000000");
    EXPECT_FALSE(s.Save());
    EXPECT_TRUE(s.HasUnsavedChanges());
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("cannot be read"), std::string::npos) << log;
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::filesystem::path>{file});
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

// Out of descriptors (the fault that once moved a player's wallet aside): the store file is
// kept byte for byte and nothing is written over it. In a child process, whose descriptor
// limit can be lowered without touching the other tests.
TEST(Settings, RunningOutOfDescriptorsIsNotDamage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  const auto file = dir / "settings.json";
  const std::string content = "{\"mm\": \"1000000000000\", \"totalSpin\": 5000}\n";
  WriteFile(file, content);
  EXPECT_EXIT(
      {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
        std::vector<int> held;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0 && held.size() < 1000;) held.push_back(fd);
        if (errno != EMFILE) std::_Exit(3);
        Settings s(file);
        const bool unreadable = !s.unreadable().empty();
        s.SetString("mm", "6000000");
        const bool refused = !s.Save();
        for (int fd : held) ::close(fd);
        std::_Exit(unreadable && refused ? 0 : 4);
      },
      testing::ExitedWithCode(0), "cannot be read");
  EXPECT_EQ(ReadFile(file), content);
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::filesystem::path>{file});
  EXPECT_EQ(Settings(file).GetString("mm"), "1000000000000");
}

TEST(Settings, AValueCanBeCopiedAsideBeforeItIsOverwritten) {
  test::TempDir dir;
  const auto file = dir / "settings.json";
  Settings s(file);
  EXPECT_EQ(s.KindOf("mm"), Settings::Kind::Absent);
  EXPECT_EQ(s.KeepValueAside("mm"), std::filesystem::path());
  const std::string odd = "12abc\x01\"" + std::string(3000, '9');
  s.SetString("mm", odd);
  s.SetInt("totalSpin", 3);
  EXPECT_EQ(s.KindOf("mm"), Settings::Kind::Text);
  EXPECT_EQ(s.KindOf("totalSpin"), Settings::Kind::Int);
  testing::internal::CaptureStderr();
  const auto first = s.KeepValueAside("mm");
  const auto second = s.KeepValueAside("mm");
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);  // a copy never replaces an earlier one
  for (const auto& copy : {first, second}) {
    EXPECT_EQ(nlohmann::json::parse(ReadFile(copy)), (nlohmann::json{{"mm", odd}}));
  }
  EXPECT_FALSE(std::filesystem::exists(file));  // the store itself is not saved by it
}

TEST(Settings, StoreLivesInTheDataFolder) {
  test::ScopedDataDir data;
  Settings::Store().SetString("playerName", "ANN");
  ASSERT_TRUE(Settings::Store().Save());
  EXPECT_EQ(Settings::Store().path(), data.path() / "settings.json");
  EXPECT_TRUE(std::filesystem::exists(data.path() / "settings.json"));

  Settings::ResetStore();
  EXPECT_EQ(Settings::Store().GetString("playerName", "PLAYER"), "ANN");
}

// --- A save interrupted by SIGKILL -------------------------------------------------------
//
// The child is this same test program, started again with SLOTS_SAVE_LOOP set: before
// main() runs it loads the store, then saves new states forever, writing one byte to the
// pipe after each save has returned. A fresh process (not a bare fork) keeps the child
// clear of any thread the test program may have started.

// The state numbered n: its fields all derive from n, and its size varies, so a torn or
// mixed file cannot pass for a whole one.
struct SaveState {
  static std::string Payload(int32_t n) {
    return std::string(1000 + static_cast<size_t>(n) * 7919 % 150000, static_cast<char>('a' + n % 26));
  }
  static void Apply(Settings& s, int32_t n) {
    s.SetInt("counter", n);
    s.SetString("payload", Payload(n));
    s.SetString("check", std::to_string(n * 3 + 1));
  }
};

[[noreturn]] void RunSaveLoop(const char* file, int ackFd) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  Settings s(file);
  int32_t n = s.GetInt("counter", 0);
  for (int i = 0; i < 1000000; ++i) {
    SaveState::Apply(s, ++n);
    if (!s.Save()) _exit(2);
    char ack = 's';
    if (::write(ackFd, &ack, 1) != 1) _exit(3);
  }
  _exit(0);
}

const bool kIsSaveLoopChild = [] {
  const char* file = std::getenv("SLOTS_SAVE_LOOP");
  const char* fd = std::getenv("SLOTS_SAVE_LOOP_FD");
  if (file && fd) RunSaveLoop(file, std::atoi(fd));
  return false;
}();

// Reads the file without touching it: the state number, or -1 when it is not a whole state.
int32_t WholeStateIn(const std::filesystem::path& file, std::string* why) {
  nlohmann::json doc = nlohmann::json::parse(ReadFile(file), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    *why = "not a JSON object";
    return -1;
  }
  if (doc.size() != 3 || !doc["counter"].is_number_integer() || !doc["payload"].is_string() ||
      !doc["check"].is_string()) {
    *why = "wrong members: " + doc.dump().substr(0, 200);
    return -1;
  }
  const int32_t n = doc["counter"].get<int32_t>();
  if (doc["payload"].get<std::string>() != SaveState::Payload(n) ||
      doc["check"].get<std::string>() != std::to_string(n * 3 + 1)) {
    *why = "fields from different states";
    return -1;
  }
  return n;
}

// Where in the save cycle a kill is aimed. The child's file events anchor the kill inside
// each step of a save; a seeded spin after the anchor spreads it further.
enum class KillPoint { AnyTime, TempCreated, TempWritten, TempClosed, Renamed, kCount };

struct FileEvents {
  int fd = -1;
  explicit FileEvents(const std::filesystem::path& dir) {
    fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
  }
  ~FileEvents() { ::close(fd); }

  void Drain() {
    alignas(inotify_event) char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
  }

  // Waits for the event that marks `point` (the child saves without pause, so it comes).
  bool WaitFor(KillPoint point) {
    const uint32_t mask = point == KillPoint::TempCreated   ? IN_CREATE
                          : point == KillPoint::TempWritten ? IN_MODIFY
                          : point == KillPoint::TempClosed  ? IN_CLOSE_WRITE
                                                            : IN_MOVED_TO;
    const std::string name = point == KillPoint::Renamed ? "settings.json" : "settings.json.tmp";
    alignas(inotify_event) char buffer[4096];
    for (int polls = 0; polls < 1000000; ++polls) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        std::this_thread::yield();
        continue;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((e->mask & mask) && e->len > 0 && name == e->name) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return false;
  }
};

TEST(SettingsCrash, KillDuringSaveLeavesOneWholeSavedState) {
  test::TempDir dir;
  const auto file = dir / "settings.json";
  {
    Settings first(file);
    SaveState::Apply(first, 0);
    ASSERT_TRUE(first.Save());
  }
  FileEvents events(dir.path());

  Random rng(20240611);
  constexpr int kKills = 50;
  int32_t saved = 0;  // the state the file must hold at least
  int midSave = 0;    // kills that left a temporary file behind (informative only)
  for (int kill = 0; kill < kKills; ++kill) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);

    std::string fileVar = "SLOTS_SAVE_LOOP=" + file.string();
    std::string fdVar = "SLOTS_SAVE_LOOP_FD=" + std::to_string(pipeFds[1]);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(fileVar.data());
    env.push_back(fdVar.data());
    env.push_back(nullptr);
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, exe, nullptr, nullptr, argv, env.data()), 0);
    ::close(pipeFds[1]);

    // Let it complete a few saves, then kill it at a seeded point of one of the next ones.
    const int waitAcks = rng.Range(1, 4);
    const auto point = static_cast<KillPoint>(rng.Range(0, static_cast<int>(KillPoint::kCount)));
    const int spins = point == KillPoint::AnyTime ? rng.Range(0, 400000) : rng.Range(0, 20000);
    int acks = 0;
    char buffer[256];
    while (acks < waitAcks) {
      ssize_t n = ::read(pipeFds[0], buffer, 1);
      ASSERT_EQ(n, 1) << "the saving child stopped on its own";
      ++acks;
    }
    events.Drain();
    if (point != KillPoint::AnyTime) {
      ASSERT_TRUE(events.WaitFor(point));
    }
    volatile uint32_t spin = 0;
    for (int i = 0; i < spins; ++i) spin = spin + 1;
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) acks += static_cast<int>(n);
    ::close(pipeFds[0]);

    if (std::filesystem::exists(dir / "settings.json.tmp")) ++midSave;
    std::string why;
    const int32_t state = WholeStateIn(file, &why);
    ASSERT_GE(state, 0) << "after kill " << kill << ": " << why;
    // Every acknowledged save is in; at most the one in flight went further.
    ASSERT_TRUE(state == saved + acks || state == saved + acks + 1)
        << "after kill " << kill << ": file holds state " << state << ", saves acknowledged up to " << saved + acks;
    saved = state;
  }
  // Nothing was ever taken for damaged.
  for (const auto& f : FilesIn(dir.path())) EXPECT_EQ(f.filename().string().find("damaged"), std::string::npos) << f;
  RecordProperty("kills_during_a_save", midSave);
  std::printf("%d of %d kills left a half-made temporary file\n", midSave, kKills);
}

}  // namespace
}  // namespace slots
