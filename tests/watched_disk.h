// A disk whose syncs are watched. It counts the syncs asked for on the thread
// that made it (the game's thread, in a test), and it can hold the next sync
// asked for on any other thread (the store's own) until it is let go, as a
// disk that takes its time would. Every SQLite file opened while it lives goes
// through it; the store is closed when it goes.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/prefs.h"
#include "forwarding_vfs.h"

namespace tq::testing {

class WatchedDisk : public ForwardingVfs {
 public:
  WatchedDisk() : ForwardingVfs("tq_watched_disk"), home_(std::this_thread::get_id()) {}
  ~WatchedDisk() override {
    let_go();
    Prefs::close();
  }

  // Syncs asked for on the thread that made this, so far.
  int syncs_here() const { return syncs_here_; }

  // The next sync another thread asks for waits, until let_go().
  void hold_next_sync() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  // Whether such a sync is waiting, or comes to wait within `limit`.
  bool wait_until_held(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return held_; });
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    hold_ = held_ = false;
    changed_.notify_all();
  }

 private:
  int sync(sqlite3_file* real, int flags) override {
    if (std::this_thread::get_id() == home_) {
      ++syncs_here_;
    } else {
      std::unique_lock lock(mutex_);
      if (hold_) {
        hold_ = false;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
      }
    }
    return ForwardingVfs::sync(real, flags);
  }

  const std::thread::id home_;
  std::atomic<int> syncs_here_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_ = false;
  bool held_ = false;
};

}  // namespace tq::testing
