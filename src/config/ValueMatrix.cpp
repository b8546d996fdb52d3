/*
 * Implements the typed cells, the sparse table and its blob form. A cell keeps every value in one
 * int64. Integer types hold it sign-extended, and float and double hold a double's bit pattern
 * copied in with memcpy. All typed setters go through SetCell, which also records the row id, so a
 * row with cells is always in the row-id set. Write emits the row ids and then one record per
 * known cell in map order. Read mirrors that order and rebuilds the table through the same
 * setters.
 */
#include "config/ValueMatrix.h"

#include <cstring>

#include "config/BinaryIO.h"
#include "config/NumericConvert.h"

namespace config {

ValueMatrix::CellData ValueMatrix::CellData::Integer(int type, std::int64_t value) {
  CellData cell;
  cell.type = type;
  cell.bits = value;
  return cell;
}

// memcpy copies the bit pattern without breaking aliasing rules; a float argument is widened to
// double exactly first.
ValueMatrix::CellData ValueMatrix::CellData::Real(int type, double value) {
  CellData cell;
  cell.type = type;
  std::memcpy(&cell.bits, &value, sizeof value);
  return cell;
}

// Integer cells convert their value; real cells reinterpret the stored bits.
double ValueMatrix::CellData::AsDouble() const {
  if (!IsReal()) return static_cast<double>(bits);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void ValueMatrix::SetCell(int row, int col, const CellData& cell) {
  // cells_[row] creates an empty column map for a new row.
  cells_[row][col] = cell;
  rowIds_.insert(row);
}

void ValueMatrix::SetInt(int row, int col, std::int32_t value) {
  SetCell(row, col, CellData::Integer(CellData::kInt, value));
}

void ValueMatrix::SetInt64(int row, int col, std::int64_t value) {
  SetCell(row, col, CellData::Integer(CellData::kInt64, value));
}

void ValueMatrix::SetBool(int row, int col, bool value) {
  SetCell(row, col, CellData::Integer(CellData::kBool, value ? 1 : 0));
}

void ValueMatrix::SetFloat(int row, int col, float value) {
  SetCell(row, col, CellData::Real(CellData::kFloat, value));
}

void ValueMatrix::SetDouble(int row, int col, double value) {
  SetCell(row, col, CellData::Real(CellData::kDouble, value));
}

void ValueMatrix::SetInt8(int row, int col, std::int8_t value) {
  SetCell(row, col, CellData::Integer(CellData::kInt8, value));
}

void ValueMatrix::SetInt16(int row, int col, std::int16_t value) {
  SetCell(row, col, CellData::Integer(CellData::kInt16, value));
}

const ValueMatrix::CellData* ValueMatrix::GetCell(int row, int col) const {
  auto r = cells_.find(row);
  if (r == cells_.end()) return nullptr;
  auto c = r->second.find(col);
  return c == r->second.end() ? nullptr : &c->second;
}

int ValueMatrix::GetInt(int row, int col, int def) const {
  const CellData* cell = GetCell(row, col);
  if (!cell || !cell->IsKnown()) return def;
  // Real cells truncate toward zero: -2.9 reads as -2.
  if (cell->IsReal()) return numconv::TruncateToInt32Low(cell->AsDouble());
  // A kInt64 cell holding 2^32 + 7 reads as 7.
  return numconv::Low32(cell->bits);
}

bool ValueMatrix::GetBool(int row, int col, bool def) const {
  const CellData* cell = GetCell(row, col);
  if (!cell || !cell->IsKnown()) return def;
  // Compared as a double so that -0.0 reads as false.
  if (cell->IsReal()) return cell->AsDouble() != 0.0;
  return cell->bits != 0;
}

void ValueMatrix::Clear() {
  cells_.clear();
  rowIds_.clear();
}

bool BinaryValueMatrix::Write(BinaryIO& io) const {
  const auto& rows = GetRows();
  bool ok = io.WriteU32(static_cast<std::uint32_t>(rows.size()));
  // Once ok is false the && skips every further write.
  for (int row : rows) ok = ok && io.WriteI32(row);

  for (const auto& [row, cols] : GetCells()) {
    for (const auto& [col, cell] : cols) {
      if (!ok) return false;
      // Empty cells are not stored, nor types that have no stored form.
      if (!cell.IsKnown()) continue;
      // Known types are 1 to 7, so the type fits in one byte.
      ok = io.WriteI32(row) && io.WriteI32(col) && io.WriteU8(static_cast<std::uint8_t>(cell.type));
      if (!ok) return false;
      switch (cell.type) {
        case CellData::kInt:
          // A kInt cell given a wider value through SetCell still writes 4 bytes, its low 32 bits.
          ok = io.WriteI32(numconv::Low32(cell.bits));
          break;
        case CellData::kInt64:
          ok = io.WriteI64(cell.bits);
          break;
        case CellData::kBool:
          // Any nonzero value is written as 1, matching what the blob promises for bools.
          ok = io.WriteU8(cell.bits != 0 ? 1 : 0);
          break;
        case CellData::kFloat:
          // A float cell holds a double, and SetCell may hand it one beyond the float range; it is
          // written as an infinity of its sign.
          ok = io.WriteFloat(numconv::NarrowToFloat(cell.AsDouble()));
          break;
        case CellData::kDouble:
          ok = io.WriteDouble(cell.AsDouble());
          break;
        case CellData::kInt8:
          // Narrowing keeps the low 8 (below, 16) bits, which C++20 defines as modular.
          ok = io.WriteI8(static_cast<std::int8_t>(cell.bits));
          break;
        case CellData::kInt16:
          ok = io.WriteI16(static_cast<std::int16_t>(cell.bits));
          break;
      }
    }
  }
  return ok;
}

namespace {

// Reads the value of one record into the matrix. False when the type is not
// one that is ever stored or the value is cut.
bool ReadCellValue(BinaryIO& io, ValueMatrix& m, int row, int col, std::uint8_t type) {
  using Cell = ValueMatrix::CellData;
  // Type 0 and anything above 7 hit default and stop the read, because their value size is
  // unknown.
  switch (type) {
    case Cell::kInt: {
      std::int32_t v;
      if (!io.ReadI32(v)) return false;
      // Every case goes through the public setters, so a record's row joins the row ids even if
      // the header list left it out.
      m.SetInt(row, col, v);
      return true;
    }
    case Cell::kInt64: {
      std::int64_t v;
      if (!io.ReadI64(v)) return false;
      m.SetInt64(row, col, v);
      return true;
    }
    case Cell::kBool: {
      std::uint8_t v;
      if (!io.ReadU8(v)) return false;
      m.SetBool(row, col, v != 0);
      return true;
    }
    case Cell::kFloat: {
      float v;
      if (!io.ReadFloat(v)) return false;
      m.SetFloat(row, col, v);
      return true;
    }
    case Cell::kDouble: {
      double v;
      if (!io.ReadDouble(v)) return false;
      m.SetDouble(row, col, v);
      return true;
    }
    case Cell::kInt8: {
      std::int8_t v;
      if (!io.ReadI8(v)) return false;
      m.SetInt8(row, col, v);
      return true;
    }
    case Cell::kInt16: {
      std::int16_t v;
      if (!io.ReadI16(v)) return false;
      m.SetInt16(row, col, v);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool BinaryValueMatrix::Read(BinaryIO& io, bool rewind, bool keep) {
  if (rewind) io.Clear();
  // With keep, cells already present stay unless a record names the same row and column.
  if (!keep) Clear();

  // N is taken from the blob, so it is only a promise: the ids are read one
  // at a time and the first one missing ends the read, rather than sizing
  // anything by N.
  std::uint32_t count;
  // An empty buffer gives false before anything is added.
  if (!io.ReadU32(count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int32_t row;
    if (!io.ReadI32(row)) return false;
    // Rows listed here but with no records stay as row ids without cells.
    AddRow(row);
  }

  std::int32_t row;
  while (io.ReadI32(row)) {
    std::int32_t col;
    std::uint8_t type;
    // A record cut after its row id is a failure, unlike fewer than 4 bytes at the record's start.
    if (!io.ReadI32(col) || !io.ReadU8(type)) return false;
    if (!ReadCellValue(io, *this, row, col, type)) return false;
  }
  // Fewer than 4 bytes where a record would start: the end of the blob.
  return true;
}

}  // namespace config
