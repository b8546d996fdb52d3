/*
 * Path text helpers and file-system queries on wide-character paths, each converted to the
 * system's byte form by text::FileNameFromWide before any system call. Names that come out empty
 * or hold a NUL are refused by Unusable, so they never reach the kernel cut short. File times come
 * from statx as 100-nanosecond ticks, and ToLocalFileTime shifts them for display. An executable
 * path set under a mutex takes the place of /proc/self/exe for GetAppPath.
 */
#include "core/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/TextCodec.h"
#include "core/Trash.h"

namespace core {

namespace {

constexpr wchar_t kSep = L'/';

std::string Native(const std::wstring& path) { return text::FileNameFromWide(path); }

bool IsBlankOrTab(wchar_t c) { return c == L' ' || c == L'\t'; }

void DropTrailingBlanks(std::wstring& s) {
  while (!s.empty() && IsBlankOrTab(s.back())) s.pop_back();
}

std::mutex& ExeOverrideMutex() {
  static std::mutex m;
  return m;
}

std::wstring& ExeOverride() {
  static std::wstring path;
  return path;
}

std::wstring ReadExecutablePath() {
  {
    std::lock_guard<std::mutex> lock(ExeOverrideMutex());
    // The override is copied out while the lock is held, so a concurrent SetExecutablePathOverride
    // cannot change it mid-read.
    if (!ExeOverride().empty()) return ExeOverride();
  }
  // The link's length is not known in advance; grow until it fits.
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::wstring();
    // readlink() does not add a terminator, and a result filling the whole buffer may be cut
    // short, so only a strictly smaller count is accepted.
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      break;
    }
    // The buffer doubles from 256 bytes and gives up at 1 MiB.
    if (buf.size() >= (1u << 20)) return std::wstring();
    buf.resize(buf.size() * 2);
  }
  // The kernel appends this when the binary was replaced or removed while
  // running; the folder it names is still where our files are.
  static const std::string kDeleted = " (deleted)";
  if (buf.size() > kDeleted.size() &&
      buf.compare(buf.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0 &&
      ::access(buf.c_str(), F_OK) != 0) {
    buf.resize(buf.size() - kDeleted.size());
  }
  return text::FileNameToWide(buf);
}

bool StatxPath(int dirfd, const std::string& name, struct statx& sx) {
  return ::statx(dirfd, name.c_str(), AT_STATX_SYNC_AS_STAT,
                 STATX_TYPE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME, &sx) == 0;
}

uint64_t Ticks(const struct statx_timestamp& ts) { return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec); }

// Never the status-change time: it says nothing about the content and would
// pass for a creation time that the file system does not keep.
fileTimes_t TimesFromStatx(const struct statx& sx) {
  fileTimes_t t;
  // Each time is taken only when the kernel reports it in stx_mask; an unreported one stays 0,
  // meaning unknown.
  if (sx.stx_mask & STATX_BTIME) t.created.ticks = Ticks(sx.stx_btime);
  if (sx.stx_mask & STATX_ATIME) t.accessed.ticks = Ticks(sx.stx_atime);
  if (sx.stx_mask & STATX_MTIME) t.modified.ticks = Ticks(sx.stx_mtime);
  return t;
}

// A name the system cannot hold: empty, or with a NUL inside.
bool Unusable(const std::string& native) {
  return native.empty() || native.find('\0') != std::string::npos;
}

}  // namespace

