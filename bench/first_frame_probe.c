/* Start-up probe for the window build: preloaded into the game, it reports on
 * standard error how long after the process started the first and second frames
 * (and the sixtieth) were handed to the display. Build: part of the bench
 * targets (libfirst_frame_probe.so); use:
 *   xvfb-run -a env LD_PRELOAD=build/bench/libfirst_frame_probe.so build/app/tanqueta --frames 60
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int frames;

static double since_boot(void) {
  struct timespec t;
  clock_gettime(CLOCK_BOOTTIME, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* The process's start, in seconds since boot: field 22 of /proc/self/stat. */
static double process_start(void) {
  char buf[4096];
  FILE* f = fopen("/proc/self/stat", "r");
  if (!f) return 0.0;
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  char* p = strrchr(buf, ')');
  if (!p) return 0.0;
  int field = 3;
  for (char* q = p + 2; *q; ++q) {
    if (*q != ' ') continue;
    if (++field == 22) return (double)strtoull(q + 1, NULL, 10) / (double)sysconf(_SC_CLK_TCK);
  }
  return 0.0;
}

void SDL_GL_SwapWindow(void* window) {
  static void (*real)(void*);
  if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  real(window);
  ++frames;
  if (frames <= 2 || frames == 60)
    fprintf(stderr, "frame %d shown %.0f ms after the process started\n", frames,
            (since_boot() - process_start()) * 1000.0);
}
