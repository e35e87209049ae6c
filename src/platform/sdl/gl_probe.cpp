/*
 * Decides whether OpenGL would be drawn by a graphics card or by the processor, trying cheap
 * evidence first. DetectGl reads environment variables and device nodes, which can only yield
 * Emulated or Unknown, and starts a child process only on Unknown. The child is this same
 * executable: a static initialiser sees the probe variable, prints the renderer string into a pipe
 * and exits before main. The parent waits for one full line up to a deadline, kills and reaps the
 * child, then classifies the text.
 */
#include "platform/sdl/gl_probe.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

extern char** environ;

namespace slots::sdl {
namespace {

constexpr const char* kProbeVariable = "SLOTS_GL_PROBE";

// In the child: the GL renderer string on stdout, then exit before main runs.
[[noreturn]] void RunProbeChild() {
  int status = 1;
  if (SDL_Init(SDL_INIT_VIDEO) == 0) {
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext ctx = w ? SDL_GL_CreateContext(w) : nullptr;
    using GetString = const unsigned char* (*)(unsigned int);
    auto glGetString = ctx ? reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")) : nullptr;
    constexpr unsigned int kGlRenderer = 0x1F01;
    if (const unsigned char* name = glGetString ? glGetString(kGlRenderer) : nullptr) {
      std::printf("%s\n", reinterpret_cast<const char*>(name));
      // Needed because _exit does not flush stdio, and output to a pipe is buffered: without it
      // the line would be lost.
      std::fflush(stdout);
      status = 0;
    }
  }
  _exit(status);  // no atexit handlers, no SDL teardown: the parent only wants the line
}

// Runs in every program that links the front end, before main; only the probe child acts.
[[maybe_unused]] const bool kProbeChild = [] {
  const char* v = std::getenv(kProbeVariable);
  if (v && std::strcmp(v, "1") == 0) RunProbeChild();
  return false;
}();

}  // namespace

// Matches substrings, case-sensitively, so the trailing newline and any version text in the
// probe's output do no harm.
bool IsEmulatedGlRenderer(std::string_view n) {
  return n.find("llvmpipe") != n.npos || n.find("softpipe") != n.npos || n.find("Software Rasterizer") != n.npos ||
         n.find("SwiftShader") != n.npos;
}

GlVerdict GlFromEnvironment(const std::function<const char*(const char*)>& getenv,
                            const std::function<bool(const std::string&)>& exists) {
  // Asked for SDL's own software renderer: no GL is wanted, so none is probed.
  if (const char* r = getenv("SDL_RENDER_DRIVER"); r && SDL_strcasecmp(r, "software") == 0) return GlVerdict::Emulated;
  if (const char* s = getenv("LIBGL_ALWAYS_SOFTWARE"); s && *s && std::strcmp(s, "0") != 0) return GlVerdict::Emulated;
  if (const char* g = getenv("GALLIUM_DRIVER");
      g && (std::strcmp(g, "llvmpipe") == 0 || std::strcmp(g, "softpipe") == 0))
    return GlVerdict::Emulated;
  // Looks for renderD128 to renderD131 and card0 to card3, stopping at the first node found.
  bool device = exists("/dev/nvidia0");
  for (int i = 0; i < 4 && !device; ++i)
    device = exists("/dev/dri/renderD" + std::to_string(128 + i)) || exists("/dev/dri/card" + std::to_string(i));
  // A device node does not prove that OpenGL uses it, so finding one gives Unknown, not Hardware.
  return device ? GlVerdict::Unknown : GlVerdict::Emulated;
}

GlVerdict ProbeGlInChild(int timeoutMs) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return GlVerdict::Unknown;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env;
  // Drops an inherited probe variable first, so the child cannot find an older value ahead of the
  // "1" added below.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, kProbeVariable, std::strlen(kProbeVariable)) != 0) env.emplace_back(*e);
  env.push_back(std::string(kProbeVariable) + "=1");
  std::vector<char*> envp;
  // These pointers go into the strings of env, which must not change or grow until the spawn is
  // done.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe";
  char* argv[] = {exe.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or a child that exits silently would give no end
  // of file and the loop would wait out the whole timeout.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return GlVerdict::Unknown;
  }
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Recomputed each round, so output arriving in pieces cannot stretch the total wait beyond
    // timeoutMs.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[256];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.find('\n') != std::string::npos) break;
  }
  close(out[0]);
  kill(pid, SIGKILL);  // done or too slow: either way it has nothing more to say
  int status = 0;
  // Reaps the child so that no zombie stays; the verdict rests on the text alone, not on this
  // status.
  waitpid(pid, &status, 0);
  // Without a newline the name may be cut short, so it is not judged.
  if (text.find('\n') == std::string::npos) return GlVerdict::Unknown;
  return IsEmulatedGlRenderer(text) ? GlVerdict::Emulated : GlVerdict::Hardware;
}

GlVerdict DetectGl() {
#ifdef __EMSCRIPTEN__
  return GlVerdict::Hardware;  // the browser's WebGL: it falls back to its own rasteriser itself
#else
  GlVerdict v = GlFromEnvironment([](const char* name) { return std::getenv(name); },
                                  [](const std::string& path) {
                                    std::error_code ec;
                                    // The error_code overload does not throw; a path that cannot
                                    // be examined counts as absent.
                                    return std::filesystem::exists(path, ec);
                                  });
  return v == GlVerdict::Unknown ? ProbeGlInChild() : v;
#endif
}

}  // namespace slots::sdl
