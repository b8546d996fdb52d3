// What the storages do when the disk or another process works against them:
// a reader that refuses a COMMIT, a writer that holds the file while the
// storages open or read, a data folder that cannot take a journal, a disk
// that fills up during the first creation.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/TextCodec.h"
#include "storage/CacheStorages.h"
#include "storage/ConfigStorage.h"
#include "storage/LibraryStorage.h"
#include "storage/QuotaVfs.h"
#include "storage/StorageTestUtil.h"
#include "support/TestSupport.h"

using namespace core;
using namespace storage;

using storagetest::Folder;
using storagetest::RawDb;
using storagetest::RawExec;
using storagetest::RawInt;
using storagetest::RawText;

namespace {

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Another connection's write lock on a file, as another process holds it.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) : db_(path) {
    held_ = RawExec(db_.get(), "BEGIN EXCLUSIVE;");
  }
  ~LockHolder() { Release(); }
  bool Held() const { return held_; }
  void Release() {
    if (held_) RawExec(db_.get(), "COMMIT;");
    held_ = false;
  }

 private:
  RawDb db_;
  bool held_ = false;
};

// Refuses every lock wait of the storage's connection at once (as the end
// of the busy timeout would) and lets the holder go when the refused
// statement is the one named: the holder's lock then ends in the middle of
// the open, as a lock another process holds for some seconds does.
class ReleaseAfterRefusal {
 public:
  ReleaseAfterRefusal(LockHolder& holder, std::string trigger)
      : holder_(holder), trigger_(std::move(trigger)) {}

  void Attach(sqlite::Database& db) {
    db.SetOpenHookForTesting([this](sqlite3* handle) {
      sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &ReleaseAfterRefusal::Trace, this);
      sqlite3_busy_handler(handle, &ReleaseAfterRefusal::Busy, this);
    });
  }
  bool Triggered() const { return triggered_; }

 private:
  static int Trace(unsigned, void* self, void*, void* sql) {
    static_cast<ReleaseAfterRefusal*>(self)->current_ = static_cast<const char*>(sql);
    return 0;
  }
  static int Busy(void* p, int) {
    auto* self = static_cast<ReleaseAfterRefusal*>(p);
    if (self->current_.find(self->trigger_) != std::string::npos) {
      self->holder_.Release();
      self->triggered_ = true;
    }
    return 0;
  }

  LockHolder& holder_;
  std::string trigger_;
  std::string current_;
  bool triggered_ = false;
};

TEST(StorageContention, CommitRefusedByAReaderRollsBackAndTheNextBatchCommitsOnlyItself) {
  testsupport::TempDir dir;
  Database::LibraryStorage library;
  library.SetBusyTimeout(50);
  ASSERT_TRUE(library.Open(Folder(dir))) << library.GetLastError();
  const std::string path = dir.File("library-1.db");

  RawDb reader(path);
  ASSERT_TRUE(RawExec(reader.get(), "BEGIN; SELECT COUNT(*) FROM paths;"));  // keeps reading
  std::int64_t id = 0;
  {
    sqlite::AutoTransaction batch(library);
    ASSERT_TRUE(library.GetOrAddPathId(L"/first/", id));
    batch.SetCommit(true);
    EXPECT_FALSE(batch.Finish());
  }
  EXPECT_EQ(library.GetLastError(), L"database is locked");
  EXPECT_EQ(library.GetTransactionDepth(), 0);
  EXPECT_FALSE(library.InTransaction());
  ASSERT_TRUE(RawExec(reader.get(), "COMMIT;"));

  {
    sqlite::AutoTransaction batch(library);
    ASSERT_TRUE(library.GetOrAddPathId(L"/second/", id));
    batch.SetCommit(true);
    EXPECT_TRUE(batch.Finish()) << library.GetLastError();
  }
  EXPECT_EQ(RawInt(reader.get(), "SELECT COUNT(*) FROM paths;"), 1);
  EXPECT_EQ(RawText(reader.get(), "SELECT name FROM paths;"), "/second/");
  EXPECT_TRUE(library.Close());
  EXPECT_FALSE(FileExists(path + "-journal"));
}

