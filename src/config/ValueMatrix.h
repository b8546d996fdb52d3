// A sparse row-by-column table of typed cells, and its blob form.
//
// The file list's column layout and the folder tree's root sections are
// each kept as one ValueMatrix and stored as one blob in the settings
// database. The blob has no header, version or cell count, all numbers
// little-endian, packed without padding:
//
//   uint32 N                    number of row ids
//   int32  row id  x N          ascending
//   records to the end          rows ascending, columns ascending in a row:
//     int32 row, int32 col, uint8 type, value (size by type, see CellData)
//
// Type-0 cells (and unknown types) are never written. A stored blob comes from outside the
// program's control (an older build, another machine, a damaged file), so
// Read trusts none of its counts.
#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace config {

class BinaryIO;

class ValueMatrix {
 public:
  // type: 0 empty, 1 int (4 bytes stored), 2 int64 (8), 3 bool (1: 0 or 1),
  // 4 float (4; held as a double, narrowed when written), 5 double (8),
  // 6 int8 (1), 7 int16 (2). Integer types hold their value sign-extended in
  // bits; the two floating types hold the double's bit pattern.
  struct CellData {
    enum Type : int {
      kEmpty = 0,
      kInt = 1,
      kInt64 = 2,
      kBool = 3,
      kFloat = 4,
      kDouble = 5,
      kInt8 = 6,
      kInt16 = 7,
    };

    int type = kEmpty;
    std::int64_t bits = 0;

    static CellData Integer(int type, std::int64_t value);
    static CellData Real(int type, double value);
    bool IsReal() const { return type == kFloat || type == kDouble; }
    bool IsKnown() const { return type >= kInt && type <= kInt16; }
    std::int64_t AsInt64() const { return bits; }
    double AsDouble() const;
  };

  using Row = std::map<int, CellData>;

  virtual ~ValueMatrix() = default;

  // Each setter replaces the cell and adds its row to the row ids.
  void SetInt(int row, int col, std::int32_t value);
  void SetInt64(int row, int col, std::int64_t value);
  void SetBool(int row, int col, bool value);
  void SetFloat(int row, int col, float value);
  void SetDouble(int row, int col, double value);
  void SetInt8(int row, int col, std::int8_t value);
  void SetInt16(int row, int col, std::int16_t value);
  // Stores the cell as given, also an empty one; its row joins the row ids.
  void SetCell(int row, int col, const CellData& cell);
  // A row id without cells.
  void AddRow(int row) { rowIds_.insert(row); }

  // The default for an absent, empty or unknown cell. Integer types give
  // their low 32 bits; float and double truncate toward zero (0 for NaN,
  // infinity and values beyond the int64 range) and then give the low 32.
  int GetInt(int row, int col, int def) const;
  // The default for an absent, empty or unknown cell; else value != 0.
  bool GetBool(int row, int col, bool def) const;
  // The cell, or nullptr when absent.
  const CellData* GetCell(int row, int col) const;

  const std::set<int>& GetRows() const { return rowIds_; }
  const std::map<int, Row>& GetCells() const { return cells_; }
  bool Empty() const { return rowIds_.empty() && cells_.empty(); }
  void Clear();

 private:
  std::map<int, Row> cells_;
  std::set<int> rowIds_;
};

class BinaryValueMatrix : public ValueMatrix {
 public:
  ~BinaryValueMatrix() override = default;

  // Appends the blob at the buffer's position (callers start with an empty
  // buffer). False only when the buffer cannot grow that far.
  bool Write(BinaryIO& io) const;

  // Reads a blob from the buffer's position (from 0 with rewind), replacing
  // the table unless keep, in which case stored cells win over present
  // ones. False for a blob cut inside the row ids or a record, or a record
  // of type 0 or above 7; whatever was read before that point stays. 1 to 3
  // bytes after the last whole record are ignored.
  bool Read(BinaryIO& io, bool rewind, bool keep);
};

}  // namespace config
