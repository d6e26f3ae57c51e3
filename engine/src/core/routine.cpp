// The routine scheduler: records in start order, resumed by the frame loop.
#include "engine/routine.h"

#include <memory>
#include <vector>

#include "core/routine_internal.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/time.h"

namespace tq {
namespace detail {

// Keeps running coroutines as records in start order and resumes them when their wait is over.
// start_routine runs a routine at once up to its first suspension; set_wait notes what it waits
// for, and the resume_* calls pick the records whose wait has ended. Stopping a routine or
// removing its host or owner just marks records dead; compact destroys the frames later, once no
// routine is on the call stack. Ended records and freed frames are kept for reuse.
struct RoutineRecord {
  std::coroutine_handle<Routine::promise_type> h;
  Handle host;
  Handle owner;
  WaitKind kind = WaitKind::kNone;
  double until = 0;
  int64_t wait_frame = 0;  // frame in which the wait began
  bool dead = false;
  bool running = false;
};

// The deadline is in scaled game time, so a time scale of 0 holds back waits for seconds.
void set_wait(RoutineRecord* rec, WaitKind kind, double seconds) {
  if (!rec) return;
  rec->kind = kind;
  rec->wait_frame = Time::frame_count();
  rec->until = Time::time() + seconds;
}

}  // namespace detail

namespace {

using detail::RoutineRecord;
using detail::WaitKind;

// Held by pointer because each promise keeps the address of its record, which must not change when
// the vector grows or is compacted.
std::vector<std::unique_ptr<RoutineRecord>>& records() {
  static std::vector<std::unique_ptr<RoutineRecord>> r;
  return r;
}
// Records of ended routines, kept for the next ones.
std::vector<std::unique_ptr<RoutineRecord>>& spare_records() {
  static std::vector<std::unique_ptr<RoutineRecord>> r;
  return r;
}

// Free routine frames by size class (kFrameGrain bytes each); a freed frame
// holds the link to the next free one of its class. Frames above the largest
// class go to the heap as usual.
constexpr std::size_t kFrameGrain = 64;
constexpr std::size_t kFrameClasses = 64;  // frames up to 4 KiB
struct FreeFrame {
  FreeFrame* next;
};
FreeFrame* g_free_frames[kFrameClasses] = {};

// Rounds up to whole grains, counted from 0: 64 bytes give class 0, 65 give class 1, and 200 give
// class 3, a block of 256.
std::size_t frame_class(std::size_t size) { return (size + kFrameGrain - 1) / kFrameGrain - 1; }
int g_running_depth = 0;

void retire(std::unique_ptr<RoutineRecord> r) { spare_records().push_back(std::move(r)); }

void destroy_frame(RoutineRecord& r) {
  if (r.h) {
    auto h = r.h;
    // Cleared before destroy, since destructors of the routine's locals run there and must not
    // find a handle that could be destroyed twice.
    r.h = {};
    h.destroy();
  }
}

// The host must still resolve; the owner component counts only if one was set.
bool alive(const RoutineRecord& r) {
  if (r.dead) return false;
  auto* host = static_cast<GameObject*>(detail::resolve_handle(r.host, detail::HandleKind::kObject));
  if (!host) return false;
  if (!r.owner.is_null() && !detail::resolve_handle(r.owner, detail::HandleKind::kComponent)) return false;
  return true;
}

void resume(RoutineRecord& r) {
  // Cleared first, so the wait set during this run is the one that remains afterwards.
  r.kind = WaitKind::kNone;
  r.running = true;
  ++g_running_depth;
  r.h.resume();
  --g_running_depth;
  r.running = false;
  if (r.h.done()) r.dead = true;
}

void compact() {
  // An outer resume_where may be walking the records by index, and a running frame must not be
  // destroyed. The dead ones stay until the outermost resume has returned.
  if (g_running_depth > 0) return;
  auto& v = records();
  size_t w = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i]->dead && !v[i]->running) {
      destroy_frame(*v[i]);
      retire(std::move(v[i]));
      continue;
    }
    // Slides survivors down without changing their order, which is the order of resumption.
    if (w != i) v[w] = std::move(v[i]);
    ++w;
  }
  v.resize(w);
}

