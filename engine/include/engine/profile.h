// Scoped timers for hot paths. TQ_PROFILE_SCOPE("name") adds the wall time of
// the enclosing scope to the counter of that name (a string literal); a build
// configured with -DTQ_PROFILE=ON compiles them in, any other build compiles
// them out to nothing. The window's renderer times its 3D view, its UI and its
// present this way, waiting for the GPU at each boundary so the split is real.
#pragma once

#include <chrono>

namespace tq::profile {

#if defined(TQ_PROFILE) && TQ_PROFILE
inline constexpr bool kEnabled = true;
#else
inline constexpr bool kEnabled = false;
#endif

struct Counter {
  const char* name = nullptr;
  double seconds = 0.0;
  long long calls = 0;
};

// Adds one timed call to the counter of `name` (the literal's address is its identity).
void add(const char* name, double seconds);
// The counter of that name (all zero if it never ran), and all of them.
Counter counter(const char* name);
int counter_count();
const Counter* counters();
void reset();

class Scope {
 public:
  explicit Scope(const char* name) : name_(name), start_(std::chrono::steady_clock::now()) {}
  ~Scope() {
    add(name_, std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  const char* name_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace tq::profile

#define TQ_PROFILE_CAT2(a, b) a##b
#define TQ_PROFILE_CAT(a, b) TQ_PROFILE_CAT2(a, b)
#if defined(TQ_PROFILE) && TQ_PROFILE
#define TQ_PROFILE_SCOPE(name) ::tq::profile::Scope TQ_PROFILE_CAT(tq_profile_scope_, __LINE__)(name)
#else
#define TQ_PROFILE_SCOPE(name) static_cast<void>(0)
#endif