TEST(StorageContention, CloseInsideATransactionRollsBackAndSaysSo) {
  testsupport::TempDir dir;
  Database::LibraryStorage library;
  ASSERT_TRUE(library.Open(Folder(dir)));
  std::int64_t id = 0;
  ASSERT_TRUE(library.Begin());
  ASSERT_TRUE(library.GetOrAddPathId(L"/never/", id));
  EXPECT_FALSE(library.Close());
  EXPECT_FALSE(library.IsOpen());
  EXPECT_FALSE(library.GetLastError().empty());
  const std::string path = dir.File("library-1.db");
  EXPECT_FALSE(FileExists(path + "-journal"));
  RawDb raw(path);
  EXPECT_EQ(RawInt(raw.get(), "SELECT COUNT(*) FROM paths;"), 0);
}

// The holder lets go right after the storage's read of the peak-cache
// version (or of the libs table) was refused. A refusal read as "version
// 0" or "no table" would drop every cached entry, or add a second library
// row, in the statements that follow.
TEST(StorageContention, ALockDuringOpenFailsTheOpenAndKeepsEveryRow) {
  testsupport::TempDir dir;
  const std::vector<unsigned char> peaks = {1, 2, 3};
  Database::FileStat stat;
  stat.size = 10;
  {
    Database::WaveformStorage wave;
    Database::LibraryStorage library;
    ASSERT_TRUE(wave.Open(Folder(dir)));
    ASSERT_TRUE(library.Open(Folder(dir)));
    for (std::uint64_t cid = 1; cid <= 20; ++cid)
      ASSERT_TRUE(wave.WritePeaks(cid, peaks.data(), peaks.size(), stat));
  }

  struct Case {
    const char* file;
    const char* trigger;
  };
  for (const Case& c : {Case{"wave-1.db", "user_version"}, Case{"library-1.db", "table_info(libs)"}}) {
    LockHolder holder(dir.File(c.file));
    ASSERT_TRUE(holder.Held()) << c.file;
    ReleaseAfterRefusal refusal(holder, c.trigger);
    Database::WaveformStorage wave;
    Database::LibraryStorage library;
    sqlite::Database& storage =
        std::string(c.file) == "wave-1.db" ? static_cast<sqlite::Database&>(wave) : library;
    refusal.Attach(storage);
    // The refusal stands for the end of the busy timeout: no time is left
    // for the open to try its schema again.
    storage.SetBusyTimeout(0);
    const bool opened = std::string(c.file) == "wave-1.db" ? wave.Open(Folder(dir))
                                                            : library.Open(Folder(dir));
    EXPECT_FALSE(opened) << c.file;
    EXPECT_EQ(storage.GetLastError(), L"database is locked") << c.file;
  }

  Database::WaveformStorage wave;
  Database::LibraryStorage library;
  ASSERT_TRUE(wave.Open(Folder(dir))) << wave.GetLastError();
  ASSERT_TRUE(library.Open(Folder(dir))) << library.GetLastError();
  std::vector<unsigned char> out;
  for (std::uint64_t cid = 1; cid <= 20; ++cid) EXPECT_TRUE(wave.ReadPeaks(cid, stat, out)) << cid;
  EXPECT_EQ(RawInt(library.HandleForTesting(), "SELECT COUNT(*) FROM libs;"), 1);
}

// Two starts make the same new file: the one that finds the other's write
// under way is refused at once (SQLite does not wait inside a read
// transaction). It tries again and opens on the other's tables; the file
// the other made is never removed and none of its rows is lost.
TEST(StorageContention, TwoStartsMakingTheSameNewFileBothOpen) {
  testsupport::TempDir dir;
  const std::string path = dir.File("config-2.db");
  RawDb other(path);
  ASSERT_TRUE(RawExec(other.get(),
                      "BEGIN; CREATE TABLE IF NOT EXISTS [config] ([name] TEXT NOT NULL, [value] "
                      "BLOB, PRIMARY KEY ([name]) ); INSERT INTO config VALUES ('kept', 42);"));
  // The other start commits once this one has begun again.
  struct Commit {
    sqlite3* other;
    int begins = 0;
    static int Trace(unsigned, void* self, void*, void* sql) {
      auto* c = static_cast<Commit*>(self);
      if (std::string(static_cast<const char*>(sql)) == "BEGIN;" && ++c->begins == 2)
        RawExec(c->other, "COMMIT;");
      return 0;
    }
  } commit{other.get()};
  Database::ConfigStorage config;
  config.SetOpenHookForTesting([&commit](sqlite3* handle) {
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &Commit::Trace, &commit);
  });
  ASSERT_TRUE(config.Open(Folder(dir))) << config.GetLastError();
  EXPECT_EQ(commit.begins, 2);
  EXPECT_EQ(config.GetInt(L"kept", 0), 42);
  EXPECT_TRUE(config.SetInt(L"mine", 1));
  EXPECT_EQ(RawInt(other.get(), "SELECT COUNT(*) FROM config;"), 2);
}

