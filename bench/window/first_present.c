/* Preloaded into the game (LD_PRELOAD) to time launch to first frame from outside: the
   process ends as soon as its first frame is presented, so its wall time is that span.
   With FIRST_PRESENT_STAMP=1 it prints the wall clock in microseconds on stderr as it ends
   (to line up with the game's SLOTS_LAUNCH_TRACE=1 marks). */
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
  }
  _exit(0);
}
