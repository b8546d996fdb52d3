/*
 * Decides once per process where the data folder lies, opens the storages there and keeps what
 * start-up needs to report. The first InitDataFolder reads the boot ini beside the executable and
 * runs ChooseDataFolder, which tries the configured candidate, then the profiles folder, then the
 * standard folder, then a private temporary folder. The chosen folder and the language sit in one
 * mutex-guarded state. OpenConfigStorage and OpenStorages both call InitDataFolder first, so the
 * folder is fixed before any database opens. A failed open records its error text, whether the
 * file was busy, and any damaged non-cache storage the user may set aside; a damaged cache is set
 * aside and reopened at once, leaving a notice that can be taken once.
 */
#include "app/Boot.h"

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <utility>
#include <vector>

#include "commands/Actions.h"
#include "config/BasicIniConfig.h"
#include "core/Paths.h"
#include "core/SharedObjects.h"
#include "core/StrUtils.h"
#include "core/TextCodec.h"
#include "storage/Storages.h"

namespace app {

using namespace core;
using namespace storage;
using namespace config;
using namespace commands;

namespace {

// Appended to the standard parent folder; it holds a "/", so the folder lies two levels below that
// parent.
const wchar_t kStandardSubfolder[] = L"Zolvat/Quorvel Ridiv";
// Followed by "-<uid>" so that each user of a shared temporary path gets a folder of their own.
const wchar_t kTempFolderName[] = L"QuorvelRidivTemp";

// An empty path counts as missing, so an empty candidate never passes as a usable folder.
bool FolderExists(const std::wstring& folder) { return !folder.empty() && IsDirectory(folder); }

// A name that would leave the folder it is put in, or name none.
bool UnusableName(const std::wstring& name) {
  if (name.empty() || name.find(L'/') != std::wstring::npos) return true;
  // A name made only of dots, such as "." or "..", is rejected because it would name the current
  // or parent folder.
  return name.find_first_not_of(L'.') == std::wstring::npos;
}

// Without a getenv function every variable reads as empty, which callers treat as unset.
std::wstring EnvText(const BootEnvironment& env, const char* name) {
  return env.getenv ? env.getenv(name) : std::wstring();
}

// One mutex guards every field, and both the folder choice and the storage steps use the same
// instance.
struct BootState {
  std::mutex mutex;
  bool done = false;
  std::wstring dataFolder;
  std::wstring language = L"english";
  std::wstring openError;
  // The last failed open found its file held by another connection.
  bool openBusy = false;
  // The kept database (settings, library, user content) whose file the
  // last failed open found damaged; only the user may set it aside.
  Database::SQLiteStorage* damagedKept = nullptr;
  std::vector<std::wstring> notices;
};

// A function-local static, built on first use, so no caller depends on static initialization
// order.
BootState& State() {
  static BootState state;
  return state;
}

}  // namespace

// ---- Pieces -------------------------------------------------------------------

int ParseStorageMethod(const std::wstring& value) {
  // Matching ignores case, so "User" gives 2; unknown or empty text gives 0, which adds no user or
  // host part to the folder.
  const std::wstring v = str::ToLowerCopy(value);
  if (v == L"simple" || v == L"single") return 1;
  if (v == L"user") return 2;
  if (v == L"userlocal") return 3;
  if (v == L"machine" || v == L"computer") return 4;
  return 0;
}

void NormalizeFolderPath(std::wstring& path) {
  NormalizePathSeparators(path);
  EnsureTrailingSeparator(path);
}

DataFolderChoice ChooseCandidate(int method, const std::wstring& storagePath,
                                 const std::wstring& profiles, const std::wstring& standard,
                                 const std::wstring& user, const std::wstring& host) {
  std::wstring path = storagePath;
  // "/" therefore stands both for an empty StoragePath and for a literal "/".
  NormalizeFolderPath(path);  // an empty value becomes "/"
  DataFolderChoice choice;
  if (path == L"/") {
    // The standard folder gets no user or host part and may be empty when the environment gives no
    // parent.
    choice.folder = standard;
    choice.relative = false;
  } else if (path == L"./" || path.find(L"..") != std::wstring::npos) {
    choice.folder = profiles;
    choice.relative = true;
  } else if (path.front() != L'/') {
    choice.folder = profiles + path;
    choice.relative = true;
  } else {
    choice.folder = path;
    // Absolute paths are flagged too; the flag only decides whether the user or host part is added
    // below.
    choice.relative = true;
  }
  if (choice.relative) {
    // With profiles "/opt/app/profiles/", StoragePath "data" and method 2, the result is
    // "/opt/app/profiles/data/user@host/".
    if (method == 2 || method == 3)
      choice.folder += user + L"@" + host + L"/";
    else if (method == 4)
      choice.folder += host + L"/";
  }
  // Normalizing again settles separators in the joined parts; an empty folder is left empty rather
  // than turned into "/".
  if (!choice.folder.empty()) NormalizeFolderPath(choice.folder);
  return choice;
}

std::wstring GetUserNameText(bool lowerCase) {
  std::wstring name;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 when it has no limit; 16384 bytes is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  // getpwuid_r can return 0 yet leave found null when there is no entry, so both are checked.
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_name != nullptr)
    name = text::FileNameToWide(found->pw_name);
  if (UnusableName(name)) {
    // The fallback reads the process environment directly, not a BootEnvironment.
    const char* user = std::getenv("USER");
    name = user != nullptr ? text::FileNameToWide(user) : std::wstring();
  }
  if (UnusableName(name)) name = L"unknown";
  return lowerCase ? str::ToLowerCopy(name) : name;
}

