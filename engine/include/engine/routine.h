// Timed routines: C++20 coroutines that run in steps with waits between them.
//
//   tq::Routine principal::home() {
//     co_await tq::wait_seconds(0.33f);   // game time, frozen at time scale 0
//     co_await tq::next_frame();
//     co_await tq::next_physics_step();
//   }
//   start_routine(home());  // runs at once up to the first wait
//
// A routine belongs to the object it was started on (its host) and ends with
// it; a member routine also ends when the object of its component is removed.
// A suspended routine never touches a removed object.
#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <type_traits>

#include "engine/handle.h"

namespace tq {

class Component;
class GameObject;

namespace detail {
struct RoutineRecord;
Handle routine_owner_handle(const Component& c);
// Routine frames come from free lists by size, so starting a routine in steady
// play reuses the memory of one that ended.
void* routine_frame_alloc(std::size_t size);
void routine_frame_free(void* p, std::size_t size) noexcept;
inline Handle routine_owner_handle(const Component* c) {
  return c ? routine_owner_handle(*c) : Handle{};
}
}  // namespace detail

class Routine {
 public:
  struct promise_type {
    promise_type() = default;
    // Member coroutines receive their object first: remember whose member it is.
    template <class Self, class... Args>
      requires requires(Self& s) { detail::routine_owner_handle(s); }
    explicit promise_type(Self&& self, Args&&...) : owner(detail::routine_owner_handle(self)) {}
    template <class Self, class... Args>
    explicit promise_type(Self&&, Args&&...) {}

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    static void* operator new(std::size_t size) { return detail::routine_frame_alloc(size); }
    static void operator delete(void* p, std::size_t size) noexcept {
      detail::routine_frame_free(p, size);
    }

    Handle owner;  // the component whose member this is (may be empty)
    detail::RoutineRecord* record = nullptr;
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  bool valid() const { return static_cast<bool>(h_); }
  std::coroutine_handle<promise_type> release() {
    auto h = h_;
    h_ = {};
    return h;
  }

 private:
  explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> h_;
};

// Starts `r` on `host`: it runs at once up to its first wait.
void start_routine(GameObject& host, Routine r);
// Ends every routine hosted on `host`.
void stop_routines(GameObject& host);
// Number of suspended routines (tests).
int routine_count();

namespace detail {
enum class WaitKind { kNone, kSeconds, kFrame, kPhysicsStep };
void set_wait(RoutineRecord* rec, WaitKind kind, double seconds);
}  // namespace detail

struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    detail::set_wait(h.promise().record, detail::WaitKind::kSeconds, seconds);
  }
  void await_resume() const noexcept {}
};
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    detail::set_wait(h.promise().record, detail::WaitKind::kFrame, 0);
  }
  void await_resume() const noexcept {}
};
struct NextPhysicsStep {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    detail::set_wait(h.promise().record, detail::WaitKind::kPhysicsStep, 0);
  }
  void await_resume() const noexcept {}
};

// Game-time wait: resumes in the first frame whose game clock has passed the
// wait (never in the frame it started); frozen while the time scale is 0.
inline WaitSeconds wait_seconds(double s) { return WaitSeconds{s}; }
inline NextFrame next_frame() { return {}; }
inline NextPhysicsStep next_physics_step() { return {}; }

}  // namespace tq
