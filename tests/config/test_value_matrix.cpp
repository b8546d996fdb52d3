/*
 * Tests ValueMatrix, which holds typed cells addressed by integer row and column. It also tests
 * its binary form BinaryValueMatrix, written to and read back from a BinaryIO byte buffer. Getters
 * convert every cell type to int and bool by fixed rules, and setters record the row and replace
 * the cell. Write emits a little-endian row-id count, the row ids, then one record per cell: row,
 * column, a type byte, and a value sized by the type. Read is checked on round trips, on merging
 * into existing cells, and on damaged blobs built by hand with Put and Record.
 */
#include "config/ValueMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "config/BinaryIO.h"

using namespace config;

namespace {

using Bytes = std::vector<unsigned char>;
using Cell = ValueMatrix::CellData;

// Serialises through a fresh BinaryIO and returns its bytes. A failed Write is reported, but the
// bytes written so far are still returned.
Bytes Blob(const BinaryValueMatrix& m) {
  BinaryIO io;
  EXPECT_TRUE(m.Write(io));
  return io.Bytes();
}

// Returned by value, so each test case reads from its own buffer and position.
BinaryIO Io(const Bytes& bytes) {
  BinaryIO io;
  io.Assign(bytes.data(), bytes.size());
  return io;
}

// Little-endian fields for hand-made blobs.
void Put(Bytes& b, std::uint64_t v, int size) {
  // Writes the low size bytes of v, least significant first. 0x01020304 with size 4 gives 04 03 02
  // 01, and a negative row cast to uint32 gives its two's-complement bytes.
  for (int i = 0; i < size; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// Only the record header is written here; the caller appends the value bytes that the type calls
// for.
void Record(Bytes& b, std::int32_t row, std::int32_t col, std::uint8_t type) {
  Put(b, static_cast<std::uint32_t>(row), 4);
  Put(b, static_cast<std::uint32_t>(col), 4);
  b.push_back(type);
}

TEST(ValueMatrix, GettersFollowTheCellType) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Cell cell;
    int asInt;
    bool asBool;
  };
  // No case's cell converts to -77, so a -77 result can only be the default.
  const int def = -77;
  // Reals truncate toward zero, and values past int32 keep their low 32 bits: 3e9 - 4294967296 =
  // -1294967296. NaN and 1e20 read as integer 0 yet as true, so GetBool tests the whole stored
  // value. Both signed zeros are false, and empty or unknown types return the default.
  const std::vector<Case> cases = {
      {"int", Cell::Integer(Cell::kInt, -7), -7, true},
      {"int64 keeps its low 32 bits", Cell::Integer(Cell::kInt64, (1LL << 32) + 5), 5, true},
      {"int64 with zero low bits is still true", Cell::Integer(Cell::kInt64, 1LL << 32), 0, true},
      {"bool", Cell::Integer(Cell::kBool, 1), 1, true},
      {"int8", Cell::Integer(Cell::kInt8, -3), -3, true},
      {"int16", Cell::Integer(Cell::kInt16, 0), 0, false},
      {"float truncates toward zero", Cell::Real(Cell::kFloat, 2.75), 2, true},
      {"negative float truncates toward zero", Cell::Real(Cell::kFloat, -2.75), -2, true},
      {"float 0.0 is false", Cell::Real(Cell::kFloat, 0.0), 0, false},
      {"double -0.0 is false", Cell::Real(Cell::kDouble, -0.0), 0, false},
      {"double beyond int32", Cell::Real(Cell::kDouble, 3e9), -1294967296, true},
      {"NaN gives 0", Cell::Real(Cell::kDouble, nan), 0, true},
      {"beyond int64 gives 0", Cell::Real(Cell::kDouble, 1e20), 0, true},
      {"empty gives the default", Cell::Integer(Cell::kEmpty, 5), def, true},
      {"unknown type gives the default", Cell::Integer(9, 5), def, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueMatrix m;
    // The same address (3,4) is used each time, on a fresh matrix.
    m.SetCell(3, 4, c.cell);
    EXPECT_EQ(m.GetInt(3, 4, def), c.asInt);
    // Both defaults, so that a default is told from a read value.
    EXPECT_EQ(m.GetBool(3, 4, true), c.asBool);
    // Empty and unknown cells return whichever default is given, so they are checked with true
    // only. Known cells must ignore the default.
    if (c.cell.IsKnown()) {
      EXPECT_EQ(m.GetBool(3, 4, false), c.asBool);
    }
  }
  ValueMatrix m;
  // An empty matrix returns the defaults for any address.
  EXPECT_EQ(m.GetInt(0, 0, def), def);
  EXPECT_TRUE(m.GetBool(0, 0, true));
}

TEST(ValueMatrix, SettersAddTheirRowAndReplaceTheCell) {
  ValueMatrix m;
  m.SetInt(5, 0, 1);
  // Setting a bool at (5,0) replaces the int there, type included.
  m.SetBool(5, 0, false);
  m.SetFloat(-2, 1, 1.5f);
  // AddRow records a row without cells, so 9 appears in GetRows while GetCell(9,0) stays null.
  m.AddRow(9);
  // GetRows is an ordered set of every row touched by a setter or by AddRow; negative ids are
  // allowed.
  EXPECT_EQ(m.GetRows(), (std::set<int>{-2, 5, 9}));
  EXPECT_EQ(m.GetCell(5, 0)->type, Cell::kBool);
  EXPECT_FALSE(m.GetBool(5, 0, true));
  EXPECT_EQ(m.GetCell(9, 0), nullptr);
  m.Clear();
  EXPECT_TRUE(m.Empty());
}

TEST(BinaryValueMatrix, EmptyMatrixIsFourZeroBytes) {
  BinaryValueMatrix m;
  // Only the 32-bit row count, 0, is written.
  EXPECT_EQ(Blob(m), (Bytes{0, 0, 0, 0}));

  BinaryValueMatrix back;
  // Pre-filled so the test shows that a read with keep false of an empty blob drops this cell.
  back.SetInt(1, 1, 1);
  BinaryIO io = Io({0, 0, 0, 0});
  EXPECT_TRUE(back.Read(io, true, false));
  EXPECT_TRUE(back.Empty());
}

TEST(BinaryValueMatrix, WritesTheExactLayout) {
  BinaryValueMatrix m;
  m.AddRow(-1);  // a row id without cells: in the header only
  m.SetInt16(2, 7, -2);
  m.SetInt(2, 0, 0x01020304);
  m.SetBool(2, 1, true);
  m.SetFloat(2, 5, 1.5f);
  m.SetCell(2, 6, Cell::Integer(Cell::kEmpty, 0));  // never written
  m.SetDouble(3, 0, -2.0);
  m.SetInt64(3, 1, 0x0102030405060708);
  m.SetInt8(3, 2, -2);

  // N counts every row id, including the cell-less -1, and the ids are written in ascending order.
  // Records follow in ascending row then column order, not in the order the setters ran. The empty
  // cell (2,6) is absent. The float is its IEEE-754 bits 0x3FC00000, stored low byte first.
  const Bytes expected = {
      3,    0,    0,    0,                                            // N
      0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 3, 0,    0,    0,           // row ids
      2,    0,    0,    0,    0, 0, 0, 0, 1, 4,    3,    2,    1,     // (2,0) int
      2,    0,    0,    0,    1, 0, 0, 0, 3, 1,                       // (2,1) bool
      2,    0,    0,    0,    5, 0, 0, 0, 4, 0,    0,    0xC0, 0x3F,  // (2,5) float 1.5
      2,    0,    0,    0,    7, 0, 0, 0, 7, 0xFE, 0xFF,              // (2,7) int16 -2
      3,    0,    0,    0,    0, 0, 0, 0, 5, 0,    0,    0,    0,
      0,    0,    0,    0xC0,  // (3,0) double -2
      3,    0,    0,    0,    1, 0, 0, 0, 2, 8,    7,    6,    5,
      4,    3,    2,    1,                          // (3,1) int64
      3,    0,    0,    0,    2, 0, 0, 0, 6, 0xFE,  // (3,2) int8 -2
  };
  EXPECT_EQ(Blob(m), expected);
}

TEST(BinaryValueMatrix, RoundTripKeepsRowsAndCells) {
  BinaryValueMatrix m;
  m.AddRow(-100);
  // Extreme ids and values check that no sign or width is lost on the way through.
  m.SetInt(INT32_MIN, INT32_MAX, INT32_MIN);
  m.SetInt64(0, -1, INT64_MIN);
  m.SetBool(0, 0, true);
  m.SetFloat(1, 0, 0.1f);
  m.SetDouble(1, 1, 0.1);
  m.SetDouble(1, 2, -std::numeric_limits<double>::infinity());
  m.SetInt8(2, 0, INT8_MIN);
  m.SetInt16(2, 1, INT16_MAX);
  // The empty cell stays in memory but is not written, so it must be missing after the read.
  m.SetCell(2, 2, Cell::Integer(Cell::kEmpty, 0));

  BinaryIO io;
  ASSERT_TRUE(m.Write(io));
  BinaryValueMatrix back;
  ASSERT_TRUE(back.Read(io, true, false));

  EXPECT_EQ(back.GetRows(), m.GetRows());
  EXPECT_EQ(back.GetCell(2, 2), nullptr);  // the empty cell is gone
  for (const auto& [row, cols] : m.GetCells()) {
    for (const auto& [col, cell] : cols) {
      if (!cell.IsKnown()) continue;
      SCOPED_TRACE(testing::Message() << "cell " << row << "," << col);
      const Cell* got = back.GetCell(row, col);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->type, cell.type);
      // Raw bits are compared so that the float, -infinity and INT64_MIN must come back exactly.
      EXPECT_EQ(got->bits, cell.bits);
    }
  }
  // A float cell widens to double as 0.1f, which differs from the double 0.1.
  EXPECT_EQ(back.GetCell(1, 0)->AsDouble(), static_cast<double>(0.1f));
}

TEST(BinaryValueMatrix, ReadWithKeepMergesAndStoredCellsWin) {
  BinaryValueMatrix stored;
  stored.SetInt(0, 1, 9);
  stored.SetInt(1, 0, 3);
  const Bytes blob = Blob(stored);

  BinaryValueMatrix m;
  m.SetInt(0, 0, 1);
  m.SetInt(0, 1, 2);
  BinaryIO io = Io(blob);
  // With keep true, cells absent from the blob survive ((0,0) stays 1), and cells in both take the
  // stored value ((0,1) becomes 9).
  ASSERT_TRUE(m.Read(io, true, true));
  EXPECT_EQ(m.GetInt(0, 0, -1), 1);
  EXPECT_EQ(m.GetInt(0, 1, -1), 9);
  EXPECT_EQ(m.GetInt(1, 0, -1), 3);

  io.Seek(17);  // rewind reads from the start wherever the buffer stands
  // With keep false, (0,0) is not in the blob and so disappears.
  ASSERT_TRUE(m.Read(io, true, false));
  EXPECT_EQ(m.GetInt(0, 0, -1), -1);
  EXPECT_EQ(m.GetInt(0, 1, -1), 9);
}

// Blobs from outside: each is refused or accepted as a whole, and whatever
// was read before the fault stays.
TEST(BinaryValueMatrix, DamagedBlobs) {
  Bytes good;  // N = 1, row 4, then (4,0) int 5 and (4,1) bool
  Put(good, 1, 4);
  Put(good, 4, 4);
  Record(good, 4, 0, Cell::kInt);
  Put(good, 5, 4);
  Record(good, 4, 1, Cell::kBool);
  good.push_back(1);

  auto withRecord = [&](std::uint8_t type, const Bytes& value) {
    Bytes b = good;
    Record(b, 4, 2, type);
    b.insert(b.end(), value.begin(), value.end());
    return b;
  };
  auto cut = [](Bytes b, std::size_t drop) {
    b.resize(b.size() - drop);
    return b;
  };
  Bytes hugeN;  // promises 4 billion ids, holds one
  Put(hugeN, 0xFFFFFFFF, 4);
  Put(hugeN, 4, 4);
  Bytes shortIds;
  Put(shortIds, 3, 4);
  Put(shortIds, 4, 4);
  Put(shortIds, 5, 4);

  struct Case {
    const char* name;
    Bytes blob;
    bool ok;
    std::set<int> rows;
    int cellsKept;  // of (4,0) and (4,1), in that order
  };
  // Whatever a read finished before a fault stays. With N = 3 but only two ids, rows 4 and 5
  // remain. cut(good, 12) leaves 19 bytes: 8 of count and id, the 9-byte first record header and 2
  // of its 4 value bytes. Types 0 and 9 fail but keep the earlier cells. Up to 3 trailing bytes
  // are ignored, while 4 are read as the next record's row.
  const std::vector<Case> cases = {
      {"whole", good, true, {4}, 2},
      {"no bytes", {}, false, {}, 0},
      {"N cut", {1, 0, 0}, false, {}, 0},
      {"fewer row ids than N", shortIds, false, {4, 5}, 0},
      {"huge N in a short blob", hugeN, false, {4}, 0},
      {"cut after the type byte", cut(good, 1), false, {4}, 1},
      {"cut inside the first value", cut(good, 12), false, {4}, 0},
      {"cut inside the second column", cut(good, 4), false, {4}, 1},
      {"type 0", withRecord(0, {}), false, {4}, 2},
      {"type 9", withRecord(9, {0, 0, 0, 0}), false, {4}, 2},
      {"1 trailing byte", withRecord(1, {1, 0, 0, 0, 0xAA}), true, {4}, 2},
      {"3 trailing bytes", withRecord(1, {1, 0, 0, 0, 0xAA, 0xBB, 0xCC}), true, {4}, 2},
      {"4 trailing bytes start a record", withRecord(1, {1, 0, 0, 0, 4, 0, 0, 0}), false, {4}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryValueMatrix m;
    BinaryIO io = Io(c.blob);
    EXPECT_EQ(m.Read(io, true, false), c.ok);
    EXPECT_EQ(m.GetRows(), c.rows);
    // A missing (4,0) reads as -1 and a missing (4,1) as false, the defaults passed here.
    EXPECT_EQ(m.GetInt(4, 0, -1), c.cellsKept >= 1 ? 5 : -1);
    EXPECT_EQ(m.GetBool(4, 1, false), c.cellsKept >= 2);
  }
}

TEST(BinaryIO, ReadsNeverPassTheEnd) {
  BinaryIO io;
  // Writes are little-endian: -2 as int16 becomes FE FF.
  ASSERT_TRUE(io.WriteI16(-2));
  ASSERT_TRUE(io.WriteU8(7));
  EXPECT_EQ(io.Bytes(), (Bytes{0xFE, 0xFF, 7}));

  io.Clear();  // rewinds, keeps the bytes
  std::int16_t v16 = 0;
  ASSERT_TRUE(io.ReadI16(v16));
  EXPECT_EQ(v16, -2);
  std::uint32_t v32 = 123;
  EXPECT_FALSE(io.ReadU32(v32));  // only one byte left
  // A failed read leaves the output unchanged and the position where it was.
  EXPECT_EQ(v32, 123u);
  EXPECT_EQ(io.Position(), 2u);
  std::uint8_t v8 = 0;
  EXPECT_TRUE(io.ReadU8(v8));
  EXPECT_EQ(v8, 7);
  EXPECT_FALSE(io.ReadU8(v8));

  io.Seek(5);  // writing past the end fills the gap with zeros
  ASSERT_TRUE(io.WriteU8(1));
  EXPECT_EQ(io.Bytes(), (Bytes{0xFE, 0xFF, 7, 0, 0, 1}));
  io.Seek(100);
  // Seeking past the end is allowed, and Remaining is then 0 rather than a wrapped value.
  EXPECT_EQ(io.Remaining(), 0u);
  EXPECT_FALSE(io.ReadU8(v8));

  io.Seek(0xFFFFFFFE);
  // 0xFFFFFFFE plus 4 bytes would end at 0x100000002.
  EXPECT_FALSE(io.WriteU32(1));  // the position would leave its 32-bit range
}

}  // namespace
