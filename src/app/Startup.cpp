#include "app/Startup.h"

#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <thread>

#include <QApplication>
#include <QDBusConnection>
#include <QDialog>

#include "app/AppInfo.h"
#include "app/Boot.h"
#include "app/HandOverEndpoint.h"
#include "app/OwnCommandLine.h"
#include "app/SingleInstance.h"
#include "controls/PopupMenuNotifications.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "i18n/Localization.h"
#include "platform/audiolib/AudioLib.h"
#include "platform/desktop/PowerActions.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/messages/AppMessages.h"
#include "platform/process/RuntimeFolder.h"
#include "platform/process/SignalPipe.h"
#include "platform/qvlib/LauncherEntry.h"
#include "platform/qvlib/QvLib.h"
#include "platform/qvlib/Taskbar.h"
#include "storage/Storages.h"
#include "storage/ConfigKeys.h"

namespace app {

using namespace core;
using namespace forms;
using namespace qvlib;
using namespace storage;
using namespace i18n;
using namespace controls;

namespace {

constexpr uint32_t kRequiredEngineVersion = 0x0204;  // major.minor 2.4
constexpr int kRequiredSupportLibraryVersion = 1;
// A file another connection holds is opened again this many times, each
// open waiting up to the busy timeout, before the start gives up on it.
constexpr int kBusyOpenRetries = 3;
constexpr int kBusyOpenPauseMs = 250;

// Taken at the boot, held until the process ends: while this process
// lives, a second start finds it busy.
std::unique_ptr<process::InstanceLock>& InstanceLockSlot() {
  static auto* lock = new std::unique_ptr<process::InstanceLock>;
  return *lock;
}

}  // namespace

BootFlags& GetBootFlags() {
  static BootFlags flags;
  return flags;
}

const process::InstanceLock* HeldInstanceLock() { return InstanceLockSlot().get(); }

const std::string& RuntimeFolder() {
  static const std::string folder = [] {
    std::string notice;
    std::string chosen = process::PrepareRuntimeFolder(process::RuntimeFolderEnv::System(), &notice);
    if (!notice.empty()) std::fprintf(stderr, "quorvel: %s\n", notice.c_str());
    return chosen;
  }();
  return folder;
}

std::wstring StartupErrorText(bool withHint, const std::wstring& message) {
  std::wstring text = L"Quorvel could not start.\n\n" + message;
  if (withHint) {
    text += L"\n\nIf in doubt please re-download the application from ";
    text += appinfo::kMakerAddress;
    text += L"\nor from any other trusted source.";
  }
  return text;
}

void ShowStartupError(bool withHint, const std::wstring& message) {
  forms::MessageBox(StartupErrorText(withHint, message), kStartupErrorCaption, MB_ICONERROR);
}

bool AskStartupQuestion(const std::wstring& message) {
  return forms::MessageBox(StartupErrorText(false, message), kStartupErrorCaption,
                           MB_ICONERROR | MB_YESNO) == IDYES;
}

// ---- Boot steps ---------------------------------------------------------------------

BootSteps BootSteps::Real(const std::wstring& commandLine) {
  BootSteps s;
  s.setScreenCursor = [](int cursor) {
    if (Screen) Screen->SetCursor(static_cast<TCursor>(cursor));
  };
  s.resetQuitEvent = [] { GetGlobalEvent(kEventQuit).Reset(); };
  s.initDataFolder = [] { InitDataFolder(); };
  s.initLocalization = [] { return InitLocalization(GetBootLanguageName()); };
  s.openConfigStorage = [] { return OpenConfigStorage(); };
  s.readBool = [](const wchar_t* key, bool def) {
    return Database::Config().GetBool(key, def);
  };
  s.checkSingleInstance = [commandLine] {
    const auto deps = SingleInstanceDeps::System(RuntimeFolder(), commandLine);
    if (CheckSingleInstance(deps, InstanceLockSlot()) == InstanceDecision::EndThis) return true;
    // Answering from now on: a second start during the window's long
    // construction hands over instead of finding nobody there.
    const auto& lock = InstanceLockSlot();
    if (lock && lock->held()) OpenHandOverEndpoint();
    return false;
  };
  s.supportLibraryInit = [](int* version) { return qvlib_init(version); };
  s.audioVersion = [] { return audiolib::GetVersion(); };
  s.mixerVersion = [] { return audiolib::MixerGetVersion(); };
  s.openStorages = [] { return OpenStorages(); };
  s.storageOpenError = [] { return GetStorageOpenError(); };
  s.damagedStorageFile = [] { return DamagedStorageFile(); };
  s.setAsideDamaged = [] { return SetAsideDamagedStorage(); };
  s.storageBusy = [] { return StorageOpenBusy(); };
  s.pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  s.localized = [](const wchar_t* section, const wchar_t* key) {
    return GetLocalization().Get(section, key);
  };
  s.closeConfigStorage = [] { CloseConfigStorage(); };
  s.closeStorages = [] { CloseStorages(); };
  s.supportLibraryExit = [] { qvlib_exit(); };
  return s;
}

// ---- QuorvelStartup -------------------------------------------------------------

QuorvelStartup::QuorvelStartup(BootSteps steps) : steps_(std::move(steps)) { Boot(); }

void QuorvelStartup::Boot() {
  steps_.setScreenCursor(crAppStart);
  steps_.resetQuitEvent();
  steps_.initDataFolder();
  if (!steps_.initLocalization()) {
    Fail(kLanguageLoadFailed);
    return;
  }
  // A settings file that does not open now (another start holds it, or it
  // is damaged) is taken up again only after the instance check: a start
  // that hands over never waits for it, never asks about it and never sets
  // aside a file that the running instance made or holds. Its flags keep
  // their defaults meanwhile.
  const bool configOpen = steps_.openConfigStorage();
  if (configOpen) ReadBootFlags();
  if (!GetBootFlags().allowMultipleInstances && steps_.checkSingleInstance()) {
    status_ = kExitOtherInstance;
    return;
  }
  if (!configOpen) {
    if (!OpenDatabases(steps_.openConfigStorage, FirstOpen::kFailed)) return;
    ReadBootFlags();
  }
  int version = 0;
  if (!steps_.supportLibraryInit(&version)) {
    Fail(kSupportLibraryFaulty);
    return;
  }
  if (version != kRequiredSupportLibraryVersion) {
    Fail(kSupportLibraryVersion);
    return;
  }
  if (!VersionsMatch()) {
    Fail(kRequiredFilesFaulty);
    return;
  }
  OpenDatabases(steps_.openStorages);
}

void QuorvelStartup::ReadBootFlags() {
  BootFlags& flags = GetBootFlags();
  flags.showSplash = steps_.readBool(config_keys::kShowSplash.name, flags.showSplash);
  flags.allowMultipleInstances =
      steps_.readBool(config_keys::kAllowMultipleInstances.name, flags.allowMultipleInstances);
}

bool QuorvelStartup::OpenDatabases(const std::function<bool()>& open, FirstOpen first) {
  const bool failedOnce = first == FirstOpen::kFailed;
  int setAside = 0;
  int busyRetries = 0;
  bool opened = !failedOnce && open();
  while (!opened) {
    if (steps_.storageBusy && steps_.storageBusy() && busyRetries < kBusyOpenRetries) {
      ++busyRetries;
      if (steps_.pause) steps_.pause(kBusyOpenPauseMs);
      opened = open();
      continue;
    }
    std::wstring message = steps_.localized(L"Startup", L"DatabaseOpenFailed");
    const std::wstring detail = steps_.storageOpenError ? steps_.storageOpenError() : L"";
    if (!detail.empty()) message += L"\n\n" + detail;
    const bool damaged = steps_.damagedStorageFile && !steps_.damagedStorageFile().empty();
    // Each round sets one damaged file aside; five databases, five rounds.
    if (!damaged || setAside == 5) return Fail(message);
    if (!AskStartupQuestion(message + L"\n\n" + kSetAsideQuestion)) {
      status_ = kExitStartupFailed;
      return false;
    }
    if (!steps_.setAsideDamaged || !steps_.setAsideDamaged())
      return Fail(message + L"\n\n" + kSetAsideFailed);
    ++setAside;
    opened = open();
  }
  // The failed open asked the threads to quit; none runs yet.
  if (failedOnce || setAside > 0 || busyRetries > 0) steps_.resetQuitEvent();
  return true;
}

// The mixer is asked only when the engine itself is the right version.
bool QuorvelStartup::VersionsMatch() {
  if ((steps_.audioVersion() >> 16) != kRequiredEngineVersion) return false;
  return (steps_.mixerVersion() >> 16) == kRequiredEngineVersion;
}

bool QuorvelStartup::Fail(const std::wstring& message) {
  ShowStartupError(true, message);
  status_ = kExitStartupFailed;
  return false;
}

QuorvelStartup::~QuorvelStartup() {
  steps_.setScreenCursor(crDefault);
  steps_.closeConfigStorage();
  steps_.closeStorages();
  steps_.supportLibraryExit();
}

// ---- Entry ------------------------------------------------------------------------

namespace {

void ShowFatalException(const char* what) {
  std::wstring text = text::Utf8ToWideLenient(what ? what : "");
  forms::MessageBox(text, appinfo::kApplicationNameW, MB_ICONERROR);
}

// A termination signal closes the main form, which saves its settings; with
// no form yet the loop ends as soon as it starts. A start-up box (an error,
// a question) waits for an answer nobody gives at a logout: it is closed
// as if dismissed, and the boot ends with the status of its failure.
void OnTerminationSignal(int) {
  if (!Application) return;
  if (TForm* form = Application->MainForm()) {
    form->Close();
    return;
  }
  Application->Terminate();
  while (QWidget* modal = QApplication::activeModalWidget()) {
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!dialog) {
      modal->close();
      break;
    }
    dialog->reject();
    if (dialog->isVisible()) break;
  }
}

// The sleep timer's power requests go to logind and the screen saver, the
// playback progress to the dock; without the buses both stay inert.
void InstallDesktopLayers() {
  QDBusConnection system = QDBusConnection::systemBus();
  QDBusConnection session = QDBusConnection::sessionBus();
  if (system.isConnected() || session.isConnected())
    desktop::SetPowerActions(
        std::make_unique<desktop::LogindPowerActions>(system, session, ::getpid()));
  if (session.isConnected())
    SetTaskbarLayer(std::make_shared<LauncherEntryTaskbarLayer>(session));
}

int RunProgram(TApplication& application, const std::wstring& commandLine,
               const MainFormFactory& makeMainForm, const EntryHooks& hooks) {
  // Destroyed after the boot's shut-down below: the databases close first.
  std::unique_ptr<TForm> mainForm;
  struct EndpointCloser {
    ~EndpointCloser() { CloseHandOverEndpoint(); }
  } closeEndpoint;  // on every way out; the form closes it too when it closes
  QuorvelStartup startup(hooks.bootSteps ? hooks.bootSteps(commandLine)
                                         : BootSteps::Real(commandLine));
  if (startup.GetStatus() != kExitOk) return startup.GetStatus();
  // Asked to end during the boot (a signal while a box was up): no window.
  if (application.Terminated()) return kExitOk;

  TPopupMenuNotifications::Install();
  InstallDesktopLayers();
  if (GetBootFlags().showSplash && hooks.showSplash) hooks.showSplash();
  application.ShowMainForm = false;  // the main form shows itself when built
  application.SetTitle(appinfo::kApplicationNameW);
  // The installed desktop entry, quorvel.desktop: docks match the window to it.
  QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
  mainForm = makeMainForm(MainFormArgs{commandLine});
  if (mainForm && !application.MainForm()) application.SetMainForm(mainForm.get());
  application.Run();
  // The layers hold bus connections: let them go while the application lives.
  desktop::SetPowerActions(nullptr);
  SetTaskbarLayer(nullptr);
  return kExitOk;
}

}  // namespace

int RunQuorvel(int argc, char** argv, const MainFormFactory& makeMainForm) {
  return RunQuorvel(argc, argv, makeMainForm, EntryHooks{});
}

int RunQuorvel(int argc, char** argv, const MainFormFactory& makeMainForm, const EntryHooks& hooks) {
  TApplication application(argc, argv);
  // After Qt took its own options (-platform, ...) out of argv.
  const std::wstring commandLine = OwnCommandLine(argc, argv);
  application.setApplicationName(QString::fromUtf8(appinfo::kApplicationName));
  // Qt took the locale from the environment; numbers are read and written
  // the C way everywhere.
  std::setlocale(LC_NUMERIC, "C");
  messages::MessageDispatcher dispatcher;
  process::SignalPipe signalPipe(OnTerminationSignal);
  try {
    return RunProgram(application, commandLine, makeMainForm, hooks);
  } catch (const std::exception& e) {
    ShowFatalException(e.what());
  } catch (...) {
    ShowFatalException(nullptr);
  }
  return kExitStartupFailed;
}

}  // namespace app