// Reads while another process holds the file fail and say so; only a
// missing row gives the default.
TEST(StorageContention, ReadsDuringALockReportFailureNotDefaults) {
  testsupport::TempDir dir;
  Database::ConfigStorage config;
  Database::UserContentStorage marks;
  Database::LibraryStorage library;
  for (sqlite::Database* db : {static_cast<sqlite::Database*>(&config),
                               static_cast<sqlite::Database*>(&marks),
                               static_cast<sqlite::Database*>(&library)})
    db->SetBusyTimeout(20);
  ASSERT_TRUE(config.Open(Folder(dir)));
  ASSERT_TRUE(marks.Open(Folder(dir)));
  ASSERT_TRUE(library.Open(Folder(dir)));
  ASSERT_TRUE(config.SetInt64(L"volume", 77));
  ASSERT_TRUE(marks.InsertItem(5, 0, 16, L"/a.flac"));
  std::int64_t artist = 0;
  ASSERT_TRUE(library.GetOrAddArtistId(L"Someone", artist));

  {
    LockHolder configLock(dir.File("config-2.db"));
    LockHolder marksLock(dir.File("usercontent-1.db"));
    LockHolder libraryLock(dir.File("library-1.db"));
    std::int64_t volume = -5;
    EXPECT_FALSE(config.ReadInt64(L"volume", 100, volume));
    EXPECT_EQ(volume, -5);
    EXPECT_EQ(config.GetLastError(), L"database is locked");

    int flags = 0;
    std::vector<Database::UserContentStorage::Item> items;
    EXPECT_FALSE(marks.GetItemFlags(5, 0, flags));
    EXPECT_EQ(marks.CountItems(0, 16), -1);
    EXPECT_FALSE(marks.ListItems(0, 16, items));
    EXPECT_EQ(marks.GetLastError(), L"database is locked");

    std::vector<std::wstring> letters;
    EXPECT_EQ(library.GetArtistCount(), -1);
    EXPECT_EQ(library.GetArtistLetters(letters), -1);
    EXPECT_EQ(library.GetLastError(), L"database is locked");
  }

  std::int64_t volume = 0;
  EXPECT_TRUE(config.ReadInt64(L"volume", 100, volume));
  EXPECT_EQ(volume, 77);
  EXPECT_TRUE(config.ReadInt64(L"missing", 100, volume));
  EXPECT_EQ(volume, 100);
  EXPECT_EQ(marks.CountItems(0, 16), 1);
  EXPECT_EQ(library.GetArtistCount(), 1);
}

// Files in the folder stay writable; the journal beside them cannot be made.
TEST(StorageContention, AFolderThatCannotTakeAJournalFailsTheOpen) {
  testsupport::TempDir dir;
  {
    Database::ConfigStorage config;
    ASSERT_TRUE(config.Open(Folder(dir)));
  }
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  Database::ConfigStorage config;
  if (::geteuid() == 0) {
    // Root passes every permission check; ask what another user would see.
    config.SetFolderCheckForTesting([](const std::wstring& folder) {
      struct stat st;
      return ::stat(text::FileNameFromWide(folder).c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
    });
  }
  EXPECT_FALSE(config.Open(Folder(dir)));
  EXPECT_NE(config.GetLastError().find(L"read-only"), std::wstring::npos) << config.GetLastError();
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_TRUE(config.Open(Folder(dir))) << config.GetLastError();
}

// The disk fills up while library-1.db is made for the first time: the
// open reports SQLite's own error and leaves no empty files behind.
TEST(StorageContention, AFullDiskAtFirstCreationKeepsSqlitesErrorAndLeavesNoFiles) {
  testsupport::TempDir dir;
  storagetest::QuotaVfs full(0);
  Database::LibraryStorage library;
  library.SetVfsForTesting(storagetest::QuotaVfs::kName);
  EXPECT_FALSE(library.Open(Folder(dir)));
  EXPECT_EQ(library.GetLastErrorCode(), SQLITE_FULL);
  EXPECT_EQ(library.GetLastError(), L"database or disk is full");
  EXPECT_FALSE(FileExists(dir.File("library-1.db")));
  EXPECT_FALSE(FileExists(dir.File("library-1.db-journal")));
}

}  // namespace
