/* Preloaded into the game (LD_PRELOAD) to time its frames from outside and to play it on slow
   storage:
   - every turn of the main thread's loop is timed from the end of one sleep (a paced sleep
     or a wait for input) to the start of the next; FRAME_TIMES_OUT names a file rewritten
     about once a second with the count, the longest, how many over 10 and 20 ms and a
     histogram (FRAME_TIMES_OUT.reset starts the count again);
   - FSYNC_DELAY_MS adds that many milliseconds to every fsync, as phone-class flash takes;
   - fsyncs and renames are counted on every thread (the same file, and once more when the
     process ends, so a run without a main-loop sleep, the headless runner, reports too).
   Build: cc -O2 -shared -fPIC -o frame_times.so frame_times.c -ldl */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int MainThread(void) { return (pid_t)syscall(SYS_gettid) == getpid(); }

static double lastWake = 0, lastDump = 0, longest = 0;
static long frames = 0, over20 = 0, over10 = 0;
static long buckets[8];              /* <2, <4, <8, <12, <16, <20, <33, more (ms) */
static long fsyncs = 0, renames = 0; /* any thread: a rough count is enough */

static void Write(const char* out) {
  FILE* f = fopen(out, "w");
  if (!f) return;
  fprintf(f, "frames %ld longest_ms %.1f over10 %ld over20 %ld\n", frames, longest * 1e3, over10, over20);
  fprintf(f, "ms <2 %ld <4 %ld <8 %ld <12 %ld <16 %ld <20 %ld <33 %ld more %ld\n", buckets[0], buckets[1], buckets[2],
          buckets[3], buckets[4], buckets[5], buckets[6], buckets[7]);
  fprintf(f, "fsyncs %ld renames %ld\n", __atomic_load_n(&fsyncs, __ATOMIC_RELAXED),
          __atomic_load_n(&renames, __ATOMIC_RELAXED));
  fclose(f);
}

__attribute__((destructor)) static void AtExit(void) {
  const char* out = getenv("FRAME_TIMES_OUT");
  if (out) Write(out);
}

static void Dump(double now) {
  const char* out = getenv("FRAME_TIMES_OUT");
  if (!out || now - lastDump < 1.0) return;
  lastDump = now;
  /* FRAME_TIMES_OUT.reset, made by the script, starts the count again. */
  char reset[4096];
  snprintf(reset, sizeof reset, "%s.reset", out);
  if (unlink(reset) == 0) {
    frames = over10 = over20 = 0;
    longest = 0;
    for (int i = 0; i < 8; ++i) buckets[i] = 0;
    __atomic_store_n(&fsyncs, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&renames, 0, __ATOMIC_RELAXED);
  }
  Write(out);
}

static int depth = 0; /* a wait for input may sleep inside: one sleep for the loop */

static void SleepStarts(void) {
  if (!MainThread() || depth++ > 0) return;
  const double now = Now();
  if (lastWake > 0) {
    const double ms = (now - lastWake) * 1e3;
    const double limits[7] = {2, 4, 8, 12, 16, 20, 33};
    int b = 0;
    while (b < 7 && ms >= limits[b]) ++b;
    ++buckets[b];
    ++frames;
    if (ms > 10) ++over10;
    if (ms > 20) ++over20;
    if (now - lastWake > longest) longest = now - lastWake;
  }
  Dump(now);
}

static void SleepEnds(void) {
  if (MainThread() && --depth == 0) lastWake = Now();
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request, struct timespec* remain) {
  static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
  if (!real)
    real = (int (*)(clockid_t, int, const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "clock_nanosleep");
  SleepStarts();
  const int r = real(clock, flags, request, remain);
  SleepEnds();
  return r;
}

int nanosleep(const struct timespec* request, struct timespec* remain) {
  static int (*real)(const struct timespec*, struct timespec*);
  if (!real) real = (int (*)(const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "nanosleep");
  SleepStarts();
  const int r = real(request, remain);
  SleepEnds();
  return r;
}

typedef union SDL_Event SDL_Event;
int SDL_WaitEventTimeout(SDL_Event* event, int timeout) {
  static int (*real)(SDL_Event*, int);
  if (!real) real = (int (*)(SDL_Event*, int))dlsym(RTLD_NEXT, "SDL_WaitEventTimeout");
  SleepStarts();
  const int r = real(event, timeout);
  SleepEnds();
  return r;
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  __atomic_add_fetch(&renames, 1, __ATOMIC_RELAXED);
  return real(from, to);
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  __atomic_add_fetch(&fsyncs, 1, __ATOMIC_RELAXED);
  const int r = real(fd);
  const char* delay = getenv("FSYNC_DELAY_MS");
  const int ms = delay ? atoi(delay) : 0;
  if (ms > 0) {
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    static int (*sleep)(const struct timespec*, struct timespec*);
    if (!sleep) sleep = (int (*)(const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "nanosleep");
    sleep(&t, NULL);
  }
  return r;
}
