// The program's spine: the boot checks in a fixed order with their error
// boxes and exit statuses, the shut-down that runs on every way out, and
// the entry that builds the application, the boot and the main form.
//
// Exit statuses: 0 ran and ended, 1 start-up failed (a box said why, or an
// exception escaped), 3 another instance runs and took over (or the user
// chose to close it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace forms {
class TForm;
}

namespace process {
class InstanceLock;
}

namespace app {

inline constexpr int kExitOk = 0;
inline constexpr int kExitStartupFailed = 1;
inline constexpr int kExitOtherInstance = 3;

inline constexpr wchar_t kLanguageLoadFailed[] =
    L"Quorvel could not load its language localization.\nSomething's fishy here...";
inline constexpr wchar_t kSupportLibraryFaulty[] =
    L"QVLIB.DLL could not be loaded. File might be faulty.";
inline constexpr wchar_t kSupportLibraryVersion[] =
    L"QVLIB.DLL could not be loaded because of a version mismatch.";
inline constexpr wchar_t kRequiredFilesFaulty[] =
    L"At least one required file seem to be missing or faulty.";
inline constexpr wchar_t kStartupErrorCaption[] = L"Quorvel Startup Error";
inline constexpr wchar_t kSetAsideQuestion[] =
    L"Set the damaged file aside (it is kept under a new name) and start with a new, empty "
    L"one?\n\nYes: set it aside and start. No: quit and leave it as it is.";
inline constexpr wchar_t kSetAsideFailed[] = L"The damaged file could not be set aside.";

// Read once by the boot from the settings, later by the main menu.
struct BootFlags {
  bool showSplash = true;
  bool allowMultipleInstances = false;
};
BootFlags& GetBootFlags();

// "Quorvel could not start.\n\n" + message, and with the hint a pointer to
// where the program can be had again.
std::wstring StartupErrorText(bool withHint, const std::wstring& message);
// The box, titled "Quorvel Startup Error", with no owner window.
void ShowStartupError(bool withHint, const std::wstring& message);
// The same box with Yes and No; true for Yes.
bool AskStartupQuestion(const std::wstring& message);

// Every outside step of the boot and the shut-down, so that tests can fail
// any one of them. Real() gives the program's own.
struct BootSteps {
  std::function<void(int cursor)> setScreenCursor;
  std::function<void()> resetQuitEvent;
  std::function<void()> initDataFolder;
  std::function<bool()> initLocalization;
  std::function<bool()> openConfigStorage;
  std::function<bool(const wchar_t* key, bool def)> readBool;
  // True: this instance ends (status 3).
  std::function<bool()> checkSingleInstance;
  std::function<bool(int* version)> supportLibraryInit;
  std::function<uint32_t()> audioVersion;
  std::function<uint32_t()> mixerVersion;
  std::function<bool()> openStorages;
  // After a failed open (each may be left unset): what failed, in the
  // file's words; the path of a damaged settings, library or user-content
  // file; setting that file aside (true when done); whether another
  // connection held the file past the busy timeout.
  std::function<std::wstring()> storageOpenError;
  std::function<std::wstring()> damagedStorageFile;
  std::function<bool()> setAsideDamaged;
  std::function<bool()> storageBusy;
  // Waits before a busy file is opened again; unset: no wait.
  std::function<void(int ms)> pause;
  std::function<std::wstring(const wchar_t* section, const wchar_t* key)> localized;
  std::function<void()> closeConfigStorage;
  std::function<void()> closeStorages;
  std::function<void()> supportLibraryExit;

  // commandLine is what a running instance is handed (OwnCommandLine).
  static BootSteps Real(const std::wstring& commandLine);
};

class QuorvelStartup {
 public:
  // Runs the boot; a failure shows its box and sets the status.
  explicit QuorvelStartup(BootSteps steps);
  // The shut-down: config database, the other databases, support library.
  // Closing what never opened is harmless.
  ~QuorvelStartup();
  QuorvelStartup(const QuorvelStartup&) = delete;
  QuorvelStartup& operator=(const QuorvelStartup&) = delete;

  int GetStatus() const { return status_; }

 private:
  void Boot();
  void ReadBootFlags();
  // open, and while it fails on a busy file (a few times) or on a damaged
  // file the user lets go of, again. kFailed: open has just failed, and that
  // failure is the first one looked at.
  enum class FirstOpen { kToRun, kFailed };
  bool OpenDatabases(const std::function<bool()>& open, FirstOpen first = FirstOpen::kToRun);
  bool Fail(const std::wstring& message);
  bool VersionsMatch();

  BootSteps steps_;
  int status_ = kExitOk;
};

// ---- The entry ------------------------------------------------------------------

struct MainFormArgs {
  // This process's command line, positional parameters made absolute, for
  // HandleCommandLine(text, true).
  std::wstring commandLine;
};
using MainFormFactory = std::function<std::unique_ptr<forms::TForm>(const MainFormArgs&)>;

struct EntryHooks {
  // Unset: BootSteps::Real.
  std::function<BootSteps(const std::wstring& commandLine)> bootSteps;
  // Called after a good boot when the splash is wanted; unset: no splash.
  std::function<void()> showSplash;
};

// The whole program: TApplication "Quorvel", the C numeric locale, the
// message dispatcher, the termination signals (they close the main form, or
// end the loop before there is one), the boot, the splash hook, the main
// form and its loop. The boot's databases are closed before the form is
// destroyed. Returns the exit status.
int RunQuorvel(int argc, char** argv, const MainFormFactory& makeMainForm);
int RunQuorvel(int argc, char** argv, const MainFormFactory& makeMainForm, const EntryHooks& hooks);

// The folder of the instance lock and the socket, chosen on first use.
const std::string& RuntimeFolder();
// The instance lock the boot took; null when it took none.
const process::InstanceLock* HeldInstanceLock();

}  // namespace app
