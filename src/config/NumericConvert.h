// Conversions between the numeric types of typed parameters and matrix
// cells that stay defined for every input.
//
// A double that is NaN, infinite or outside the int64 range has no integer
// value, and converting it anyway is undefined behaviour; such values count
// as 0. Narrowing a double that a float cannot hold is undefined too; it
// saturates to an infinity of the same sign, as the hardware would.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace config {

namespace numconv {

inline std::int64_t TruncateToInt64(double value) {
  // 2^63 is exact in a double; every double in [-2^63, 2^63) truncates to
  // a value that int64 holds. The comparison is false for NaN too.
  constexpr double kLimit = 9223372036854775808.0;
  if (!(value >= -kLimit && value < kLimit)) return 0;
  return static_cast<std::int64_t>(value);
}

// The low 32 bits as a signed int (two's complement since C++20).
inline std::int32_t Low32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

inline std::int32_t TruncateToInt32Low(double value) { return Low32(TruncateToInt64(value)); }

inline float NarrowToFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);  // NaN stays NaN
}

}  // namespace numconv

}  // namespace config