template <class Pred>
void resume_where(Pred pred) {
  auto& v = records();
  // Fixed up front: routines started during the pass are appended and have already had their first
  // run in start_routine.
  size_t n = v.size();
  for (size_t i = 0; i < n; ++i) {
    // Fetched anew by index, as a resumed routine may start others and make the vector reallocate.
    RoutineRecord* r = v[i].get();
    if (r->dead || r->running) continue;
    if (!alive(*r)) {
      r->dead = true;
      continue;
    }
    if (pred(*r)) resume(*r);
  }
  compact();
}

}  // namespace

// Logs and swallows the exception, so one failing routine does not unwind through resume into the
// scheduler and skip its bookkeeping.
void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    log_error(std::string("a routine failed: ") + e.what());
  } catch (...) {
    log_error("a routine failed");
  }
}

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = o.h_;
    o.h_ = {};
  }
  return *this;
}

Routine::~Routine() {
  // Never started: nothing ran, drop the frame.
  if (h_) h_.destroy();
}

namespace detail {
Handle routine_owner_handle(const Component& c) { return c.handle(); }

void* routine_frame_alloc(std::size_t size) {
  const std::size_t k = frame_class(size);
  if (k >= kFrameClasses) return ::operator new(size);
  if (FreeFrame* f = g_free_frames[k]) {
    g_free_frames[k] = f->next;
    return f;
  }
  // Allocates the full class size rather than the requested one, so the block fits any later frame
  // of that class.
  return ::operator new((k + 1) * kFrameGrain);
}

// size must be the one given at allocation, because it alone decides between the heap and a free
// list.
void routine_frame_free(void* p, std::size_t size) noexcept {
  if (!p) return;
  const std::size_t k = frame_class(size);
  if (k >= kFrameClasses) {
    ::operator delete(p);
    return;
  }
  auto* f = static_cast<FreeFrame*>(p);
  f->next = g_free_frames[k];
  g_free_frames[k] = f;
}
}  // namespace detail

void start_routine(GameObject& host, Routine r) {
  if (!r.valid()) return;
  std::unique_ptr<RoutineRecord> rec;
  if (auto& spare = spare_records(); !spare.empty()) {
    rec = std::move(spare.back());
    spare.pop_back();
    *rec = RoutineRecord{};
  } else {
    rec = std::make_unique<RoutineRecord>();
  }
  rec->h = r.release();
  rec->host = host.handle();
  rec->owner = rec->h.promise().owner;
  // Linked before the first resume, so that a wait begun in that run can reach its record.
  rec->h.promise().record = rec.get();
  RoutineRecord* raw = rec.get();
  records().push_back(std::move(rec));
  // A host or owner that is already gone means the routine is dropped without running at all.
  if (!alive(*raw)) {
    raw->dead = true;
    compact();
    return;
  }
  resume(*raw);
  compact();
}

// May be called from one of the host's own routines: that one runs on to its next suspension, and
// its frame is destroyed later.
void stop_routines(GameObject& host) {
  for (auto& r : records())
    if (r->host == host.handle()) r->dead = true;
  compact();
}

int routine_count() {
  int n = 0;
  for (auto& r : records())
    if (!r->dead) ++n;
  return n;
}

namespace routine_internal {

void on_object_removed(Handle object) {
  for (auto& r : records())
    if (r->host == object) r->dead = true;
  compact();
}

void on_component_removed(Handle component) {
  for (auto& r : records())
    if (r->owner == component) r->dead = true;
  compact();
}

void resume_physics_waiters() {
  resume_where([](const RoutineRecord& r) { return r.kind == WaitKind::kPhysicsStep; });
}

void resume_frame_waiters() {
  int64_t frame = Time::frame_count();
  // The strict comparison keeps a wait begun in this frame from ending in it: one begun in frame 5
  // ends in frame 6 at the earliest.
  resume_where([frame](const RoutineRecord& r) {
    return r.kind == WaitKind::kFrame && r.wait_frame < frame;
  });
  double now = Time::time();
  resume_where([frame, now](const RoutineRecord& r) {
    // The frame check also holds back a wait for 0 seconds begun in the pass above. The small
    // margin absorbs rounding in the summed clock.
    return r.kind == WaitKind::kSeconds && r.wait_frame < frame && now >= r.until - 1e-9;
  });
}

void reset() {
  for (auto& r : records()) r->dead = true;
  compact();
}

}  // namespace routine_internal
}  // namespace tq
