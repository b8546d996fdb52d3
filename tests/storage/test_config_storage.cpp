/*
 * Exercises the config store against a fresh database in a temporary folder for each test. Results
 * are checked both through the store's own getters and by raw SQL on the handle it exposes. The
 * tests cover one row per name on repeated sets, the SQLite storage class each setter leaves,
 * conversions and defaults on read, and typed keys. They also cover blob round trips, including a
 * serialized value matrix, hotkey lookup, a setter interrupted inside its first statement, and a
 * store that was never opened.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>


#include "config/BinaryIO.h"
#include "config/ValueMatrix.h"
#include "core/TextCodec.h"
#include "storage/ConfigStorage.h"
#include "storage/StorageTestUtil.h"
#include "support/TestSupport.h"

using namespace storage;
using namespace config;

using storagetest::Folder;
using storagetest::RawExec;
using storagetest::RawInt;
using storagetest::RawText;
namespace keys = config_keys;

namespace {

// SetUp asserts the open, so every test body runs against an opened store with its own directory.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(config_.Open(Folder(dir_))) << config_.GetLastError(); }
  sqlite3* raw() { return config_.HandleForTesting(); }
  std::string TypeOf(const std::string& name) {
    // Returns SQLite's typeof() of the named row's value: "integer", "real", "text", "blob" or
    // "null".
    return RawText(raw(), "SELECT typeof(value) FROM config WHERE name='" + name + "';");
  }

  testsupport::TempDir dir_;
  Database::ConfigStorage config_;
};

TEST_F(ConfigTest, SettingTwiceUpdatesTheOneRow) {
  EXPECT_TRUE(config_.SetInt(L"a.b", 1));
  EXPECT_TRUE(config_.SetInt(L"a.b", 2));
  // A count of 1 shows the second SetInt changed the existing row instead of adding another.
  EXPECT_EQ(RawInt(raw(), "SELECT COUNT(*) FROM config;"), 1);
  EXPECT_EQ(config_.GetInt(L"a.b", 0), 2);
}

TEST_F(ConfigTest, ValuesKeepTheirStorageClass) {
  ASSERT_TRUE(config_.SetInt(L"i", -5));
  ASSERT_TRUE(config_.SetInt64(L"i64", std::int64_t{1} << 40));
  ASSERT_TRUE(config_.SetBool(L"b", true));
  ASSERT_TRUE(config_.SetDouble(L"d", 0.25));
  ASSERT_TRUE(config_.SetString(L"s", L"Grüße \U0001F3B5"));
  const unsigned char blob[] = {1, 2, 0, 3};
  ASSERT_TRUE(config_.SetBlob(L"x", blob, sizeof blob));
  EXPECT_EQ(TypeOf("i"), "integer");
  EXPECT_EQ(TypeOf("b"), "integer");
  // A bool is stored as the integer 1, not as text.
  EXPECT_EQ(RawInt(raw(), "SELECT value FROM config WHERE name='b';"), 1);
  EXPECT_EQ(TypeOf("d"), "real");
  EXPECT_EQ(TypeOf("s"), "text");
  EXPECT_EQ(TypeOf("x"), "blob");

  EXPECT_EQ(config_.GetInt(L"i", 0), -5);
  // GetUnsigned hands back the same 32 bits as the stored -5, which is 2^32 - 5 = 0xFFFFFFFB.
  EXPECT_EQ(config_.GetUnsigned(L"i", 0), 0xFFFFFFFBu);
  EXPECT_EQ(config_.GetInt64(L"i64", 0), std::int64_t{1} << 40);
  EXPECT_EQ(config_.GetDouble(L"d", 0), 0.25);
  // 0.25 is exact in float, so exact equality is valid here.
  EXPECT_EQ(config_.GetFloat(L"d", 0), 0.25f);
  EXPECT_EQ(config_.GetString(L"s", L""), L"Grüße \U0001F3B5");
  BinaryIO io;
  ASSERT_TRUE(config_.GetBlob(L"x", io));
  EXPECT_EQ(io.Bytes(), std::vector<unsigned char>(blob, blob + 4));
}

TEST_F(ConfigTest, ConversionsAndDefaults) {
  ASSERT_TRUE(config_.SetString(L"empty", L""));
  // An empty string is stored as NULL, yet GetString returns the empty string rather than the
  // default, because the row exists.
  EXPECT_EQ(TypeOf("empty"), "null");
  EXPECT_EQ(config_.GetString(L"empty", L"default"), L"");
  EXPECT_EQ(config_.GetString(L"missing", L"default"), L"default");

  ASSERT_TRUE(config_.SetInt(L"two", 2));
  EXPECT_TRUE(config_.GetBool(L"two", false));
  ASSERT_TRUE(config_.SetString(L"digits", L"42abc"));
  // Text read as an int yields its leading digits: "42abc" gives 42.
  EXPECT_EQ(config_.GetInt(L"digits", 0), 42);
  EXPECT_EQ(config_.GetInt(L"missing", -7), -7);
  EXPECT_EQ(config_.GetUnsigned(L"missing", 0xFFFFFFFFu), 0xFFFFFFFFu);

  ASSERT_TRUE(config_.Set(keys::kWindowMaximized, true));
  EXPECT_TRUE(config_.Get(keys::kWindowMaximized));
  // Deleting by the plain name removes the typed key's row, and Get then returns false.
  EXPECT_TRUE(config_.Delete(L"window.maximized"));
  EXPECT_FALSE(config_.Get(keys::kWindowMaximized));
  // Keys that were never set return their built-in defaults.
  EXPECT_EQ(config_.Get(keys::kSelectMask), L"*");
  EXPECT_EQ(config_.Get(keys::kOutputSampleRate), 44100);
}

TEST_F(ConfigTest, UnsignedKeysAreStoredAsTheSignedValueTheyReadAs) {
  ASSERT_TRUE(config_.Set(config_keys::kVizFlags, 0xFFFFFFFFu));
  // 0xFFFFFFFF goes in as the signed -1, which has the same 32 bits, and Get turns it back into
  // the unsigned value.
  EXPECT_EQ(storagetest::RawInt(config_.HandleForTesting(),
                                "SELECT value FROM config WHERE name='interface.viz_flags';"),
            -1);
  EXPECT_EQ(config_.Get(config_keys::kVizFlags), 0xFFFFFFFFu);
}

TEST_F(ConfigTest, BlobsMissingNullAndStored) {
  BinaryIO io;
  io.Assign("junk", 4);
  // A missing blob returns false and still empties the buffer, here from 4 junk bytes to 0.
  EXPECT_FALSE(config_.GetBlob(L"filelist.column_config", io));
  EXPECT_EQ(io.Size(), 0u);

  // A null pointer with length 0 stores NULL. GetBlob then returns true with an empty buffer at
  // position 0, which tells a stored empty value apart from a missing one.
  ASSERT_TRUE(config_.SetBlob(L"filelist.column_config", nullptr, 0));
  EXPECT_EQ(TypeOf("filelist.column_config"), "null");
  io.Assign("junk", 4);
  EXPECT_TRUE(config_.GetBlob(L"filelist.column_config", io));
  EXPECT_EQ(io.Size(), 0u);
  EXPECT_EQ(io.Position(), 0u);

  BinaryValueMatrix matrix;
  matrix.SetInt(3, 1, 120);
  matrix.SetBool(3, 2, true);
  BinaryIO out;
  ASSERT_TRUE(matrix.Write(out));
  ASSERT_TRUE(config_.SetBinary(L"filelist.column_config", out));
  ASSERT_TRUE(config_.GetBlob(L"filelist.column_config", io));
  BinaryValueMatrix back;
  ASSERT_TRUE(back.Read(io, true, false));
  EXPECT_EQ(back.GetInt(3, 1, 0), 120);
  EXPECT_TRUE(back.GetBool(3, 2, false));
}

TEST_F(ConfigTest, DamagedColumnLayoutsFailAtOnce) {
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } const cases[] = {
      {"row count 0xFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}},
      // One row id, then a record cut right after its type byte.
      {"cut after a type byte", {1, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    // Each damaged layout is stored and read back intact, so the failure below comes from
    // matrix.Read rejecting the bytes.
    ASSERT_TRUE(config_.SetBlob(L"filelist.column_config", c.bytes.data(), c.bytes.size()));
    BinaryIO io;
    ASSERT_TRUE(config_.GetBlob(L"filelist.column_config", io));
    BinaryValueMatrix matrix;
    EXPECT_FALSE(matrix.Read(io, true, false)) << c.what;
  }
}

TEST_F(ConfigTest, HotkeysReadTheFirstRowOfAnyScope) {
  int key = 9, mod = 9;
  // A missing hotkey returns false and zeroes both outputs, which started at 9.
  EXPECT_FALSE(config_.GetHotkey(L"transport.play", key, mod));
  EXPECT_EQ(key, 0);
  EXPECT_EQ(mod, 0);
  // Only a row of another scope than 0: it is found all the same.
  ASSERT_TRUE(RawExec(raw(),
                      "INSERT INTO actions (name, scope, key, mod) VALUES "
                      "('transport.play', 1, 80, 2), ('transport.stop', 0, 81, 3);"));
  EXPECT_TRUE(config_.GetHotkey(L"transport.play", key, mod));
  EXPECT_EQ(key, 80);
  EXPECT_EQ(mod, 2);
}

TEST_F(ConfigTest, AFailedUpdateInsertsNothing) {
  // Interrupt exactly one statement: the setter's UPDATE. A setter that went
  // on to the INSERT would leave a row behind.
  static int interrupts;
  // The counter is static because the handler lambda has no captures and must convert to a plain
  // function pointer. Called every VM step, it returns 1, which interrupts the statement, once and
  // 0 after that.
  interrupts = 1;
  sqlite3_progress_handler(
      raw(), 1, [](void*) -> int { return interrupts > 0 ? (interrupts--, 1) : 0; }, nullptr);
  EXPECT_FALSE(config_.SetInt(L"new.key", 5));
  // Removes the handler so the count query and the retry run without it.
  sqlite3_progress_handler(raw(), 0, nullptr, nullptr);
  EXPECT_EQ(RawInt(raw(), "SELECT COUNT(*) FROM config;"), 0);
  // The same set then succeeds, so the failed attempt left nothing behind that blocks a retry.
  EXPECT_TRUE(config_.SetInt(L"new.key", 5));
}

// A store that was never opened refuses writes and deletes, returns callers' defaults on reads and
// returns false for blobs.
TEST(ConfigClosed, ClosedStoreGivesDefaultsAndRefusesWrites) {
  Database::ConfigStorage config;
  EXPECT_FALSE(config.SetInt(L"a", 1));
  EXPECT_FALSE(config.Delete(L"a"));
  EXPECT_EQ(config.GetInt(L"a", 3), 3);
  EXPECT_EQ(config.GetString(L"a", L"d"), L"d");
  BinaryIO io;
  EXPECT_FALSE(config.GetBlob(L"a", io));
}

}  // namespace
