/*
 * Tests the lifecycle of the SQLite-backed storages: opening and closing, keeping an existing
 * file's page size, ordered opening, and files that are random bytes, cut short, read-only, locked
 * by another process, over SQLite's length limit or damaged. Each test works in its own temporary
 * folder, and the expectations are checked with raw SQLite handles and byte comparisons of the
 * files. Two pieces of process-wide state are shared with other tests: the quit event and the
 * damage observer. Each test that touches one resets it before it ends. A LockingChild must be
 * released before the storage can open the file again.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "config/FileListData.h"
#include "config/BinaryIO.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "storage/CacheStorages.h"
#include "storage/ConfigStorage.h"
#include "storage/LibraryStorage.h"
#include "storage/StorageTestUtil.h"
#include "support/TestSupport.h"

using namespace core;
using namespace storage;
using namespace config;

using storagetest::Folder;
using storagetest::RawDb;
using storagetest::RawExec;
using storagetest::RawInt;
using storagetest::RawText;

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, because
// the stream iterator starts at end.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder three levels deep does not exist yet, so Open must create every level. After a write,
// Close must remove the TRUNCATE-mode journal.
TEST(StorageLifecycle, OpenCreatesTheFolderAndCloseLeavesNoJournal) {
  testsupport::TempDir dir;
  const std::wstring folder = Folder(dir) + L"a/b/c/";
  Database::ConfigStorage config;
  ASSERT_TRUE(config.Open(folder)) << config.GetLastError();
  EXPECT_TRUE(fs::is_directory(dir.File("a/b/c")));
  EXPECT_EQ(config.GetPath(), folder + L"config-2.db");
  EXPECT_EQ(RawText(config.HandleForTesting(), "PRAGMA journal_mode;"), "truncate");
  EXPECT_EQ(config.GetPageSize(), 4096);
  ASSERT_TRUE(config.SetInt(L"x", 1));  // a write leaves a journal in TRUNCATE mode
  EXPECT_TRUE(fs::exists(dir.File("a/b/c/config-2.db-journal")));
  EXPECT_TRUE(config.Close());
  EXPECT_FALSE(config.IsOpen());
  EXPECT_FALSE(fs::exists(dir.File("a/b/c/config-2.db-journal")));
  EXPECT_TRUE(config.Close());  // closing twice is harmless

  // A storage that was never opened still reports success on Close.
  Database::LibraryStorage neverOpened;
  EXPECT_TRUE(neverOpened.Close());
}

TEST(StorageLifecycle, AnExistingFileKeepsItsPageSize) {
  testsupport::TempDir dir;
  {
    RawDb raw(dir.File("history-1.db"));
    ASSERT_TRUE(RawExec(raw.get(), "PRAGMA page_size=8192; CREATE TABLE x (a);"));
  }
  Database::HistoryStorage history;
  // The file already exists with a foreign table. Open must add its own schema and keep the 8192
  // page size rather than the 4096 a new file gets.
  ASSERT_TRUE(history.Open(Folder(dir)));
  EXPECT_EQ(history.GetPageSize(), 8192);
  EXPECT_TRUE(storagetest::HasTable(history, L"filehist"));
}

TEST(StorageLifecycle, DestructorClosesAnOpenStorage) {
  testsupport::TempDir dir;
  {
    Database::UserContentStorage marks;
    ASSERT_TRUE(marks.Open(Folder(dir)));
    ASSERT_TRUE(marks.InsertItem(1, 0, 16, L"/a.mp3"));
  }
  EXPECT_FALSE(fs::exists(dir.File("usercontent-1.db-journal")));
  RawDb raw(dir.File("usercontent-1.db"));
  EXPECT_EQ(RawInt(raw.get(), "SELECT flags FROM items WHERE cid=1;"), 16);
}

TEST(StorageLifecycle, OpenInOrderStopsAtTheFirstFailure) {
  testsupport::TempDir dir;
  // A folder where the peak cache's file should be: it cannot be opened.
  fs::create_directory(dir.File("wave-1.db"));
  Database::LibraryStorage library;
  Database::WaveformStorage wave;
  Database::HistoryStorage history;
  Database::UserContentStorage marks;
  // The quit event is global, so it is cleared before the test and again at its end.
  GetGlobalEvent(kEventQuit).Reset();
  Database::SQLiteStorage* failed = nullptr;
  // The test expects the storage that failed to be reported and the ones before it to stay open.
  // Later storages are never tried, which is why history-1.db is never created. The quit event is
  // set.
  EXPECT_FALSE(Database::OpenInOrder(Folder(dir), {&library, &wave, &history, &marks}, &failed));
  EXPECT_EQ(failed, &wave);
  EXPECT_TRUE(library.IsOpen());
  EXPECT_FALSE(wave.IsOpen());
  EXPECT_FALSE(history.IsOpen());
  EXPECT_FALSE(marks.IsOpen());
  EXPECT_TRUE(GetGlobalEvent(kEventQuit).IsSet());
  EXPECT_FALSE(fs::exists(dir.File("history-1.db")));
  GetGlobalEvent(kEventQuit).Reset();
}

TEST(StorageLifecycle, RandomBytesAreNotADatabaseAndStayUntouched) {
  testsupport::TempDir dir;
  std::string bytes(4096, '\0');
  // A fixed seed gives the same 4096 bytes on every run, and they do not carry the SQLite header.
  std::mt19937 rng(7);
  for (char& c : bytes) c = static_cast<char>(rng());
  const std::string path = dir.Write("config-2.db", bytes);
  Database::ConfigStorage config;
  EXPECT_FALSE(config.Open(Folder(dir)));
  EXPECT_FALSE(config.IsOpen());
  EXPECT_NE(config.GetLastError().find(L"file is not a database"), std::wstring::npos)
      << config.GetLastError();
  // A failed open must not rewrite or truncate a file it cannot read.
  EXPECT_EQ(ReadAll(path), bytes);
  // Nothing is stored, nothing crashes, the default comes back.
  EXPECT_FALSE(config.SetInt(L"x", 1));
  EXPECT_EQ(config.GetInt(L"x", 5), 5);
}

TEST(StorageLifecycle, ACutLibraryReportsFailuresAndIsKept) {
  testsupport::TempDir dir;
  {
    Database::LibraryStorage library;
    ASSERT_TRUE(library.Open(Folder(dir)));
    sqlite::AutoTransaction tx(library);
    // The 1000 rows with titles of about 95 characters are written in one transaction, so the file
    // spans many pages. Cutting it in half then loses rows from some of them.
    for (int i = 1; i <= 1000; ++i) {
      FileListData row;
      row.cid = static_cast<std::uint64_t>(i);
      row.tags.SetString(kTagTitle, L"title number " + std::to_wstring(i) + std::wstring(80, L'x'));
      Database::FileStat st{1000 + i, 5};
      ASSERT_TRUE(library.WriteFileInfo(L"f.mp3", st, row, 1, 1, 1));
    }
    tx.SetCommit(true);
  }
  const std::string path = dir.File("library-1.db");
  const auto size = fs::file_size(path);
  fs::resize_file(path, size / 2);

  Database::LibraryStorage library;
  library.Open(Folder(dir));  // may or may not notice; every later call must
  FileListData out;
  int failures = 0;
  for (int i = 1; i <= 1000; ++i) {
    const int r =
        library.ReadFileInfo(static_cast<std::uint64_t>(i), Database::FileStat{1000 + i, 5}, out);
    // Each read must either find its row (1) or report a failure (-1). Any other result, or a
    // crash, fails the test.
    EXPECT_TRUE(r == 1 || r == -1) << i;
    failures += r == -1;
  }
  EXPECT_GT(failures, 0);
  FileListData row;
  row.cid = 5000;
  EXPECT_FALSE(library.WriteFileInfo(L"g.mp3", Database::FileStat{1, 1}, row, 1, 1, 1));
  library.Close();
  EXPECT_TRUE(fs::exists(path));
  // The cut file is neither deleted nor rebuilt. Its size stays exactly half.
  EXPECT_EQ(fs::file_size(path), size / 2);
}

TEST(StorageLifecycle, ReadOnlyFileIsAnOpenFailure) {
  testsupport::TempDir dir;
  {
    Database::ConfigStorage config;
    ASSERT_TRUE(config.Open(Folder(dir)));
  }
  Database::ConfigStorage forced;
  forced.SetForceReadOnlyForTesting(true);
  EXPECT_FALSE(forced.Open(Folder(dir)));

  // Root writes to read-only files; the forced open above stands in for it.
  if (::geteuid() != 0) {
    // Mode 0444 removes every write bit, so a non-root open must fail.
    ASSERT_EQ(::chmod(dir.File("config-2.db").c_str(), 0444), 0);
    Database::ConfigStorage config;
    EXPECT_FALSE(config.Open(Folder(dir)));
    EXPECT_FALSE(config.IsOpen());
  }
}

// Another process holds the file under BEGIN EXCLUSIVE until told to let go.
class LockingChild {
 public:
  // The child opens the file and holds BEGIN EXCLUSIVE. It writes 'y' or 'n' on the ready pipe and
  // then blocks on the release pipe. The parent blocks on that ready byte, so locked() is settled
  // before the constructor returns. If either pipe fails, pid_ stays -1 and locked_ stays false.
  explicit LockingChild(const std::string& path) {
    if (::pipe(ready_) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      sqlite3* db = nullptr;
      char c = 0;
      const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK;
      c = ok ? 'y' : 'n';
      // The child leaves with _exit so it skips the atexit handlers and stdio flushes it inherited
      // from the test process.
      if (::write(ready_[1], &c, 1) != 1) ::_exit(2);
      if (::read(release_[0], &c, 1) != 1) ::_exit(3);
      sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      ::_exit(0);
    }
    char c = 0;
    locked_ = ::read(ready_[0], &c, 1) == 1 && c == 'y';
  }
  ~LockingChild() { Release(); }
  bool locked() const { return locked_; }
  // Sends the release byte, or kills the child if the byte cannot be written, then reaps it.
  // Setting pid_ to -1 makes the destructor's second call do nothing after an explicit Release.
  void Release() {
    if (pid_ <= 0) return;
    const char c = 'r';
    if (::write(release_[1], &c, 1) != 1) ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool locked_ = false;
};

TEST(StorageLifecycle, LockedByAnotherProcessFailsAfterTheTimeoutAndRecovers) {
  testsupport::TempDir dir;
  {
    Database::ConfigStorage config;
    ASSERT_TRUE(config.Open(Folder(dir)));
    ASSERT_TRUE(config.SetInt(L"kept", 42));
  }
  LockingChild child(dir.File("config-2.db"));
  ASSERT_TRUE(child.locked());

  Database::ConfigStorage config;
  // A short busy timeout lets the open give up quickly. The check below only bounds it under five
  // seconds.
  config.SetBusyTimeout(100);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(config.Open(Folder(dir)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(config.GetLastError().find(L"database is locked"), std::wstring::npos)
      << config.GetLastError();
  EXPECT_FALSE(config.SetInt(L"kept", 1));

  child.Release();
  // The same object opens again once the lock is gone, and it still sees the value written before
  // the lock.
  ASSERT_TRUE(config.Open(Folder(dir))) << config.GetLastError();
  EXPECT_EQ(config.GetInt(L"kept", 0), 42);
  EXPECT_TRUE(config.SetInt(L"kept", 43));
  EXPECT_EQ(config.GetInt(L"kept", 0), 43);
}

TEST(StorageLifecycle, AWriteRefusedByALockReturnsFalse) {
  testsupport::TempDir dir;
  Database::ConfigStorage config;
  config.SetBusyTimeout(100);
  ASSERT_TRUE(config.Open(Folder(dir)));
  ASSERT_TRUE(config.SetInt(L"v", 1));
  {
    // The lock is taken while the storage is already open. Both an update and a new key must
    // report failure.
    LockingChild child(dir.File("config-2.db"));
    ASSERT_TRUE(child.locked());
    // The shut-down write must not look done when it was lost.
    EXPECT_FALSE(config.SetInt(L"v", 2));
    EXPECT_FALSE(config.SetInt(L"new", 2));
  }
  // The child's destructor has released the lock, so the old value is readable again and the
  // refused key is absent.
  EXPECT_EQ(config.GetInt(L"v", 0), 1);
  EXPECT_EQ(config.GetInt(L"new", 0), 0);
}

// A value beyond SQLite's length limit cannot be bound; it must not be
// stored as NULL and reported as written, and what was there stays.
TEST(StorageLifecycle, ValuesBeyondTheLengthLimitAreRefused) {
  testsupport::TempDir dir;
  Database::ConfigStorage config;
  Database::WaveformStorage wave;
  Database::LibraryStorage library;
  ASSERT_TRUE(config.Open(Folder(dir)));
  ASSERT_TRUE(wave.Open(Folder(dir)));
  ASSERT_TRUE(library.Open(Folder(dir)));
  // 100 bytes fits under the 1000-byte limit set below. 5000 bytes and a 2000-character string do
  // not.
  const std::vector<unsigned char> small(100, 1), big(5000, 2);
  ASSERT_TRUE(config.SetBlob(L"blob", small.data(), small.size()));
  ASSERT_TRUE(wave.WritePeaks(1, small.data(), small.size(), {10, 10}));
  // The limit is set on each raw connection only after the small values are stored. Those values
  // must survive the refused writes.
  for (sqlite::Database* db :
       {static_cast<sqlite::Database*>(&config), static_cast<sqlite::Database*>(&wave),
        static_cast<sqlite::Database*>(&library)})
    sqlite3_limit(db->HandleForTesting(), SQLITE_LIMIT_LENGTH, 1000);

  EXPECT_FALSE(config.SetBlob(L"blob", big.data(), big.size()));
  EXPECT_FALSE(config.SetString(L"text", std::wstring(2000, L'x')));
  BinaryIO io;
  ASSERT_TRUE(config.GetBlob(L"blob", io));
  EXPECT_EQ(io.Size(), small.size());
  EXPECT_EQ(config.GetString(L"text", L"absent"), L"absent");

  EXPECT_FALSE(wave.WritePeaks(1, big.data(), big.size(), {10, 10}));
  std::vector<unsigned char> out;
  ASSERT_TRUE(wave.ReadPeaks(1, {10, 10}, out));
  EXPECT_EQ(out, small);

  FileListData row;
  row.cid = 3;
  row.tags.SetString(kTagTitle, std::wstring(2000, L't'));
  EXPECT_FALSE(library.WriteFileInfo(L"long.mp3", {1, 1}, row, 1, 1, 1));
  // The refused row must not exist, and the test expects the not-found result -2 for its cid.
  EXPECT_EQ(library.ReadFileInfo(3, {1, 1}, row), -2);
}

// A table page overwritten, header and schema sound. The small files read
// their every page at open and fail it, naming the damage; the library and
// the peak cache open on their header alone (their damage shows when a
// statement reads it, below). The file is never written either way.
TEST(StorageDamage, ATablePageDamagedFailsTheOpenOfTheSmallFilesOnly) {
  // Each case gives a file, the table whose page is damaged, a factory for its storage, and
  // whether that storage checks every page at open.
  struct Case {
    const char* file;
    const char* table;
    std::function<std::unique_ptr<Database::SQLiteStorage>()> make;
    bool checkedAtOpen;
  };
  const Case cases[] = {
      {"config-2.db", "config", [] { return std::make_unique<Database::ConfigStorage>(); }, true},
      {"usercontent-1.db", "items", [] { return std::make_unique<Database::UserContentStorage>(); },
       true},
      {"history-1.db", "filehist", [] { return std::make_unique<Database::HistoryStorage>(); },
       true},
      {"library-1.db", "files", [] { return std::make_unique<Database::LibraryStorage>(); }, false},
      {"wave-1.db", "qvpk", [] { return std::make_unique<Database::WaveformStorage>(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::TempDir dir;
    // The temporary storage creates the file and schema and is destroyed at the end of the
    // statement, so it closes before the damage is made.
    ASSERT_TRUE(c.make()->Open(Folder(dir)));
    const std::string path = dir.File(c.file);
    ASSERT_TRUE(storagetest::DamageTablePage(path, c.table));
    // This byte snapshot is compared after Close to prove that neither kind of open writes to the
    // file.
    const std::string bytes = storagetest::FileBytes(path);

    auto storage = c.make();
    // Storages that check at open must fail. The others must open on their sound header.
    EXPECT_EQ(storage->Open(Folder(dir)), !c.checkedAtOpen) << storage->GetLastError();
    if (c.checkedAtOpen) {
      EXPECT_EQ(storage->GetDamage(), Database::FileDamage::Damaged);
      EXPECT_EQ(storage->GetLastError().rfind(L"file is damaged (", 0), 0u)
          << storage->GetLastError();
    }
    storage->Close();
    EXPECT_EQ(storagetest::FileBytes(path), bytes);
    EXPECT_FALSE(fs::exists(path + "-journal"));
  }
}

// The first statement that meets the damage: from then on nothing more is
// written (a transaction already under way is rolled back, later writes are
// refused), reads of sound pages go on, the finding is reported once and
// marked beside the file, and the next open checks the whole file and fails.
TEST(StorageDamage, DamageFoundWhileOpenStopsEveryWriteAndTheNextOpenFindsIt) {
  testsupport::TempDir dir;
  {
    Database::LibraryStorage library;
    ASSERT_TRUE(library.Open(Folder(dir)));
    sqlite::AutoTransaction tx(library);
    std::int64_t artist = 0;
    ASSERT_TRUE(library.GetOrAddArtistId(L"Someone", artist));
    // 500 rows spread the files table over enough pages for DamageTablePage to hit one.
    for (int i = 1; i <= 500; ++i) {
      FileListData row;
      row.cid = static_cast<std::uint64_t>(i);
      row.tags.SetString(kTagTitle, L"title number " + std::to_wstring(i) + std::wstring(80, L'x'));
      ASSERT_TRUE(library.WriteFileInfo(L"f.mp3", {1000 + i, 5}, row, 1, artist, 1));
    }
    tx.SetCommit(true);
  }
  const std::string path = dir.File("library-1.db");
  ASSERT_TRUE(storagetest::DamageTablePage(path, "files"));
  const std::string bytes = storagetest::FileBytes(path);
  const std::string mark = path + ".damage-found";

  int told = 0;
  // The observer is global, so the test clears it before it ends.
  Database::SetDamageObserver([&told] { ++told; });
  Database::LibraryStorage library;
  ASSERT_TRUE(library.Open(Folder(dir))) << library.GetLastError();
  std::wstring report;
  EXPECT_FALSE(library.TakeDamageReport(report));
  {
    sqlite::AutoTransaction tx(library);
    std::int64_t id = 0;
    // This write lands before any statement meets the damage, so it succeeds inside the
    // transaction. The read of cid 7 then meets the damage, and Finish reports the rollback even
    // though commit was requested.
    EXPECT_TRUE(library.GetOrAddArtistId(L"Written before the damage showed", id));
    FileListData out;
    EXPECT_EQ(library.ReadFileInfo(7, {1007, 5}, out), Database::LibraryStorage::kQueryFailed);
    tx.SetCommit(true);
    EXPECT_FALSE(tx.Finish());
  }
  EXPECT_TRUE(library.DamageFound());
  EXPECT_EQ(told, 1);
  ASSERT_TRUE(library.TakeDamageReport(report));
  EXPECT_EQ(report, L"library-1.db: database disk image is malformed");
  EXPECT_FALSE(library.TakeDamageReport(report)) << "reported once";
  EXPECT_TRUE(fs::exists(mark));

  std::int64_t id = 0;
  EXPECT_FALSE(library.GetOrAddArtistId(L"Written after it", id));
  FileListData row;
  row.cid = 9000;
  EXPECT_FALSE(library.WriteFileInfo(L"g.mp3", {1, 1}, row, 1, 1, 1));
  EXPECT_FALSE(library.DeleteFile(3));
  // Only "Someone" is counted, which shows that the artist added in the rolled-back transaction is
  // gone.
  EXPECT_EQ(library.GetArtistCount(), 1) << "sound pages are still read";
  FileListData out;
  EXPECT_EQ(library.ReadFileInfo(8, {1008, 5}, out), Database::LibraryStorage::kQueryFailed);
  // The second failing read does not call the observer again.
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(library.Close()) << library.GetLastError();
  Database::SetDamageObserver(nullptr);
  EXPECT_EQ(storagetest::FileBytes(path), bytes);
  EXPECT_FALSE(fs::exists(path + "-journal"));

  // The next open checks the marked file whole and fails on it, untouched.
  EXPECT_FALSE(library.Open(Folder(dir)));
  EXPECT_EQ(library.GetDamage(), Database::FileDamage::Damaged);
  EXPECT_EQ(library.GetLastError().rfind(L"file is damaged (", 0), 0u) << library.GetLastError();
  EXPECT_EQ(storagetest::FileBytes(path), bytes);

  // Set aside, the mark goes with it; a mark beside a sound file is
  // dropped by the open that checked it.
  const std::wstring aside = Database::SetAsideDamagedFile(text::FileNameToWide(path), 0);
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(storagetest::FileBytes(text::FileNameFromWide(aside)), bytes);
  EXPECT_FALSE(fs::exists(mark));
  ASSERT_TRUE(library.Open(Folder(dir))) << library.GetLastError();
  library.Close();
  // A mark written beside a file that is now sound is checked by the next open, which succeeds and
  // drops it.
  Database::WriteDamageMark(text::FileNameToWide(path), L"test");
  ASSERT_TRUE(fs::exists(mark));
  EXPECT_TRUE(library.Open(Folder(dir))) << library.GetLastError();
  EXPECT_FALSE(fs::exists(mark));
}

}  // namespace
