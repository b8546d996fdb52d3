// File times as 100-nanosecond ticks since 1 January 1601 UTC, the unit the
// file list, its columns and its date formatting are written against.
#pragma once

#include <cstdint>
#include <ctime>

namespace core {

// Ticks between 1601-01-01 and 1970-01-01.
inline constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;
inline constexpr uint64_t kFileTimeTicksPerSecond = 10000000ULL;

// 0 (unset) for moments before 1601.
inline uint64_t FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
  constexpr int64_t kEpochSeconds =
      static_cast<int64_t>(kFileTimeUnixEpoch / kFileTimeTicksPerSecond);
  if (seconds < -kEpochSeconds) return 0;
  if (seconds > INT64_MAX / 10000000 - kEpochSeconds) return UINT64_MAX;
  return static_cast<uint64_t>(seconds + kEpochSeconds) * kFileTimeTicksPerSecond +
         nanoseconds / 100;
}

// Whole seconds since 1970 (negative before it), rounded toward the past.
inline int64_t FileTimeToUnixSeconds(uint64_t ticks) {
  const int64_t seconds = static_cast<int64_t>(ticks / kFileTimeTicksPerSecond);
  return seconds - static_cast<int64_t>(kFileTimeUnixEpoch / kFileTimeTicksPerSecond);
}

// One file time and whether it still holds UTC (a freshly read time) or has
// been shifted to the local zone for display. 0 ticks means "not known":
// Linux file systems without a birth time leave the creation time at 0.
struct fileTime_t {
  uint64_t ticks = 0;
  bool utc = true;

  bool IsSet() const { return ticks != 0; }
  uint64_t GetFileTime() const { return ticks; }
};

// Creation (birth), last access and last write, in that order.
struct fileTimes_t {
  fileTime_t created;
  fileTime_t accessed;
  fileTime_t modified;

  const fileTime_t& GetCreated() const { return created; }
  const fileTime_t& GetAccessed() const { return accessed; }
  const fileTime_t& GetModified() const { return modified; }
};

}  // namespace core
