// Preloaded into the game by the crash test (LD_PRELOAD): counts the process's
// fsync and fdatasync calls, and its writes to the settings file and its
// journal, and ends it with SIGKILL as it starts the sync numbered by
// TQ_KILL_AT_SYNC or the write numbered by TQ_KILL_AT_WRITE (from 1): the
// write is then cut off before it lands, in the middle of its transaction.
// When TQ_SYNC_COUNT_FILE is set, a run that ends normally writes both counts
// there.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static atomic_long syncs;
static atomic_long writes;

static void count_sync(void) {
  const long n = atomic_fetch_add(&syncs, 1) + 1;
  const char* at = getenv("TQ_KILL_AT_SYNC");
  if (at && atol(at) == n) kill(getpid(), SIGKILL);
}

static int is_settings_file(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return strstr(path, "prefs.sqlite") != NULL;
}

static void count_write(int fd) {
  if (!is_settings_file(fd)) return;
  const long n = atomic_fetch_add(&writes, 1) + 1;
  const char* at = getenv("TQ_KILL_AT_WRITE");
  if (at && atol(at) == n) kill(getpid(), SIGKILL);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (!real) real = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
  count_write(fd);
  return real(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t offset) {
  static ssize_t (*real)(int, const void*, size_t, off64_t);
  if (!real) real = (ssize_t(*)(int, const void*, size_t, off64_t))dlsym(RTLD_NEXT, "pwrite64");
  count_write(fd);
  return real(fd, buf, count, offset);
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  count_sync();
  return real(fd);
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  count_sync();
  return real(fd);
}

__attribute__((destructor)) static void write_count(void) {
  const char* path = getenv("TQ_SYNC_COUNT_FILE");
  if (!path) return;
  FILE* out = fopen(path, "w");
  if (!out) return;
  fprintf(out, "%ld %ld\n", atomic_load(&syncs), atomic_load(&writes));
  fclose(out);
}