std::string PercentEncodePath(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // Everything outside this set becomes %XX in uppercase hex: a space (0x20) becomes "%20", and
    // each byte of a multibyte character is encoded separately.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// ---- Path text ------------------------------------------------------------

void NormalizePathSeparators(std::wstring& path) {
  std::wstring out;
  out.reserve(path.size());
  for (wchar_t c : path) {
    // Runs of separators collapse to one: "//a///b" becomes "/a/b".
    if (c == kSep && !out.empty() && out.back() == kSep) continue;
    out += c;
  }
  path.swap(out);
}

void EnsureTrailingSeparator(std::wstring& path) {
  if (path.empty() || path.back() != kSep) path += kSep;
}

void StripTrailingSeparators(std::wstring& path) {
  while (path.size() > 1 && path.back() == kSep) path.pop_back();
}

std::wstring GetFolderPart(const std::wstring& path) {
  const size_t pos = path.rfind(kSep);
  if (pos == std::wstring::npos) return std::wstring();
  // "/a.mp3" gives "/", "/music/a.mp3" gives "/music/", and "a.mp3" with no separator gives an
  // empty string.
  if (pos == 0) return std::wstring(1, kSep);
  std::wstring folder = path.substr(0, pos);
  NormalizePathSeparators(folder);
  EnsureTrailingSeparator(folder);
  return folder;
}

std::wstring GetFileNamePart(const std::wstring& path) {
  const size_t pos = path.rfind(kSep);
  std::wstring name = pos == std::wstring::npos ? path : path.substr(pos + 1);
  DropTrailingBlanks(name);
  return name;
}

std::wstring GetFileExtension(const std::wstring& path, const std::wstring& defaultExt) {
  const size_t sep = path.rfind(kSep);
  const size_t start = sep == std::wstring::npos ? 0 : sep + 1;
  const size_t dot = path.rfind(L'.');
  // A dot before the last separator belongs to a folder, so "/x.y/file" falls back to defaultExt.
  if (dot == std::wstring::npos || dot < start) return defaultExt;
  std::wstring ext = path.substr(dot + 1);
  // Trailing blanks are dropped: "song.mp3 " gives "mp3".
  DropTrailingBlanks(ext);
  return ext;
}

// Every path gives 0.
wchar_t GetDriveLetter(const std::wstring&, bool) { return 0; }

std::wstring GetAppPath(const std::wstring& relative) {
  const std::wstring exe = ReadExecutablePath();
  const size_t pos = exe.rfind(kSep);
  // With no separator in the executable path, the current folder is used.
  if (pos == std::wstring::npos) return L"./";
  // For "/opt/app/player" the result is "/opt/app/" followed by relative.
  std::wstring result = exe.substr(0, pos + 1);
  result += relative;
  NormalizePathSeparators(result);
  return result;
}

void SetExecutablePathOverride(const std::wstring& exePath) {
  std::lock_guard<std::mutex> lock(ExeOverrideMutex());
  ExeOverride() = exePath;
}

// ---- File system ----------------------------------------------------------

bool PathExists(const std::wstring& path) {
  const std::string native = Native(path);
  return !Unusable(native) && ::access(native.c_str(), F_OK) == 0;
}

bool IsFile(const std::wstring& path) {
  const std::string native = Native(path);
  struct stat st;
  return !Unusable(native) && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::wstring& path) {
  const std::string native = Native(path);
  struct stat st;
  return !Unusable(native) && ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolderPath(const std::wstring& path) {
  if (IsDirectory(path)) return true;
  const std::string native = Native(path);
  if (Unusable(native)) return false;
  // Every prefix that ends at a "/" is a folder to have; the prefix before a
  // leading "/" is the root, which always exists.
  for (size_t pos = native.find('/'); pos != std::string::npos; pos = native.find('/', pos + 1)) {
    // A slash at the start or right after another slash ends no new prefix.
    if (pos == 0 || native[pos - 1] == '/') continue;
    const std::string prefix = native.substr(0, pos);
    struct stat st;
    if (::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (::mkdir(prefix.c_str(), 0777) != 0) {
      // Someone else may have made it in the meantime.
      if (!(errno == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        return false;
      }
    }
  }
  return true;
}

bool TestCreateFile(const std::wstring& path) {
  const std::string native = Native(path);
  if (Unusable(native)) return false;
  // O_NOFOLLOW: a planted link must not make us truncate the file it points
  // at. O_NONBLOCK: a FIFO without a reader fails at once instead of hanging.
  const int fd =
      ::open(native.c_str(),
             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return false;
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) return false;
  ::unlink(native.c_str());
  return true;
}

bool DeleteToRecycleBin(const std::wstring& path) {
  const std::string native = Native(path);
  return !Unusable(native) && MoveToTrash(native) == 0;
}

bool GetFileSize32(const std::wstring& path, uint64_t& size) {
  // size is cleared first, so it reads 0 after any failure.
  size = 0;
  const std::string native = Native(path);
  struct stat st;
  if (Unusable(native) || ::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool GetFileTimes(fileTimes_t& times, const std::wstring& path) {
  const std::string native = Native(path);
  struct statx sx;
  if (Unusable(native) || !StatxPath(AT_FDCWD, native, sx)) return false;
  // Folders, devices and entries whose type was not reported give false.
  if (!(sx.stx_mask & STATX_TYPE) || !S_ISREG(sx.stx_mode)) return false;
  times = TimesFromStatx(sx);
  return true;
}

bool ToLocalFileTime(fileTime_t& time) {
  if (!time.utc) return true;
  // An unset time only changes its flag; 0 stays 0.
  if (!time.IsSet()) {
    time.utc = false;
    return true;
  }
  const time_t seconds = static_cast<time_t>(FileTimeToUnixSeconds(time.ticks));
  struct tm local;
  if (::localtime_r(&seconds, &local) == nullptr) return false;
  // tm_gmtoff is in seconds east of UTC, so +3600 shifts by 36000000000 ticks.
  const int64_t shift = static_cast<int64_t>(local.tm_gmtoff) * 10000000LL;
  // These two checks keep the shifted value above 0 and within 64 bits.
  if (shift < 0 && static_cast<uint64_t>(-shift) >= time.ticks) return false;
  if (shift > 0 && static_cast<uint64_t>(shift) > UINT64_MAX - time.ticks) return false;
  time.ticks = static_cast<uint64_t>(static_cast<int64_t>(time.ticks) + shift);
  time.utc = false;
  return true;
}

// ---- Folder listing -------------------------------------------------------

bool ForEachFolderEntry(const std::wstring& folder,
                        const std::function<bool(const FolderEntry&)>& visit) {
  const std::string native = Native(folder);
  if (Unusable(native)) return false;
  const int dfd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return false;
  // On success the DIR takes over dfd, and closedir() later closes it; only the failure path
  // closes dfd by hand.
  DIR* dir = ::fdopendir(dfd);
  if (dir == nullptr) {
    ::close(dfd);
    return false;
  }
  bool ok = true;
  FolderEntry entry;
  for (;;) {
    // readdir() returns null both at the end and on error; clearing errno first tells the two
    // apart.
    errno = 0;
    const struct dirent* de = ::readdir(dir);
    if (de == nullptr) {
      ok = errno == 0;
      break;
    }
    const std::string name = de->d_name;
    if (name == "." || name == "..") continue;
    entry.name = text::FileNameToWide(name);
    entry.kind = FolderEntry::kOther;
    entry.size = 0;
    // The one entry is reused, so every field is reset before each name is filled in.
    entry.times = fileTimes_t();
    struct statx sx;
    // The stat is relative to the opened folder and, with no no-follow flag, follows links, so a
    // link to a file lists as kFile.
    if (StatxPath(dfd, name, sx) && (sx.stx_mask & STATX_TYPE)) {
      if (S_ISREG(sx.stx_mode)) {
        entry.kind = FolderEntry::kFile;
        entry.size = sx.stx_size;
      } else if (S_ISDIR(sx.stx_mode)) {
        entry.kind = FolderEntry::kFolder;
      }
      entry.times = TimesFromStatx(sx);
    }
    // A visitor returning false stops the listing early, and the call still returns true.
    if (!visit(entry)) break;
  }
  ::closedir(dir);
  return ok;
}

}  // namespace core
