// Two pieces of work timed in turn in one benchmark loop, A then B, so that
// both see the same machine at the same moment; the counters give each one's
// time an iteration and their ratio A/B. Work that belongs to neither (setting
// B up to match A) runs between them, untimed.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace tq::bench {

class SideBySide {
 public:
  template <class A, class Between, class B>
  void run(benchmark::State& state, A&& work_a, Between&& between, B&& work_b) {
    for (auto _ : state) {
      const auto t0 = clock::now();
      work_a();
      const auto t1 = clock::now();
      between();
      const auto t2 = clock::now();
      work_b();
      const auto t3 = clock::now();
      a_ += t1 - t0;
      b_ += t3 - t2;
    }
  }
  template <class A, class B>
  void run(benchmark::State& state, A&& work_a, B&& work_b) {
    run(state, work_a, [] {}, work_b);
  }

  // Counters `<a>_us`, `<b>_us` (each an iteration) and `ratio` (A over B).
  void report(benchmark::State& state, const std::string& a, const std::string& b) const {
    const double n = static_cast<double>(state.iterations());
    state.counters[a + "_us"] = std::chrono::duration<double, std::micro>(a_).count() / n;
    state.counters[b + "_us"] = std::chrono::duration<double, std::micro>(b_).count() / n;
    state.counters["ratio"] =
        std::chrono::duration<double>(a_).count() / std::chrono::duration<double>(b_).count();
  }

 private:
  using clock = std::chrono::steady_clock;
  clock::duration a_{}, b_{};
};

}  // namespace tq::bench
