/*
 * Judges a database file from its 100-byte header and its size alone, sets a damaged file aside
 * under a free dated name, and keeps a small marker file beside the database while damage found at
 * run time waits for a full check. DiagnoseDatabaseFile opens the file read-only and does not
 * follow a symbolic link. SetAsideDamagedFile moves the file and any journal through
 * RenameNoReplace, so an existing file is never overwritten, and then removes the marker. The
 * three marker functions share DamageMarkPath, so writing, testing and removing all address the
 * same name.
 */
#include "storage/DamagedFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/TextCodec.h"

namespace storage {

using namespace core;

namespace Database {

namespace {

constexpr size_t kHeaderSize = 100;
// sizeof kMagic counts the terminating NUL, so a header whose sixteenth byte is not zero fails the
// comparison.
constexpr char kMagic[] = "SQLite format 3";  // with its NUL: 16 bytes

// Reads four bytes, most significant first, which is how the header stores its integers.
uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The page size field: a power of two from 512 to 32768, or 1 for 65536.
uint32_t PageSizeOf(const unsigned char* header) {
  // Bytes 16 and 17 are read big-endian. For example, 0x10,0x00 gives 4096 and passes, 0x00,0x01
  // gives 1, which is read as 65536, and 1000 fails the power-of-two test (1000 & 999 != 0) and
  // yields 0.
  const uint32_t raw = (uint32_t(header[16]) << 8) | header[17];
  const uint32_t size = raw == 1 ? 65536u : raw;
  if (size < 512 || size > 65536 || (size & (size - 1)) != 0) return 0;
  return size;
}

// Moves from to to unless to exists; false otherwise.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  // With RENAME_NOREPLACE a taken name fails with EEXIST instead of being overwritten, and callers
  // read errno afterwards to tell a taken name from other failures.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link cannot replace either.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  // The move counts as done only once the old name has been unlinked.
  return ::unlink(from.c_str()) == 0;
}

bool Exists(const std::string& path) {
  struct stat st {};
  // Uses lstat, so a dangling symbolic link still counts as a taken name.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

FileDamage DiagnoseDatabaseFile(const std::wstring& path) {
  const std::string native = text::FileNameFromWide(path);
  // O_NOFOLLOW refuses a symbolic link at the last path component, and O_RDONLY means diagnosing
  // never changes the file.
  const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return FileDamage::None;  // missing or unreadable: SQLite says why
  struct stat st {};
  std::array<unsigned char, kHeaderSize> header{};
  ssize_t got = -1;
  // Only a nonempty regular file is read. For anything else got stays -1 and the result is None,
  // which leaves the file to SQLite.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    got = ::pread(fd, header.data(), header.size(), 0);
  ::close(fd);
  if (got < 0) return FileDamage::None;
  // A short file is compared only over the bytes it has. A 10-byte file holding the first 10 bytes
  // of the magic passes here and is then reported Truncated.
  if (std::memcmp(header.data(), kMagic, std::min<size_t>(size_t(got), sizeof kMagic)) != 0)
    return FileDamage::NotADatabase;
  if (size_t(got) < kHeaderSize) return FileDamage::Truncated;
  const uint32_t pageSize = PageSizeOf(header.data());
  if (pageSize == 0) return FileDamage::NotADatabase;
  // The page count is trusted only while the change counter matches the
  // number it was written with.
  const uint32_t pages = BigEndian32(&header[28]);
  // For example, 10 pages of 4096 bytes need 40960 bytes, so a 20000-byte file is Truncated. When
  // the count is not valid, only the one-page minimum below applies.
  const bool countValid = pages > 0 && BigEndian32(&header[24]) == BigEndian32(&header[92]);
  if (countValid && uint64_t(st.st_size) < uint64_t(pages) * pageSize) return FileDamage::Truncated;
  if (uint64_t(st.st_size) < pageSize) return FileDamage::Truncated;
  return FileDamage::None;
}

std::wstring DamageText(FileDamage damage) {
  switch (damage) {
    case FileDamage::None: return {};
    case FileDamage::NotADatabase: return L"not a database";
    case FileDamage::Truncated: return L"truncated";
    case FileDamage::Damaged: return L"damaged";
  }
  return {};
}

std::wstring SetAsideDamagedFile(const std::wstring& path, std::time_t now) {
  std::tm local {};
  ::localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  const std::string native = text::FileNameFromWide(path);
  const std::string base = native + ".damaged-" + date;
  // Tries base, then base-2, up to base-999. A name counts as taken when either it or its journal
  // name exists, so the file and its journal move to a matching pair.
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
    if (Exists(aside) || Exists(aside + "-journal")) continue;
    if (!RenameNoReplace(native, aside)) {
      // EEXIST means another file took the name between the check and the rename, so the next
      // number is tried.
      if (errno == EEXIST) continue;
      return {};
    }
    // A journal left under the old name would be rolled into the new file.
    const std::string journal = native + "-journal";
    if (Exists(journal) && !RenameNoReplace(journal, aside + "-journal")) {
      // Moves the database back beside its journal before reporting failure.
      RenameNoReplace(aside, native);
      return {};
    }
    // The mark is removed only after both moves succeed, so a new file under the old name starts
    // without a mark.
    RemoveDamageMark(path);
    return text::FileNameToWide(aside);
  }
  return {};
}

std::wstring DamageMarkPath(const std::wstring& path) { return path + L".damage-found"; }

void WriteDamageMark(const std::wstring& path, const std::wstring& what) {
  const std::string mark = text::FileNameFromWide(DamageMarkPath(path));
  // O_TRUNC makes a later finding replace the earlier text instead of appending to it, and mode
  // 0600 limits the note to the owner.
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::string line = "SQLite found this database damaged while Quorvel ran (" +
                           text::WideToUtf8(what) +
                           "). Quorvel checks the whole file at its next start.\n";
  // A short or failed write is ignored, because HasDamageMark tests only whether the file exists.
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

bool HasDamageMark(const std::wstring& path) {
  return Exists(text::FileNameFromWide(DamageMarkPath(path)));
}

void RemoveDamageMark(const std::wstring& path) {
  ::unlink(text::FileNameFromWide(DamageMarkPath(path)).c_str());
}

}  // namespace Database

}  // namespace storage
