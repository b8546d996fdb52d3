/*
 * Reads registry-style settings from a small virtual table rather than a real registry. OpenKey
 * uses LookupRoot to split the path into a root and a sub-key, then accepts only a key that
 * KeyExists knows and keeps it in root_ and path_. ReadString then asks ReadVirtualValue for the
 * named value under that key. Today only HKCU's shell-folders key with the kDownloadsValue name
 * answers, from the XDG Downloads location; every other read reports kFileNotFound.
 */
#include "core/RegIO.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include "core/StrUtils.h"
#include "core/TextCodec.h"

namespace core {

namespace {

// Pairs one accepted spelling of a root with its enum value.
struct RootName {
  const wchar_t* name;
  RegIO::Root root;
};

// Looked up in this order; the first match wins.
const RootName kRoots[] = {
    {L"HKLM", RegIO::kLocalMachine},
    {L"HKCU", RegIO::kCurrentUser},
    {L"HKCR", RegIO::kClassesRoot},
    {L"HKU", RegIO::kUsers},
    {L"HKCC", RegIO::kCurrentConfig},
    {L"HKEY_LOCAL_MACHINE", RegIO::kLocalMachine},
    {L"HKEY_CURRENT_USER", RegIO::kCurrentUser},
    {L"HKEY_CLASSES_ROOT", RegIO::kClassesRoot},
    {L"HKEY_USERS", RegIO::kUsers},
    {L"HKEY_CURRENT_CONFIG", RegIO::kCurrentConfig},
    {L"machine", RegIO::kLocalMachine},
    {L"user", RegIO::kCurrentUser},
    {L"classes", RegIO::kClassesRoot},
    {L"users", RegIO::kUsers},
    {L"config", RegIO::kCurrentConfig},
};

const wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t kDownloadsValue[] = L"{374DE290-123F-4565-9164-39C4925E467B}";

// Accepted only right after a root name; LookupRoot turns every '/' in the sub-key into '\'.
bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Key paths compare without regard to case, and a trailing separator names
// the same key.
bool SameKey(std::wstring_view a, std::wstring_view b) {
  while (!a.empty() && a.back() == L'\\') a.remove_suffix(1);
  while (!b.empty() && b.back() == L'\\') b.remove_suffix(1);
  // For example, "Software\X\" and "software\x" name the same key.
  return a.size() == b.size() && str::CompareNoCase(a, b) == 0;
}

bool ReadVirtualValue(RegIO::Root root, const std::wstring& key, const std::wstring& name,
                      std::wstring& value) {
  // Only kCurrentUser with the shell-folders key has a value; any other key or root reads as
  // missing.
  if (root != RegIO::kCurrentUser || !SameKey(key, kShellFolders)) return false;
  if (str::CompareNoCase(name, kDownloadsValue) != 0) return false;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // Taken as the file system's name bytes and decoded losslessly, so a folder whose name is not
  // UTF-8 survives the round trip.
  const QByteArray bytes = QFile::encodeName(folder);
  value = text::FileNameToWide(std::string_view(bytes.constData(), bytes.size()));
  return true;
}

// Uses the same test as ReadVirtualValue, so the only key that opens is the one that can answer.
bool KeyExists(RegIO::Root root, const std::wstring& key) {
  return root == RegIO::kCurrentUser && SameKey(key, kShellFolders);
}

}  // namespace

RegIO::Root RegIO::LookupRoot(std::wstring& path) {
  for (const RootName& entry : kRoots) {
    const std::wstring_view name = entry.name;
    if (path.size() < name.size()) continue;
    if (str::CompareNoCaseN(path, name, name.size()) != 0) continue;
    // Rejects a longer name that only shares the prefix: "HKCUX/a" does not match "HKCU".
    if (path.size() > name.size() && !IsSeparator(path[name.size()])) continue;
    // Drops exactly one separator: "HKCU/Software/X" gives "Software\X", and a bare "HKCU" gives
    // "".
    std::wstring rest = path.size() > name.size() ? path.substr(name.size() + 1) : std::wstring();
    for (wchar_t& c : rest) {
      if (c == L'/') c = L'\\';
    }
    path = std::move(rest);
    return entry.root;
  }
  return kNoRoot;
}

bool RegIO::OpenKey(const std::wstring& path, unsigned /*access*/) {
  std::wstring subKey = path;
  const Root root = LookupRoot(subKey);
  // Returning before Close keeps the previously open key; past this point a key that is not found
  // leaves nothing open.
  if (root == kNoRoot) return false;
  Close();
  if (!KeyExists(root, subKey)) {
    lastError_ = kFileNotFound;
    return false;
  }
  lastError_ = kSuccess;
  root_ = root;
  path_ = subKey;
  return true;
}

bool RegIO::Close() {
  if (root_ == kNoRoot) return false;
  lastError_ = kSuccess;
  root_ = kNoRoot;
  path_.clear();
  return true;
}

std::wstring RegIO::ReadString(const std::wstring& valueName, const std::wstring& defaultValue,
                               int maxLength) {
  if (root_ == kNoRoot) return defaultValue;
  std::wstring value;
  if (!ReadVirtualValue(root_, path_, valueName, value)) {
    lastError_ = kFileNotFound;
    return defaultValue;
  }
  // The limit counts UTF-16 units, as the stored value would.
  const std::size_t units = text::WideToUtf16(value).size();
  // A negative maxLength counts as 0, so any non-empty value then gives kMoreData. A value of 10
  // units with maxLength 8 also returns the default.
  if (units > static_cast<std::size_t>(maxLength < 0 ? 0 : maxLength)) {
    lastError_ = kMoreData;
    return defaultValue;
  }
  lastError_ = kSuccess;
  return value;
}

}  // namespace core
