// The profile counters: a fixed table looked up by the name's address, so a
// timed scope never allocates. Names that do not fit are dropped.
#include "engine/profile.h"

#include <cstring>

namespace tq::profile {
namespace {

constexpr int kMaxCounters = 64;
Counter g_counters[kMaxCounters];
int g_count = 0;

Counter* find(const char* name) {
  for (int i = 0; i < g_count; ++i)
    if (g_counters[i].name == name || std::strcmp(g_counters[i].name, name) == 0)
      return &g_counters[i];
  return nullptr;
}

}  // namespace

void add(const char* name, double seconds) {
  Counter* c = find(name);
  if (!c) {
    if (g_count == kMaxCounters) return;
    c = &g_counters[g_count++];
    c->name = name;
  }
  c->seconds += seconds;
  ++c->calls;
}

Counter counter(const char* name) {
  if (const Counter* c = find(name)) return *c;
  return Counter{name, 0.0, 0};
}

int counter_count() { return g_count; }
const Counter* counters() { return g_counters; }

void reset() {
  for (int i = 0; i < g_count; ++i) g_counters[i] = Counter{};
  g_count = 0;
}

}  // namespace tq::profile
