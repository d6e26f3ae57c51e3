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

namespace tq::testing {

class FailingReads {
 public:
  FailingReads() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.zName = "tq_failing_reads";
    vfs_.pNext = nullptr;
    vfs_.pAppData = this;
    vfs_.xOpen = &FailingReads::open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FailingReads() {
    Prefs::close();
    sqlite3_vfs_unregister(&vfs_);
  }
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;

  // The next `reads` reads of any connection fail; then reads work again.
  void fail_next(int reads) { to_fail_ = reads; }
  // How many reads have failed so far.
  int failed() const { return failed_; }

 private:
  // The file as SQLite sees it, with the default file system's own file behind it.
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    FailingReads* owner;
  };

  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* out, int flags,
                  int* out_flags) {
    auto* self = static_cast<FailingReads*>(vfs->pAppData);
    auto* f = reinterpret_cast<File*>(out);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->owner = self;
    f->base.pMethods = nullptr;
    const int rc = self->real_->xOpen(self->real_, name, f->real, flags, out_flags);
    // The default file system's files have every method of version 3.
    if (f->real->pMethods) f->base.pMethods = &self->methods_;
    return rc;
  }

  static int shm_lock(sqlite3_file* file, int offset, int n, int flags) {
    // Slots 3 and up are the read marks; a read takes one of them shared.
    constexpr int kFirstReadMark = 3;
    auto* f = reinterpret_cast<File*>(file);
    FailingReads& self = *f->owner;
    if (flags == (SQLITE_SHM_LOCK | SQLITE_SHM_SHARED) && offset >= kFirstReadMark &&
        self.to_fail_ > 0) {
      --self.to_fail_;
      ++self.failed_;
      return SQLITE_IOERR_SHMLOCK;
    }
    return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
  }

  sqlite3_io_methods methods_ = {
      3,
      [](sqlite3_file* f) {
        sqlite3_file* r = real(f);
        const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
        f->pMethods = nullptr;
        return rc;
      },
      [](sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
        return real(f)->pMethods->xRead(real(f), buf, n, at);
      },
      [](sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
        return real(f)->pMethods->xWrite(real(f), buf, n, at);
      },
      [](sqlite3_file* f, sqlite3_int64 size) {
        return real(f)->pMethods->xTruncate(real(f), size);
      },
      [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
      [](sqlite3_file* f, sqlite3_int64* size) {
        return real(f)->pMethods->xFileSize(real(f), size);
      },
      [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
      [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
      [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
      [](sqlite3_file* f, int op, void* arg) {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
      },
      [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
      [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
      [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
      },
      &FailingReads::shm_lock,
      [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
      [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
      [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
        return real(f)->pMethods->xFetch(real(f), at, n, out);
      },
      [](sqlite3_file* f, sqlite3_int64 at, void* p) {
        return real(f)->pMethods->xUnfetch(real(f), at, p);
      },
  };

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  std::atomic<int> to_fail_{0};
  std::atomic<int> failed_{0};
};

}  // namespace tq::testing