std::wstring GetComputerNameText(bool lowerCase) {
  char host[256] = {};
  std::wstring name;
  // Passing one byte less than the buffer keeps the last byte zero, so the text is terminated even
  // when the name is cut short.
  if (::gethostname(host, sizeof(host) - 1) == 0) {
    std::string h(host);
    const auto dot = h.find('.');
    // "box.example.org" becomes "box".
    if (dot != std::string::npos) h.resize(dot);
    name = text::FileNameToWide(h);
  }
  if (UnusableName(name)) name = L"unknown";
  return lowerCase ? str::ToLowerCopy(name) : name;
}

BootEnvironment BootEnvironment::System() {
  BootEnvironment env;
  env.exeFolder = GetAppPath(L"");
  env.getenv = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? text::FileNameToWide(value) : std::wstring();
  };
  env.uid = static_cast<unsigned>(::geteuid());
  env.user = GetUserNameText(true);
  env.host = GetComputerNameText(true);
  env.writeTest = [](const std::wstring& file) { return TestCreateFile(file); };
  return env;
}

BootSettings ReadBootIni(const std::wstring& path) {
  BootSettings settings;
  BasicIniConfig ini;
  if (!ini.LoadFile(path)) return settings;
  settings.language = str::ToLowerCopy(ini.Get(L"Boot", L"DefaultLanguage", L"english"));
  // An explicitly empty DefaultLanguage also gives "english".
  if (settings.language.empty()) settings.language = L"english";
  settings.method = ParseStorageMethod(ini.Get(L"Boot", L"StorageMethod", L""));
  settings.storagePath = ini.Get(L"Boot", L"StoragePath", L"");
  return settings;
}

