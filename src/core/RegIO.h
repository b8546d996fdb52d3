// Registry-style access to a few named desktop settings.
//
// There is no registry here: a small table of virtual keys answers what the
// program asks for, by the same readable paths ("HKCU/Software/...") and
// with the same last-error codes, so callers keep their logic. Today one
// value exists: the user's Downloads folder under HKCU's "User Shell
// Folders" key, answered from the XDG user directories.
#pragma once

#include <string>

namespace core {

class RegIO {
 public:
  // The predefined roots a path may start with.
  enum Root : int {
    kNoRoot = 0,
    kLocalMachine,
    kCurrentUser,
    kClassesRoot,
    kUsers,
    kCurrentConfig,
  };

  // Error codes kept in GetLastError(), as the registry gives them.
  enum : long {
    kSuccess = 0,
    kFileNotFound = 2,
    kInvalidHandle = 6,
    kMoreData = 234,
  };

  // Access rights passed through OpenKey; the virtual keys are read-only and
  // ignore them.
  static constexpr unsigned kAllAccess = 0xF003F;
  static constexpr unsigned kRead = 0x20019;

  RegIO() = default;
  ~RegIO() { Close(); }
  RegIO(const RegIO&) = delete;
  RegIO& operator=(const RegIO&) = delete;

  bool Open(const std::wstring& path) { return OpenKey(path, kAllAccess); }
  // A root name, a separator ('/' or '\'), then the sub-key path. False when
  // no root name matches; the key open before stays open then. Otherwise
  // the open key is closed first and the named one opened.
  bool OpenKey(const std::wstring& path, unsigned access);
  // The root whose name (case-insensitive, first in table order) starts the
  // path and is followed by a separator or the end; path becomes the rest
  // with '/' turned into '\'. kNoRoot and path unchanged when none matches.
  static Root LookupRoot(std::wstring& path);
  // False when no key is open.
  bool Close();

  // The value as text when it fits maxLength characters; the default when
  // no key is open, the value is missing (kFileNotFound) or longer
  // (kMoreData).
  std::wstring ReadString(const std::wstring& valueName, const std::wstring& defaultValue,
                          int maxLength);

  long GetLastError() const { return lastError_; }
  Root GetRoot() const { return root_; }
  const std::wstring& GetPath() const { return path_; }
  bool IsOpen() const { return root_ != kNoRoot; }

 private:
  Root root_ = kNoRoot;
  std::wstring path_;
  long lastError_ = kSuccess;
};

}  // namespace core
