#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "core/TextCodec.h"
#include "storage/SQLite.h"
#include "storage/StorageTestUtil.h"
#include "support/TestSupport.h"

using namespace core;
using namespace storage;

using storagetest::RawInt;
using storagetest::RawText;
using storagetest::SqlTrace;

namespace {

class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.Open(text::FileNameToWide(dir_.File("w.db"))));
    // Columns a and b have no declared type, so each value keeps the storage class it was given.
    ASSERT_TRUE(db_.ExecSql(L"CREATE TABLE t (a, b);"));
  }
  long long Rows() { return RawInt(db_.HandleForTesting(), "SELECT COUNT(*) FROM t;"); }

  testsupport::TempDir dir_;
  sqlite::Database db_;
};

TEST_F(WrapperTest, NestedTransactionsSendOneBeginAndOneCommit) {
  SqlTrace trace(db_);
  {
    // Only this outermost scope sends BEGIN. The inner one only raises the depth.
    sqlite::AutoTransaction outer(db_);
    {
      sqlite::AutoTransaction inner(db_);
      ASSERT_TRUE(db_.ExecSql(L"INSERT INTO t VALUES (1, 2);"));
      // Ends without commit: only the outermost scope decides.
    }
    // Marks the outer scope to commit when it ends, giving one BEGIN and one COMMIT in the trace.
    outer.SetCommit(true);
  }
  EXPECT_EQ(trace.Count("BEGIN;"), 1);
  EXPECT_EQ(trace.Count("COMMIT;"), 1);
  EXPECT_EQ(trace.Count("ROLLBACK;"), 0);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(db_.GetTransactionDepth(), 0);

  trace.Clear();
  {
    sqlite::AutoTransaction outer(db_);
    ASSERT_TRUE(db_.ExecSql(L"INSERT INTO t VALUES (3, 4);"));
  }
  EXPECT_EQ(trace.Count("ROLLBACK;"), 1);
  EXPECT_EQ(Rows(), 1);
}

TEST_F(WrapperTest, UnmatchedCommitSendsNothing) {
  SqlTrace trace(db_);
  // A Commit without a Begin returns false and sends nothing, but leaves the depth at -1. The
  // following Begin only brings it back to 0, returns false and also sends nothing.
  EXPECT_FALSE(db_.Commit());
  EXPECT_EQ(db_.GetTransactionDepth(), -1);
  EXPECT_FALSE(db_.Begin());
  EXPECT_EQ(db_.GetTransactionDepth(), 0);
  EXPECT_TRUE(trace.Lines().empty());
}

TEST_F(WrapperTest, PragmaSettersClampAndRefuse) {
  SqlTrace trace(db_);
  struct {
    int asked;
    const char* sent;
  } const sizes[] = {{4095, "PRAGMA page_size=4096;"},
                     {100, "PRAGMA page_size=512;"},
                     {70000, "PRAGMA page_size=65536;"}};
  for (const auto& c : sizes) {
    trace.Clear();
    // Sizes are rounded to a power of two between 512 and 65536: 4095 becomes 4096, 100 becomes
    // 512 and 70000 becomes 65536.
    db_.SetPageSize(c.asked);
    ASSERT_EQ(trace.Lines().size(), 1u) << c.asked;
    EXPECT_EQ(trace.Lines()[0], c.sent);
  }
  trace.Clear();
  EXPECT_FALSE(db_.SetJournalMode(6));
  EXPECT_FALSE(db_.SetJournalMode(-1));
  EXPECT_FALSE(db_.SetTempStore(3));
  EXPECT_TRUE(trace.Lines().empty());

  // The mode SQLite reports decides the result, not the row it answers with.
  EXPECT_TRUE(db_.SetJournalMode(1));
  // Mode 1 sets the journal to truncate.
  EXPECT_EQ(RawText(db_.HandleForTesting(), "PRAGMA journal_mode;"), "truncate");
  EXPECT_TRUE(db_.SetUserVersion(7));
  EXPECT_EQ(storagetest::UserVersion(db_), 7);
}