bool GetAppDataFolder(int method, const BootEnvironment& env, std::wstring& out) {
  out.clear();
  // The machine method ignores the environment completely.
  if (method == 4) {
    out = L"/var/lib/";
    return true;
  }
  std::wstring base = EnvText(env, "XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as if it were unset.
  if (base.empty() || base.front() != L'/') {
    const std::wstring home = EnvText(env, "HOME");
    // Without an absolute HOME there is no parent folder, and the standard folder stays empty.
    if (home.empty() || home.front() != L'/') return false;
    base = home + L"/.local/share";
  }
  NormalizeFolderPath(base);
  out = base;
  return true;
}

std::wstring GetTempPathText(const BootEnvironment& env) {
  std::wstring temp = EnvText(env, "TMPDIR");
  if (temp.empty() || temp.front() != L'/') temp = L"/var/tmp";
  NormalizeFolderPath(temp);
  return temp;
}

std::wstring PrepareTempFallback(const BootEnvironment& env) {
  const std::wstring base = GetTempPathText(env);
  // With uid 1000 and no TMPDIR this gives "/var/tmp/" + the temporary folder name + "-1000/".
  const std::wstring folder = base + kTempFolderName + L"-" + str::FormatInt64(env.uid) + L"/";
  // The trailing "/" is dropped before mkdir and lstat.
  const std::string native = text::FileNameFromWide(folder.substr(0, folder.size() - 1));
  // An existing entry is accepted here; the checks below decide whether it can be used.
  if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) return std::wstring();
  // The temporary path is writable by everybody: whatever sits at our name
  // may have been put there by someone else. Only a real folder of our own
  // will do, and only we may look into it.
  struct stat st;
  // lstat does not follow links, so a symbolic link fails the directory test.
  if (::lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::wstring();
  if (static_cast<unsigned>(st.st_uid) != env.uid) return std::wstring();
  // Any group or other permission bits are removed; when chmod fails, the folder is refused.
  if ((st.st_mode & 077) != 0 && ::chmod(native.c_str(), 0700) != 0) return std::wstring();
  return folder;
}

std::wstring ChooseDataFolder(const BootSettings& settings, const BootEnvironment& env) {
  std::wstring profiles = env.exeFolder + L"profiles";
  NormalizeFolderPath(profiles);
  std::wstring standard;
  if (GetAppDataFolder(settings.method, env, standard)) {
    standard += kStandardSubfolder;
    NormalizeFolderPath(standard);
  }
  DataFolderChoice choice = ChooseCandidate(settings.method, settings.storagePath, profiles,
                                            standard, env.user, env.host);
  std::wstring folder = choice.folder;
  // A failed creation is not an error here; the existence test below catches it.
  if (!FolderExists(folder) && !folder.empty()) CreateFolderPath(folder);
  if (!FolderExists(folder)) {
    folder = profiles;
    if (!FolderExists(folder)) CreateFolderPath(folder);
  }
  const bool writable =
      FolderExists(folder) && env.writeTest && env.writeTest(folder + L"quorvel.tmp");
  // The standard folder is not created here: on a first run it does not
  // exist yet, and the private temporary folder is the safer place then.
  if (!writable) folder = standard;
  if (!FolderExists(folder)) folder = PrepareTempFallback(env);
  // Empty when even the temporary folder is refused.
  return folder;
}

// ---- Process-wide state -------------------------------------------------------

void InitDataFolder() {
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    // This early check skips building the system environment, with its user and host lookups, on
    // later calls; the overload checks again under its own lock.
    if (State().done) return;
  }
  InitDataFolder(BootEnvironment::System());
}

void InitDataFolder(const BootEnvironment& env) {
  BootState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.done) return;
  // done is set before the work, so a choice that ends empty is still never retried; concurrent
  // callers wait on the lock until the choice is finished.
  state.done = true;
  const BootSettings settings = ReadBootIni(env.exeFolder + L"quorvelboot.ini");
  state.language = settings.language;
  state.dataFolder = ChooseDataFolder(settings, env);
}

std::wstring GetDataFolder() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().dataFolder;
}

std::wstring GetBootLanguageName() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().language.empty() ? std::wstring(L"english") : State().language;
}

void ResetBootStateForTesting() {
  BootState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.done = false;
  state.dataFolder.clear();
  state.language = L"english";
  state.openError.clear();
  state.openBusy = false;
  state.damagedKept = nullptr;
  state.notices.clear();
}

// ---- Storage steps ------------------------------------------------------------

