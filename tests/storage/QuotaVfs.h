// A VFS that stands for a small, full file system: main database files
// opened through it take no byte beyond a quota and report SQLITE_FULL, as
// a full disk does; journals and everything else pass through to the
// default VFS. The quota may change while files are open (the disk fills
// up later); it counts the writes asked of main files. Registered under its
// name for the life of the object.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <string>

namespace storagetest {

class QuotaVfs {
 public:
  static constexpr const char* kName = "quorvel-quota";

  explicit QuotaVfs(sqlite3_int64 quota) {
    real_ = sqlite3_vfs_find(nullptr);
    quota_ = quota;
    vfs_ = *real_;
    vfs_.iVersion = 2;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.zName = kName;
    vfs_.pNext = nullptr;
    vfs_.pAppData = this;
    vfs_.xOpen = &QuotaVfs::Open;
    vfs_.xDelete = [](sqlite3_vfs* v, const char* n, int s) { return Real(v)->xDelete(Real(v), n, s); };
    vfs_.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* o) {
      return Real(v)->xAccess(Real(v), n, f, o);
    };
    vfs_.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
      return Real(v)->xFullPathname(Real(v), n, size, out);
    };
    vfs_.xDlOpen = nullptr;
    vfs_.xDlError = nullptr;
    vfs_.xDlSym = nullptr;
    vfs_.xDlClose = nullptr;
    vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* out) {
      return Real(v)->xRandomness(Real(v), n, out);
    };
    vfs_.xSleep = [](sqlite3_vfs* v, int us) { return Real(v)->xSleep(Real(v), us); };
    vfs_.xCurrentTime = [](sqlite3_vfs* v, double* t) { return Real(v)->xCurrentTime(Real(v), t); };
    vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* out) {
      return Real(v)->xGetLastError(Real(v), n, out);
    };
    vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* t) {
      return Real(v)->xCurrentTimeInt64(Real(v), t);
    };
    sqlite3_vfs_register(&vfs_, 0);
  }
  ~QuotaVfs() { sqlite3_vfs_unregister(&vfs_); }
  // -1: no limit.
  void SetQuota(sqlite3_int64 quota) { quota_ = quota; }
  // Writes asked of main database files, refused ones included.
  int MainWrites() const { return mainWrites_; }
  QuotaVfs(const QuotaVfs&) = delete;
  QuotaVfs& operator=(const QuotaVfs&) = delete;

 private:
  struct File {
    sqlite3_file base;
    QuotaVfs* limitedBy;  // null: a journal or another file, not limited
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };

  static sqlite3_vfs* Real(sqlite3_vfs* v) { return static_cast<QuotaVfs*>(v->pAppData)->real_; }
  static File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

  static int Open(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = Of(f);
    std::memset(file, 0, sizeof(File));
    const int rc = Real(v)->xOpen(Real(v), name, file->real(), flags, outFlags);
    if (rc != SQLITE_OK) {
      // Nothing to close through us; the real file closes itself on failure.
      file->base.pMethods = nullptr;
      return rc;
    }
    file->limitedBy = (flags & SQLITE_OPEN_MAIN_DB) ? static_cast<QuotaVfs*>(v->pAppData) : nullptr;
    file->base.pMethods = &kMethods;
    return SQLITE_OK;
  }

  static int Close(sqlite3_file* f) {
    sqlite3_file* r = Of(f)->real();
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
  }
  static int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    File* file = Of(f);
    if (QuotaVfs* vfs = file->limitedBy) {
      ++vfs->mainWrites_;
      const sqlite3_int64 quota = vfs->quota_;
      if (quota >= 0 && at + n > quota) return SQLITE_FULL;
    }
    return file->real()->pMethods->xWrite(file->real(), p, n, at);
  }

#define QV_FORWARD(method, ...) Of(f)->real()->pMethods->method(Of(f)->real(), ##__VA_ARGS__)
  static int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
    return QV_FORWARD(xRead, p, n, at);
  }
  static int Truncate(sqlite3_file* f, sqlite3_int64 size) { return QV_FORWARD(xTruncate, size); }
  static int Sync(sqlite3_file* f, int flags) { return QV_FORWARD(xSync, flags); }
  static int FileSize(sqlite3_file* f, sqlite3_int64* size) { return QV_FORWARD(xFileSize, size); }
  static int Lock(sqlite3_file* f, int level) { return QV_FORWARD(xLock, level); }
  static int Unlock(sqlite3_file* f, int level) { return QV_FORWARD(xUnlock, level); }
  static int CheckReserved(sqlite3_file* f, int* out) {
    return QV_FORWARD(xCheckReservedLock, out);
  }
  static int FileControl(sqlite3_file* f, int op, void* arg) {
    return QV_FORWARD(xFileControl, op, arg);
  }
  static int SectorSize(sqlite3_file* f) { return QV_FORWARD(xSectorSize); }
  static int Characteristics(sqlite3_file* f) { return QV_FORWARD(xDeviceCharacteristics); }
#undef QV_FORWARD

  static inline const sqlite3_io_methods kMethods = {
      1,     &Close,       &Read,          &Write,         &Truncate,   &Sync,
      &FileSize, &Lock, &Unlock, &CheckReserved, &FileControl, &SectorSize, &Characteristics,
      nullptr, nullptr, nullptr, nullptr,  // version 1: no shared memory
      nullptr, nullptr,                    // and no memory mapping
  };

  sqlite3_vfs vfs_{};
  sqlite3_vfs* real_ = nullptr;
  std::atomic<sqlite3_int64> quota_{0};
  std::atomic<int> mainWrites_{0};
};

// A storage reopened on the quota file system for the guard's life, and
// closed while that file system still exists (make the guard after the
// QuotaVfs).
template <class Storage>
class ReopenedOnQuota {
 public:
  ReopenedOnQuota(Storage& storage, const std::wstring& folder) : storage_(storage) {
    storage_.Close();
    storage_.SetVfsForTesting(QuotaVfs::kName);
    opened_ = storage_.Open(folder);
  }
  ~ReopenedOnQuota() { storage_.Close(); }
  ReopenedOnQuota(const ReopenedOnQuota&) = delete;
  ReopenedOnQuota& operator=(const ReopenedOnQuota&) = delete;
  bool opened() const { return opened_; }

 private:
  Storage& storage_;
  bool opened_ = false;
};

}  // namespace storagetest
