// A small program the two-process tests start: it holds the instance lock
// (with or without the hand-over endpoint), runs a second start's guard, or
// runs the whole entry with scripted boot steps. It reports on standard
// output, one line per event, and never waits on anything but its loop.
//
//   instance_helper hold listen|deaf|stubborn|unread
//   instance_helper second <args...>          (QV_TEST_ANSWER: yes|no)
//   instance_helper entry run|throw|boxfail
//   instance_helper boot <args...>            the entry with the real settings file and
//                                             instance check; its window says what it was
//                                             handed (QV_TEST_ANSWER: yes|no|stdin, a box
//                                             then waits for "yes" or "no" on standard
//                                             input; QV_TEST_BUSY_MS: the settings file's
//                                             busy timeout)
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalServer>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/HandOverEndpoint.h"
#include "app/OwnCommandLine.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "core/TextCodec.h"
#include "mainwin/StartRequest.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/messages/AppMessages.h"
#include "platform/process/HandOverServer.h"
#include "platform/process/SignalPipe.h"
#include "storage/Storages.h"

using namespace core;
using namespace forms;
using namespace app;

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// A line of standard input, read while the event loop runs (a box up keeps
// answering the program's sockets).
std::string ReadLineInLoop() {
  std::string line;
  QEventLoop loop;
  QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char c = 0;
    if (::read(STDIN_FILENO, &c, 1) != 1 || c == '\n')
      loop.quit();
    else
      line += c;
  });
  loop.exec();
  return line;
}

class ScriptedDialogs : public forms::Dialogs {
 public:
  int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned flags) override {
    Say("box: " + text::WideToUtf8(caption) + " | " + text::WideToUtf8(text));
    const char* env = std::getenv("QV_TEST_ANSWER");
    if ((flags & MB_TYPEMASK) == MB_OK) return IDOK;
    const std::string answer = env && std::strcmp(env, "stdin") == 0 ? ReadLineInLoop()
                               : env                                 ? env
                                                                     : "";
    if (answer == "yes") return IDYES;
    if (answer != "no") Say("unscripted question");
    return IDNO;
  }
};

int Hold(int argc, char** argv, const std::string& mode) {
  QCoreApplication app(argc, argv);
  messages::MessageDispatcher dispatcher;
  std::unique_ptr<process::InstanceLock> lock;
  const auto deps = app::SingleInstanceDeps::System(app::RuntimeFolder(), L"");
  if (app::CheckSingleInstance(deps, lock) != app::InstanceDecision::Run || !lock->held()) {
    Say("no lock");
    return 2;
  }
  process::SignalPipe signalPipe([&](int signo) {
    Say("signal " + std::to_string(signo));
    app.quit();
  });
  if (mode == "stubborn") ::signal(SIGTERM, SIG_IGN);
  QLocalServer unread;
  if (mode == "listen") {
    dispatcher.RegisterTarget(messages::MessageTarget::MainWindow, nullptr,
                              [](const messages::AppMessage& m) -> intptr_t {
                                if (m.message == messages::WM_MAIN_ACTIVATE) Say("activate");
                                return 0;
                              });
    const bool open = app::AttachHandOverReceiver([](uint32_t dwData, const std::wstring& text) {
      Say("copydata " + std::to_string(dwData) + " " + text::WideToUtf8(text));
      const auto request = mainwin::DecideCommandLine(text, [](const std::wstring&) { return true; });
      Say("path " + text::WideToUtf8(request.path));
      Say(std::string("exit-flag ") + (request.exitAfterPeakScan.value_or(false) ? "1" : "0"));
    });
    if (!open) return 2;
  } else if (mode == "unread") {
    // Listens, accepts nothing and reads nothing.
    unread.listen(QString::fromStdString(app::RuntimeFolder() + process::kHandOverSocketName));
  }
  Say("ready");
  const int status = app.exec();
  app::CloseHandOverEndpoint();
  return status;
}

int Second(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ScriptedDialogs dialogs;
  forms::ScopedDialogs scope(&dialogs);
  // argv[0] is the program; the start's own arguments follow "second".
  std::vector<const char*> args{argv[0]};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  auto deps = app::SingleInstanceDeps::System(app::RuntimeFolder(),
                                              OwnCommandLine(static_cast<int>(args.size()), args.data()));
  if (const char* wait = std::getenv("QV_TEST_CLOSE_WAIT_MS")) deps.closeWaitMs = std::atoi(wait);
  std::unique_ptr<process::InstanceLock> lock;
  const bool end = app::CheckSingleInstance(deps, lock) == app::InstanceDecision::EndThis;
  Say(end ? "end" : "run");
  return end ? app::kExitOtherInstance : 0;
}