namespace {

bool IsCache(const Database::SQLiteStorage& storage) {
  // Caches are recognised by identity with the shared storage objects, not by name.
  return &storage == &Database::Waveform() || &storage == &Database::History();
}

// The file by its whole path, so that the user can find it.
void RememberOpenError(Database::SQLiteStorage& storage) {
  std::lock_guard<std::mutex> lock(State().mutex);
  const std::wstring path = storage.GetPath();
  State().openError = (path.empty() ? storage.GetName() + L".db" : path) + L": " +
                      storage.GetLastError();
  // The low byte is SQLite's primary result code, so extended codes such as a busy snapshot still
  // count as busy.
  const int code = storage.GetLastErrorCode() & 0xff;
  State().openBusy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
  // Any other failure clears the pointer, so an earlier damaged file is not offered again.
  State().damagedKept =
      !IsCache(storage) && storage.GetDamage() != Database::FileDamage::None ? &storage : nullptr;
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The peak cache and the history hold nothing that cannot be made again: a
// damaged one is set aside (kept, never deleted) and made afresh, and the
// window says so once it is up. True when the storage is open now.
bool RecoverDamagedCache(Database::SQLiteStorage& storage, const std::wstring& folder) {
  // Settings, library and user content are never set aside here, and neither is an undamaged
  // cache.
  if (!IsCache(storage)) return false;
  const Database::FileDamage damage = storage.GetDamage();
  if (damage == Database::FileDamage::None) return false;
  const std::wstring path = storage.GetPath();
  // The current time goes into the name the file is set aside under.
  const std::wstring aside = Database::SetAsideDamagedFile(path, std::time(nullptr));
  // No notice is added when the rename or the reopen fails.
  if (aside.empty() || !storage.Open(folder)) return false;
  std::lock_guard<std::mutex> lock(State().mutex);
  State().notices.push_back(FileNameOf(path) + L" was " + Database::DamageText(damage) +
                            L": it was kept as " + FileNameOf(aside) +
                            L" and a new one was made.");
  return true;
}

}  // namespace

bool OpenConfigStorage() {
  // The built-in actions are registered on every call, before the settings open.
  RegisterBuiltinActions();
  InitDataFolder();
  Database::ConfigStorage& config = Database::Config();
  if (config.IsOpen()) return true;
  if (config.Open(GetDataFolder())) return true;
  RememberOpenError(config);
  // Setting the quit event on failure lets the program end instead of running without settings.
  GetGlobalEvent(kEventQuit).Set();
  return false;
}

bool OpenStorages() {
  InitDataFolder();
  const std::wstring folder = GetDataFolder();
  Database::SQLiteStorage* failed = nullptr;
  // The settings database is not in this list; OpenConfigStorage opens it separately.
  if (Database::OpenInOrder(folder,
                            {&Database::Library(), &Database::Waveform(), &Database::History(),
                             &Database::UserContent()},
                            &failed, [&folder](Database::SQLiteStorage& storage) {
                              return RecoverDamagedCache(storage, folder);
                            }))
    return true;
  // When no storage was reported as failed, the earlier error text stays as it was.
  if (failed != nullptr) RememberOpenError(*failed);
  return false;
}

std::wstring DamagedStorageFile() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().damagedKept ? State().damagedKept->GetPath() : std::wstring();
}

bool SetAsideDamagedStorage() {
  std::wstring path;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (!State().damagedKept) return false;
    path = State().damagedKept->GetPath();
    // The pointer is cleared under the lock before the rename, so a second call returns false even
    // when this rename fails.
    State().damagedKept = nullptr;
  }
  return !Database::SetAsideDamagedFile(path, std::time(nullptr)).empty();
}

bool StorageOpenBusy() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().openBusy;
}

std::vector<std::wstring> TakeStorageNotices() {
  std::lock_guard<std::mutex> lock(State().mutex);
  // Leaves the list empty, so each notice is handed out only once.
  return std::exchange(State().notices, {});
}

std::vector<std::wstring> TakeStorageDamageReports() {
  std::vector<std::wstring> reports;
  // The settings database is checked here too, unlike in OpenStorages.
  for (Database::SQLiteStorage* storage : std::initializer_list<Database::SQLiteStorage*>{
           &Database::Config(), &Database::Library(), &Database::Waveform(), &Database::History(),
           &Database::UserContent()}) {
    std::wstring what;
    // Only storages whose TakeDamageReport returns true produce a line.
    if (!storage->TakeDamageReport(what)) continue;
    reports.push_back(what + L". Nothing more is saved in it; the next start " +
                      (IsCache(*storage) ? L"makes it afresh." : L"offers to set it aside."));
  }
  return reports;
}

void CloseConfigStorage() { Database::Config().Close(); }

void CloseStorages() {
  // The same four storages OpenStorages opens, in the same order.
  Database::CloseInOrder({&Database::Library(), &Database::Waveform(), &Database::History(),
                          &Database::UserContent()});
}

std::wstring GetStorageOpenError() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().openError;
}

}  // namespace app
