// slots_artgen: draws every picture and synthesises every sound of the game into an asset folder.
//
//   slots_artgen OUTDIR [--only TEXT] [--jobs N] [--timings]
//                                                    generate (only paths containing TEXT);
//                                                    --timings lists the slowest files
//   slots_artgen --check DIR                         verify every file of the asset table
//   slots_artgen --list                              print the asset table
//
// The output depends on nothing but this program: same bytes on every run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <stb/stb_image.h>

#include "assets.h"

namespace fs = std::filesystem;
using namespace slots::art;

namespace {

// Turns the asset table into files on a pool of threads, or checks or prints that table. The
// command line picks one of the three modes, and each walks the same table, so generating and
// checking agree on names and frame counts. Generation expands the table into one job per frame or
// sound, makes the folders, and lets the threads take jobs from a shared counter. Failures are
// collected and reported after all threads have joined. The exit code is 0 for success, 1 for
// failed or bad files and 2 for wrong usage.
struct Job {
  const AssetSpec* asset;
  int frame;
};

int generateAll(const fs::path& out, const std::string& only, unsigned jobs, bool timings) {
  auto started = std::chrono::steady_clock::now();
  std::vector<Job> work;
  for (const AssetSpec& a : assetTable()) {
    // The filter is a plain substring test on the table's path, not on the name of a single frame,
    // so a match brings in all frames of that asset.
    if (!only.empty() && a.path.find(only) == std::string::npos) continue;
    // The job keeps a pointer to the table's entry, so the table must outlive the workers. A sound
    // counts as one job, with frame 0.
    for (int f = 0; f < (a.isPicture ? a.frames : 1); ++f) work.push_back({&a, f});
  }
  // Folders first, on one thread: concurrent create_directories on shared parents can race.
  for (const Job& j : work) fs::create_directories((out / j.asset->file(j.frame)).parent_path());

  // Each fetch-and-add hands an index to exactly one thread, so no job is done twice and uneven
  // jobs balance themselves.
  std::atomic<size_t> next{0};
  std::mutex errorLock;
  std::vector<std::string> errors;
  // Sized before the threads start: each job writes only its own slot, so no lock is needed and
  // the vector never moves.
  std::vector<double> spent(work.size(), 0.0);
  auto worker = [&] {
    for (size_t i = next++; i < work.size(); i = next++) {
      const Job& j = work[i];
      auto jobStart = std::chrono::steady_clock::now();
      std::string path = (out / j.asset->file(j.frame)).string();
      bool ok = false;
      std::string why;
      // An exception that leaves a thread's function ends the whole program, so it is turned into
      // an error text for this file instead.
      try {
        if (j.asset->isPicture) {
          Image img = j.asset->picture(j.frame);
          // The tests run left to right, so a picture of the wrong size is never written.
          ok = img.width() == j.asset->width && img.height() == j.asset->height && img.writePng(path);
          if (!ok) why = "wrong size or not written";
        } else {
          ok = writeWav(path, j.asset->sound());
          if (!ok) why = "not written";
        }
      } catch (const std::exception& e) {
        why = e.what();
      }
      spent[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - jobStart).count();
      if (!ok) {
        std::lock_guard<std::mutex> lock(errorLock);
        errors.push_back(path + ": " + why);
      }
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < jobs; ++t) pool.emplace_back(worker);
  // Errors and timings may be read only after this, when no worker can still be writing them.
  for (std::thread& t : pool) t.join();

  // Threads finish in varying order; sorting gives the same report for the same failures.
  std::sort(errors.begin(), errors.end());
  for (const std::string& e : errors) std::fprintf(stderr, "slots_artgen: %s\n", e.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("slots_artgen: %zu files in %.2f s (%u threads)\n", work.size(), seconds, jobs);
  if (timings) {
    // Indexes are sorted rather than the times, so each time can still be matched with its job.
    std::vector<size_t> order(work.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return spent[a] > spent[b]; });
    // Summed over all threads, so it can be well above the elapsed time.
    double total = 0;
    for (double t : spent) total += t;
    std::printf("  %.2f s of work in all; slowest:\n", total);
    for (size_t k = 0; k < std::min<size_t>(15, order.size()); ++k)
      std::printf("  %7.3f s  %s\n", spent[order[k]], work[order[k]].asset->file(work[order[k]].frame).c_str());
  }
  return errors.empty() ? 0 : 1;
}

// Builds the number byte by byte, lowest first, whatever the machine's own order: 44 AC 00 00 in
// hex gives 44100. The casts come before the shifts because a high byte shifted as a signed int
// could overflow.
uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Empty when the picture is a whole PNG of the expected size with an alpha channel.
std::string checkPicture(const std::string& path, int w, int h) {
  std::ifstream in(path, std::ios::binary);
  unsigned char sig[8] = {};
  if (!in.read(reinterpret_cast<char*>(sig), 8)) return "missing or unreadable";
  static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (std::memcmp(sig, png, 8) != 0) return "not a PNG";
  int iw = 0, ih = 0, comp = 0;
  // Decoding the whole picture also catches a truncated or corrupt file.
  unsigned char* pixels = stbi_load(path.c_str(), &iw, &ih, &comp, 0);
  // The last argument of 0 above asks for no channel conversion, and `comp` receives the file's
  // own channel count.
  if (!pixels) return std::string("unreadable PNG: ") + stbi_failure_reason();
  // Only the sizes are needed from here on, and freeing now keeps the later returns free of leaks.
  stbi_image_free(pixels);
  if (iw != w || ih != h)
    return "is " + std::to_string(iw) + "x" + std::to_string(ih) + ", expected " + std::to_string(w) + "x" +
           std::to_string(h);
  if (comp != 4) return "not RGBA";
  return {};
}

// Empty when the sound is 44.1 kHz 16-bit mono PCM of the expected length and not silent.
std::string checkSound(const std::string& path, float minSeconds, float maxSeconds) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 44 is the smallest plain header: 12 bytes of RIFF, 24 of format chunk and 8 of data chunk
  // header. A missing file reads as empty and ends here too.
  if (b.size() < 44) return "missing or too short for a WAV header";
  if (std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return "not a RIFF/WAVE file";
  size_t pos = 12;
  bool haveFormat = false;
  const unsigned char* data = nullptr;
  size_t dataBytes = 0;
  // Walks the chunks by their sizes, so extra chunks before or between the two wanted ones are
  // skipped.
  while (pos + 8 <= b.size()) {
    uint32_t size = le32(b.data() + pos + 4);
    const unsigned char* body = b.data() + pos + 8;
    // The loop condition guarantees 8 bytes here, so the subtraction cannot wrap. Everything read
    // from `body` later relies on this test.
    if (size > b.size() - pos - 8) return "chunk runs past the end of the file";
    if (std::memcmp(b.data() + pos, "fmt ", 4) == 0) {
      // The fields below reach up to byte 15 of the chunk.
      if (size < 16) return "short format chunk";
      if (le16(body) != 1 || le16(body + 2) != 1 || le32(body + 4) != 44100 || le16(body + 14) != 16)
        return "not 44.1 kHz 16-bit mono PCM";
      haveFormat = true;
    } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
      data = body;
      dataBytes = size;
    }
    // Chunks are padded to an even length: a size of 5 advances by 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1);
  }
  if (!haveFormat || !data) return "no format or data chunk";
  size_t n = dataBytes / 2;
  float seconds = static_cast<float>(n) / 44100.0f;
  if (seconds < minSeconds || seconds > maxSeconds)
    return "lasts " + std::to_string(seconds) + " s, expected " + std::to_string(minSeconds) + " to " +
           std::to_string(maxSeconds);
  double sumSquares = 0;
  int peak = 0;
  for (size_t i = 0; i < n; ++i) {
    // The cast restores the sign, so FFFF in hex becomes -1. Widening to int lets abs handle
    // -32768.
    int v = static_cast<int16_t>(le16(data + i * 2));
    peak = std::max(peak, std::abs(v));
    sumSquares += static_cast<double>(v) * v;
  }
  // The floor of 1 avoids dividing by zero when the data chunk is empty. The result is a share of
  // full scale.
  double rms = std::sqrt(sumSquares / static_cast<double>(std::max<size_t>(n, 1))) / 32768.0;
  // Both tests are needed: a single click in a long silence can pass the peak but fails the
  // average.
  if (peak < 1000 || rms < 0.005) return "silent (peak " + std::to_string(peak) + ")";
  return {};
}

// Goes on after a bad file, so one run reports every problem. Files that are not in the table are
// not looked at.
int check(const fs::path& dir) {
  int files = 0, bad = 0;
  for (const AssetSpec& a : assetTable()) {
    for (int f = 0; f < (a.isPicture ? a.frames : 1); ++f) {
      std::string path = (dir / a.file(f)).string();
      std::string problem =
          a.isPicture ? checkPicture(path, a.width, a.height) : checkSound(path, a.minSeconds, a.maxSeconds);
      ++files;
      if (!problem.empty()) {
        ++bad;
        std::fprintf(stderr, "slots_artgen --check: %s: %s\n", path.c_str(), problem.c_str());
      }
    }
  }
  std::printf("slots_artgen --check: %d files, %d bad\n", files, bad);
  return bad == 0 ? 0 : 1;
}

void list() {
  for (const AssetSpec& a : assetTable()) {
    // The frame suffix is a temporary string, which lives until printf has returned.
    if (a.isPicture)
      std::printf("%-48s picture %4dx%-4d%s\n", a.path.c_str(), a.width, a.height,
                  a.frames > 1 ? (" x" + std::to_string(a.frames) + " frames").c_str() : "");
    else
      std::printf("%-48s sound   %.1f..%.1f s\n", a.path.c_str(), a.minSeconds, a.maxSeconds);
  }
}

int usage() {
  std::fprintf(stderr, "usage: slots_artgen OUTDIR [--only TEXT] [--jobs N] [--timings] | --check DIR | --list\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  if (args[0] == "--list") {
    list();
    return 0;
  }
  if (args[0] == "--check") return args.size() == 2 ? check(args[1]) : usage();
  std::string only;
  bool timings = false;
  // hardware_concurrency may return 0 when the count is unknown, and without the floor no worker
  // would start.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  for (size_t i = 1; i < args.size(); ++i) {
    // An option that needs a value matches only when one follows, so a trailing `--only` falls
    // through to the usage text.
    if (args[i] == "--only" && i + 1 < args.size()) {
      only = args[++i];
    } else if (args[i] == "--timings") {
      timings = true;
    } else if (args[i] == "--jobs" && i + 1 < args.size()) {
      // Text that is not a number reads as 0, and that and negative values become one thread.
      jobs = static_cast<unsigned>(std::max(1, std::atoi(args[++i].c_str())));
    } else {
      return usage();
    }
  }
  return generateAll(args[0], only, jobs, timings);
}