TEST_F(WrapperTest, TextBindingCopiesAndEmptyTextIsNull) {
  sqlite::Statement insert(db_, L"INSERT INTO t VALUES (?1, ?2);");
  ASSERT_TRUE(insert.IsValid());
  // A converted temporary: a binding that kept a pointer to it would read
  // freed memory at the step (AddressSanitizer reports it).
  ASSERT_TRUE(insert.BindText(1, std::wstring(200, L'\u00e9') + L"\U0001F3B5 end"));
  // Empty text binds as NULL; ColumnText turns the NULL back into an empty string.
  ASSERT_TRUE(insert.BindText(2, L""));
  ASSERT_TRUE(insert.StepDone());

  sqlite::Statement select(db_, L"SELECT a, b, typeof(b) FROM t;");
  ASSERT_TRUE(select.StepRow());
  EXPECT_EQ(select.ColumnText(0), std::wstring(200, L'\u00e9') + L"\U0001F3B5 end");
  EXPECT_EQ(select.ColumnText(1), L"");
  EXPECT_EQ(select.ColumnText(2), L"null");
}

TEST_F(WrapperTest, FileNameBytesSurviveTheRoundTrip) {
  // A name that is not UTF-8 ("caf\xe9.mp3" in Latin-1) must come back as
  // the same bytes, or the file could not be found again.
  const std::wstring name = text::FileNameToWide(std::string("/m/caf\xe9.mp3"));
  sqlite::Statement insert(db_, L"INSERT INTO t VALUES (?1, 0);");
  ASSERT_TRUE(insert.BindText(1, name));
  ASSERT_TRUE(insert.StepDone());
  sqlite::Statement select(db_, L"SELECT a FROM t WHERE a=?1;");
  // The lookup matches only because binding the same wide name produces the same bytes as the
  // insert did.
  ASSERT_TRUE(select.BindText(1, name));
  ASSERT_TRUE(select.StepRow());
  EXPECT_EQ(select.ColumnText(0), name);
}

TEST_F(WrapperTest, QueryCopiesEveryStorageClass) {
  ASSERT_TRUE(db_.ExecSql(L"INSERT INTO t VALUES (42, 2.5), ('42abc', x'0102'), (NULL, 'x');"));
  // Selecting "a AS a" repeats a column name.
  sqlite::Statement select(db_, L"SELECT a, b, a AS a FROM t ORDER BY rowid;");
  sqlite::ResultList rows;
  std::int64_t rowid = -1;
  // The optional rowid output receives the last inserted rowid, here 3.
  ASSERT_TRUE(db_.Query(select, rows, &rowid));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rowid, 3);            // last insert
  EXPECT_EQ(rows[0].size(), 2u);  // a repeated column name keeps the first
  EXPECT_EQ(sqlite::GetInt(rows[0], "a", -1), 42);
  // A real value read as a string gives "2.5".
  EXPECT_EQ(sqlite::GetString(rows[0], "b", L"?"), L"2.5");
  EXPECT_EQ(sqlite::GetInt(rows[1], "a", -1), 42);  // leading digits of a text
  // A blob keeps its byte count, here 2.
  EXPECT_EQ(rows[1].at("b").Size(), 2u);
  EXPECT_TRUE(rows[2].at("a").IsNull());
  EXPECT_EQ(rows[2].at("a").ToString(), L"");
  // NULL reads as 0 when present; only a missing column gives the default.
  EXPECT_EQ(sqlite::GetInt(rows[2], "a", -1), 0);
  EXPECT_EQ(sqlite::GetInt(rows[2], "missing", -1), -1);
}

