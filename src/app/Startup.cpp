#include "app/Startup.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>

#include <QDBusConnection>

#include "app/AppInfo.h"
#include "app/Boot.h"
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

namespace {

constexpr uint32_t kRequiredEngineVersion = 0x0204;  // major.minor 2.4
constexpr int kRequiredSupportLibraryVersion = 1;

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

const std::string& RuntimeFolder() {
  static const std::string folder =
      process::PrepareRuntimeFolder(process::RuntimeFolderEnv::System());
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
  gui::MessageBox(StartupErrorText(withHint, message), kStartupErrorCaption, MB_ICONERROR);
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
    return CheckSingleInstance(deps, InstanceLockSlot()) == InstanceDecision::EndThis;
  };
  s.supportLibraryInit = [](int* version) { return qvlib_init(version); };
  s.audioVersion = [] { return qva::GetVersion(); };
  s.mixerVersion = [] { return qva::MixerGetVersion(); };
  s.openStorages = [] { return OpenStorages(); };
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
  if (!steps_.openConfigStorage()) {
    Fail(steps_.localized(L"Startup", L"DatabaseOpenFailed"));
    return;
  }
  BootFlags& flags = GetBootFlags();
  flags.showSplash = steps_.readBool(config_keys::kShowSplash.name, flags.showSplash);
  flags.allowMultipleInstances =
      steps_.readBool(config_keys::kAllowMultipleInstances.name, flags.allowMultipleInstances);
  if (!flags.allowMultipleInstances && steps_.checkSingleInstance()) {
    status_ = kExitOtherInstance;
    return;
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
  if (!steps_.openStorages()) Fail(steps_.localized(L"Startup", L"DatabaseOpenFailed"));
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

// ---- Hand-over endpoint -----------------------------------------------------------

std::unique_ptr<process::HandOverServer> OpenHandOverEndpoint(
    std::function<void(uint32_t dwData, const std::wstring& text)> onCopyData) {
  const std::string& folder = RuntimeFolder();
  if (folder.empty()) return nullptr;
  process::HandOverServer::Options options;
  options.socketPath = folder + process::kHandOverSocketName;
  const auto& lock = InstanceLockSlot();
  options.stale = lock && lock->held() ? process::StaleSocket::Remove : process::StaleSocket::Keep;
  options.expectedUid = ::geteuid();
  auto server = std::make_unique<process::HandOverServer>();
  process::HandOverServer::Handlers handlers;
  handlers.activate = [] { messages::PostToMainWindow(messages::WM_MAIN_ACTIVATE); };
  // Queued behind the 10020 just posted: the window comes to the front
  // before it handles the command line. The acknowledgement says the text
  // arrived.
  handlers.copyData = [receiver = server.get(), onCopyData = std::move(onCopyData)](
                          uint32_t dwData, const std::wstring& text) {
    QMetaObject::invokeMethod(
        receiver, [onCopyData, dwData, text] { if (onCopyData) onCopyData(dwData, text); },
        Qt::QueuedConnection);
    return true;
  };
  handlers.dropped = [](const std::string& reason) {
    std::fprintf(stderr, "quorvel: hand-over refused: %s\n", reason.c_str());
  };
  if (!server->Listen(std::move(options), std::move(handlers))) {
    std::fprintf(stderr, "quorvel: no hand-over socket: %s\n", server->errorText().c_str());
    return nullptr;
  }
  return server;
}

// ---- Entry ------------------------------------------------------------------------

namespace {

void ShowFatalException(const char* what) {
  std::wstring text = text::Utf8ToWideLenient(what ? what : "");
  gui::MessageBox(text, appinfo::kApplicationNameW, MB_ICONERROR);
}

// A termination signal closes the main form, which saves its settings; with
// no form yet the loop ends as soon as it starts.
void OnTerminationSignal(int) {
  if (!Application) return;
  if (TForm* form = Application->MainForm())
    form->Close();
  else
    Application->Terminate();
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
  QuorvelStartup startup(hooks.bootSteps ? hooks.bootSteps(commandLine)
                                         : BootSteps::Real(commandLine));
  if (startup.GetStatus() != kExitOk) return startup.GetStatus();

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
