/* Preloaded into the game (LD_PRELOAD) to time launch to first frame from outside: the
   process ends as soon as its first frame is presented, so its wall time is that span.
   With FIRST_PRESENT_STAMP=1 it prints on stderr as it ends the wall clock in microseconds
   (to line up with the game's SLOTS_LAUNCH_TRACE=1 marks) and the main thread's nanoseconds
   run on a processor and waited for one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

typedef struct SDL_Renderer SDL_Renderer;

void SDL_RenderPresent(SDL_Renderer* renderer) {
  void (*real)(SDL_Renderer*) = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  if (real) real(renderer);
  const char* stamp = getenv("FIRST_PRESENT_STAMP");
  if (stamp && strcmp(stamp, "1") == 0) {
    struct timeval tv;
    gettimeofday(&tv, NULL);
    fprintf(stderr, "first present %lld\n", (long long)tv.tv_sec * 1000000 + tv.tv_usec);
    /* The main thread's time on a processor and waiting for one (ns), which a loaded machine
       changes less than the wall time. */
    FILE* f = fopen("/proc/thread-self/schedstat", "r");
    unsigned long long run = 0, wait = 0;
    if (f && fscanf(f, "%llu %llu", &run, &wait) == 2) fprintf(stderr, "main thread %llu %llu\n", run, wait);
    if (f) fclose(f);
  }
  _exit(0);
}