TEST(SqliteData, RealsConvertSafelyAndPrintInTheCLocale) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN gives 0, and reals beyond the int64 range clamp to its limits.
  EXPECT_EQ(sqlite::Data(nan).AsInt64(), 0);
  EXPECT_EQ(sqlite::Data(1e300).AsInt64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(sqlite::Data(-1e300).AsInt64(), std::numeric_limits<std::int64_t>::min());
  // Conversion truncates toward zero, so -2.9 gives -2.
  EXPECT_EQ(sqlite::Data(-2.9).AsInt64(), -2);
  EXPECT_EQ(sqlite::Data(std::wstring(L"abc")).AsInt(), 0);
  // Under a German locale the decimal separator would be a comma, yet ToString still prints a
  // point and shortens pi to 3.14159.
  testsupport::GermanLocale german;
  EXPECT_EQ(sqlite::Data(3.14159265).ToString(), L"3.14159");
  EXPECT_EQ(sqlite::Data(0.5).ToString(), L"0.5");
  EXPECT_EQ(sqlite::Data(std::int64_t{-7}).ToString(), L"-7");
}

TEST_F(WrapperTest, StepInsertRefusesAnIgnoredInsert) {
  ASSERT_TRUE(db_.ExecSql(L"CREATE TABLE u (id INTEGER PRIMARY KEY, n TEXT UNIQUE);"));
  sqlite::Statement insert(db_, L"INSERT OR IGNORE INTO u (n) VALUES (?1);");
  std::int64_t id = 0;
  insert.BindText(1, L"a");
  ASSERT_TRUE(insert.StepInsert(id));
  EXPECT_EQ(id, 1);
  // Reset allows the statement to be bound and stepped again.
  insert.Reset();
  insert.BindText(1, L"a");
  // last_insert_rowid still says 1, but nothing was inserted.
  EXPECT_FALSE(insert.StepInsert(id));
  EXPECT_EQ(id, 0);
}

TEST_F(WrapperTest, OpenAndCloseRules) {
  // A second Open on an open database is refused, and the first file stays open.
  EXPECT_FALSE(db_.Open(text::FileNameToWide(dir_.File("other.db"))));
  EXPECT_TRUE(db_.IsOpen());
  {
    sqlite::Statement pending(db_, L"SELECT 1;");
    EXPECT_FALSE(db_.Close());  // a statement is still prepared
    EXPECT_TRUE(db_.IsOpen());
    EXPECT_FALSE(db_.GetLastError().empty());
  }
  EXPECT_TRUE(db_.Close());
  EXPECT_FALSE(db_.IsOpen());
  // Closing an already closed database succeeds.
  EXPECT_TRUE(db_.Close());

  // A default-constructed Statement refuses binds and steps, and ExecSql fails on a closed
  // database.
  sqlite::Statement none;
  EXPECT_FALSE(none.BindInt(1, 1));
  EXPECT_FALSE(none.StepRow());
  EXPECT_FALSE(db_.ExecSql(L"SELECT 1;"));
}

TEST(SqliteOpen, ReadOnlyFileIsAnOpenFailure) {
  testsupport::TempDir dir;
  const std::wstring path = text::FileNameToWide(dir.File("ro.db"));
  {
    sqlite::Database db;
    ASSERT_TRUE(db.Open(path));
    ASSERT_TRUE(db.ExecSql(L"CREATE TABLE t (a);"));
  }
  sqlite::Database db;
  db.SetForceReadOnlyForTesting(true);
  // The file exists and is valid, but forcing read-only makes the open fail with SQLite's
  // "readonly" error.
  EXPECT_FALSE(db.Open(path));
  EXPECT_FALSE(db.IsOpen());
  EXPECT_NE(db.GetLastError().find(L"readonly"), std::wstring::npos) << db.GetLastError();
}

}  // namespace

#if defined(QUORVEL_CHECKS)
// The debug and sanitizer builds stop at a "lock held" precondition that is broken.
TEST(ConnectionMutexDeathTest, ALockHeldPreconditionIsChecked) {
  // The threadsafe style runs the death statement in a freshly started process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  sqlite::ConnectionMutex mutex;
  EXPECT_DEATH(sqlite::CheckHeld(mutex, "here"), "here: called without the storage lock");
  std::lock_guard<sqlite::ConnectionMutex> lock(mutex);
  // With the lock held, the same check passes.
  sqlite::CheckHeld(mutex, "here");
}
#endif
