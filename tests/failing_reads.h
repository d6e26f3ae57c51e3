// A settings file whose next reads fail, as a disk error or a lock held by
// another program would make them fail. While it lives, every SQLite file is
// opened through a file system that hands everything to the default one,
// except that an armed read fails at its start: the shared lock every read of
// a WAL file takes on the log's read marks, even a read served from the
// connection's own cache, answers with an I/O error.
//
// Make it before the store opens its file: a connection keeps the file system
// it was opened with, so the store is closed when this goes.
#pragma once

#include <sqlite3.h>

#include <atomic>

#include "engine/prefs.h"
#include "forwarding_vfs.h"

namespace tq::testing {

class FailingReads : public ForwardingVfs {
 public:
  FailingReads() : ForwardingVfs("tq_failing_reads") {}
  ~FailingReads() override { Prefs::close(); }

  // The next `reads` reads of any connection fail; then reads work again.
  void fail_next(int reads) { to_fail_ = reads; }
  // How many reads have failed so far.
  int failed() const { return failed_; }

 private:
  int shm_lock(sqlite3_file* real, int offset, int n, int flags) override {
    // Slots 3 and up are the read marks; a read takes one of them shared.
    constexpr int kFirstReadMark = 3;
    if (flags == (SQLITE_SHM_LOCK | SQLITE_SHM_SHARED) && offset >= kFirstReadMark &&
        to_fail_ > 0) {
      --to_fail_;
      ++failed_;
      return SQLITE_IOERR_SHMLOCK;
    }
    return ForwardingVfs::shm_lock(real, offset, n, flags);
  }

  std::atomic<int> to_fail_{0};
  std::atomic<int> failed_{0};
};

}  // namespace tq::testing
