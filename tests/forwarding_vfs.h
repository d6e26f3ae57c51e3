// A file system for SQLite that hands everything to the default one, for test
// fixtures that watch or change a few of its calls: a subclass overrides the
// hooks it needs. While it lives, it is the default, so every connection
// opened meanwhile goes through it; a connection keeps the file system it was
// opened with, so the subclass closes the store before it goes.
#pragma once

#include <sqlite3.h>

namespace tq::testing {

class ForwardingVfs {
 public:
  explicit ForwardingVfs(const char* name) {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.zName = name;
    vfs_.pNext = nullptr;
    vfs_.pAppData = this;
    vfs_.xOpen = &ForwardingVfs::open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  virtual ~ForwardingVfs() { sqlite3_vfs_unregister(&vfs_); }
  ForwardingVfs(const ForwardingVfs&) = delete;
  ForwardingVfs& operator=(const ForwardingVfs&) = delete;

 protected:
  // The hooks, each given the default file system's own file.
  virtual int shm_lock(sqlite3_file* real, int offset, int n, int flags) {
    return real->pMethods->xShmLock(real, offset, n, flags);
  }
  virtual int sync(sqlite3_file* real, int flags) { return real->pMethods->xSync(real, flags); }

 private:
  // The file as SQLite sees it, with the default file system's own file behind it.
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    ForwardingVfs* owner;
  };

  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
  static ForwardingVfs& owner(sqlite3_file* f) { return *reinterpret_cast<File*>(f)->owner; }
  // The hooks' entries. Member functions, not lambdas in the table below:
  // there the class is not complete yet, and the compiler binds the call to
  // this class's own hook instead of the subclass's.
  static int sync_of(sqlite3_file* f, int flags) { return owner(f).sync(real(f), flags); }
  static int shm_lock_of(sqlite3_file* f, int offset, int n, int flags) {
    return owner(f).shm_lock(real(f), offset, n, flags);
  }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* out, int flags,
                  int* out_flags) {
    auto* self = static_cast<ForwardingVfs*>(vfs->pAppData);
    auto* f = reinterpret_cast<File*>(out);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->owner = self;
    f->base.pMethods = nullptr;
    const int rc = self->real_->xOpen(self->real_, name, f->real, flags, out_flags);
    // The default file system's files have every method of version 3.
    if (f->real->pMethods) f->base.pMethods = &methods_;
    return rc;
  }

  static inline const sqlite3_io_methods methods_ = {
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
      &ForwardingVfs::sync_of,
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
      &ForwardingVfs::shm_lock_of,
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
};

}  // namespace tq::testing