// Says that a box is up, then shows the real, modal one and waits.
class WaitingDialogs : public forms::QtDialogs {
 public:
  int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned flags) override {
    QTimer::singleShot(0, [caption] { Say("box up: " + text::WideToUtf8(caption)); });
    const int answer = forms::QtDialogs::MessageBox(text, caption, flags);
    Say("box closed");
    return answer;
  }
};

class ReportingForm : public TForm {
 public:
  ~ReportingForm() override { Say("form destroyed"); }
};

app::BootSteps ScriptedBoot() {
  app::BootSteps s;
  s.setScreenCursor = [](int) {};
  s.resetQuitEvent = [] {};
  s.initDataFolder = [] {};
  s.initLocalization = [] { return true; };
  s.openConfigStorage = [] { return true; };
  s.readBool = [](const wchar_t*, bool def) { return def; };
  s.checkSingleInstance = [] { return false; };
  s.supportLibraryInit = [](int* v) { return *v = 1, true; };
  s.audioVersion = [] { return 0x02040000u; };
  s.mixerVersion = [] { return 0x02040000u; };
  s.openStorages = [] { return true; };
  s.localized = [](const wchar_t*, const wchar_t*) { return std::wstring(); };
  s.closeConfigStorage = [] {};
  s.closeStorages = [] { Say("databases closed"); };
  s.supportLibraryExit = [] {};
  return s;
}

int Entry(int argc, char** argv, const std::string& mode) {
  ScriptedDialogs scripted;
  WaitingDialogs waiting;
  // boxfail: the language cannot be loaded, and the error box waits.
  const bool boxFail = mode == "boxfail";
  forms::ScopedDialogs scope(boxFail ? static_cast<forms::Dialogs*>(&waiting) : &scripted);
  app::EntryHooks hooks;
  hooks.bootSteps = [boxFail](const std::wstring&) {
    app::BootSteps steps = ScriptedBoot();
    if (boxFail) steps.initLocalization = [] { return false; };
    return steps;
  };
  return app::RunQuorvel(argc, argv, [&](const app::MainFormArgs&) -> std::unique_ptr<TForm> {
    if (mode == "throw") throw std::runtime_error("the form could not be built");
    auto form = std::make_unique<ReportingForm>();
    Say("form built");
    return form;
  }, hooks);
}

// A start as the program makes it, up to its window: the data folder, the
// settings file and the instance check are the program's own; the support
// and audio libraries and the other databases are left out. The window
// stores a setting and says what it is handed.
int Boot(int argc, char** argv) {
  ScriptedDialogs dialogs;
  forms::ScopedDialogs scope(&dialogs);
  if (const char* ms = std::getenv("QV_TEST_BUSY_MS"))
    storage::Database::Config().SetBusyTimeout(std::atoi(ms));
  app::EntryHooks hooks;
  hooks.bootSteps = [](const std::wstring& commandLine) {
    app::BootSteps s = app::BootSteps::Real(commandLine);
    const app::BootSteps scripted = ScriptedBoot();
    s.setScreenCursor = scripted.setScreenCursor;
    s.initLocalization = scripted.initLocalization;
    s.supportLibraryInit = scripted.supportLibraryInit;
    s.audioVersion = scripted.audioVersion;
    s.mixerVersion = scripted.mixerVersion;
    s.openStorages = scripted.openStorages;
    s.closeStorages = [] {};
    s.supportLibraryExit = scripted.supportLibraryExit;
    s.localized = [](const wchar_t* section, const wchar_t* key) {
      return std::wstring(section) + L"/" + key;
    };
    return s;
  };
  // argv[0] is the program; the start's own arguments follow "boot".
  std::vector<char*> args{argv[0]};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  return app::RunQuorvel(
      count, args.data(),
      [](const app::MainFormArgs& main) {
        auto form = std::make_unique<ReportingForm>();
        Say("window " + text::WideToUtf8(main.commandLine));
        const bool saved = storage::Database::Config().SetInt(L"test.window", 1);
        Say(saved ? "saved" : "not saved");
        app::AttachHandOverReceiver(
            [](uint32_t, const std::wstring& text) { Say("copydata " + text::WideToUtf8(text)); });
        return std::unique_ptr<TForm>(std::move(form));
      },
      hooks);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const std::string what = argv[1];
  if (what == "hold" && argc >= 3) return Hold(argc, argv, argv[2]);
  if (what == "second") return Second(argc, argv);
  if (what == "entry" && argc >= 3) return Entry(argc, argv, argv[2]);
  if (what == "boot") return Boot(argc, argv);
  return 64;
}
