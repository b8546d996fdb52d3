// The boot ini beside the executable, the choice of the data folder, and
// the steps that open and close the storages at start-up and shut-down.
//
// quorvelboot.ini, section [Boot], all keys optional:
//   DefaultLanguage  language name, lower-cased (default "english")
//   StorageMethod    simple|single 1, user 2, userlocal 3, machine|computer 4,
//                    anything else 0 (compared lower-cased)
//   StoragePath      where the data folder lies, as written
//
// The standard folder is the XDG data home (methods 0-3; $XDG_DATA_HOME when
// absolute, else $HOME/.local/share) or /var/lib (method 4), followed by
// "Zolvat/Quorvel Ridiv/". StoragePath chooses, first rule that matches:
//   a. empty or "/"               the standard folder
//   b. "./" or containing ".."    <executable folder>/profiles/
//   c. no leading "/"             <executable folder>/profiles/<path>/
//   d. a leading "/"              <path>/
// and b-d add "user@host" (methods 2, 3) or "host" (method 4). The folder is
// created; when that fails the profiles folder is used. A file
// "quorvel.tmp" proves it writable; when it is not, the standard folder is
// taken if it exists, else a private folder under the temporary path.
#pragma once

#include <functional>
#include <string>
#include <vector>

// ---- Pieces -------------------------------------------------------------------

namespace app {

// The lower-cased value's method number.
int ParseStorageMethod(const std::wstring& value);
// NormalizePathSeparators, then a trailing "/".
void NormalizeFolderPath(std::wstring& path);

struct DataFolderChoice {
  std::wstring folder;  // ends with "/"; empty when there is none
  bool relative = false;
};

// The rule choice, without touching the file system. profiles and standard
// end with "/" (standard may be empty); user and host are already
// lower-cased.
DataFolderChoice ChooseCandidate(int method, const std::wstring& storagePath,
                                 const std::wstring& profiles, const std::wstring& standard,
                                 const std::wstring& user, const std::wstring& host);

// What the choice depends on outside the ini; tests replace each part.
struct BootEnvironment {
  std::wstring exeFolder;  // ends with "/"
  std::function<std::wstring(const char*)> getenv;
  unsigned uid = 0;
  std::wstring user;  // lower-cased
  std::wstring host;  // lower-cased, up to the first "."
  // Creates, closes and deletes a file; true when it could.
  std::function<bool(const std::wstring& file)> writeTest;

  // The running process: its executable's folder, environment, effective
  // user, host name and a real write test (which never follows a link).
  static BootEnvironment System();
};

struct BootSettings {
  std::wstring language = L"english";
  int method = 0;
  std::wstring storagePath;
};

// A missing or unreadable file gives the defaults.
BootSettings ReadBootIni(const std::wstring& path);

// The user's login name (effective user, then $USER, else "unknown") and the
// host name up to its first "."; lower-cased through the fixed case table
// when asked. A name holding "/" or made of dots is "unknown".
std::wstring GetUserNameText(bool lowerCase);
std::wstring GetComputerNameText(bool lowerCase);

// The standard folder's parent for a method; false (out empty) when the
// environment gives none.
bool GetAppDataFolder(int method, const BootEnvironment& env, std::wstring& out);
// $TMPDIR when absolute, else /var/tmp (it survives a reboot); ends with "/".
std::wstring GetTempPathText(const BootEnvironment& env);
// <temp>/QuorvelRidivTemp-<uid>/, created with mode 0700. Empty when what is
// there is not a real folder owned by env.uid (a planted link or somebody
// else's folder in a world-writable place).
std::wstring PrepareTempFallback(const BootEnvironment& env);

// Steps 5 to 13 of the choice: candidate, creation, profiles fallback,
// write test, standard folder, temporary folder. Empty when nothing usable
// was found; the storages then fail to open and start-up says so.
std::wstring ChooseDataFolder(const BootSettings& settings, const BootEnvironment& env);

// ---- Process-wide state -------------------------------------------------------

// The first call reads the boot ini and chooses the data folder; later calls
// return at once. The first database open calls it too.
void InitDataFolder();
void InitDataFolder(const BootEnvironment& env);
std::wstring GetDataFolder();
// Lower case; "english" when the ini names none. InitLocalization loads it.
std::wstring GetBootLanguageName();
// Tests only: forget the choice so that the next InitDataFolder runs again.
void ResetBootStateForTesting();

// ---- Storage steps ------------------------------------------------------------

// Registers the built-in actions, then opens config-2 unless it is open.
// On failure the quit event is set and false returned.
bool OpenConfigStorage();
// Opens library-1, wave-1, history-1 and usercontent-1 in that order,
// stopping at the first failure (quit event set, false).
bool OpenStorages();
void CloseConfigStorage();
void CloseStorages();
// "<file>: <SQLite's text>" of the last failed open, for the start-up box;
// a damaged file says what is wrong ("not a database", "truncated").
// OpenStorages sets a damaged peak cache or history aside and makes it
// afresh by itself; the other three are never touched without the user.
std::wstring GetStorageOpenError();
// The path of the damaged settings, library or user-content database the
// last failed open found; empty when the failure was something else.
std::wstring DamagedStorageFile();
// Renames that file aside (name + ".damaged-" + date), so that the next
// open makes a new one; true when it was renamed. Nothing is deleted.
bool SetAsideDamagedStorage();
// The last failed open found its file held by another connection past the
// busy timeout ("database is locked").
bool StorageOpenBusy();
// One line per cache set aside by the boot, for the footer; taken once.
std::vector<std::wstring> TakeStorageNotices();
// One line per storage that found its file damaged while the program ran
// and has not been reported yet: the file, SQLite's text, what follows.
std::vector<std::wstring> TakeStorageDamageReports();

}  // namespace app
