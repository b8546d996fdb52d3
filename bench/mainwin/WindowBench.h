// The setting every window benchmark runs in: an offscreen application
// (optionally with a screen of a given size), the null output, a temporary
// HOME with its XDG folders, message boxes answered OK and the storages
// open. The caller's body runs inside it; the storages close after it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QTemporaryDir>

#include "app/Boot.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/messages/AppMessages.h"
#include "platform/qvlib/QvLib.h"
#include "platform/threads/Thread.h"
#include "storage/Storages.h"

using namespace forms;
using namespace qvlib;
using namespace app;

namespace windowbench {

class OkDialogs : public forms::Dialogs {
 public:
  int MessageBox(const std::wstring&, const std::wstring&, unsigned) override { return IDOK; }
};

struct Setting {
  const char* name;
  // 0: Qt's own offscreen screen.
  int screenWidth = 0;
  int screenHeight = 0;
  // Another Qt platform ("xcb" on a real X server); null: offscreen.
  const char* platform = nullptr;
};

template <typename Body>
int RunInWindowSetting(const Setting& setting, Body body) {
  QTemporaryDir home;
  const std::string homePath = home.path().toStdString();
  std::string platform = setting.platform ? setting.platform : "offscreen";
  if (!setting.platform && setting.screenWidth > 0 && setting.screenHeight > 0) {
    const std::string screens = homePath + "/screens.json";
    std::ofstream(screens) << "{\"screens\": [{\"name\": \"S1\", \"x\": 0, \"y\": 0, \"width\": "
                           << setting.screenWidth << ", \"height\": " << setting.screenHeight
                           << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
    platform += ":configfile=" + screens;
  }
  ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  ::setenv("QV_AUDIO_OUTPUT", "null", 1);
  ::setenv("HOME", homePath.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (homePath + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (homePath + "/config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", homePath.c_str(), 1);
  int qtArgc = 1;
  std::string name = setting.name;
  char* qtArgv[] = {name.data(), nullptr};
  TApplication app(qtArgc, qtArgv);
  threads::SetMainThread();
  messages::MessageDispatcher dispatcher;
  OkDialogs dialogs;
  forms::ScopedDialogs scope(&dialogs);
  int version = 0;
  qvlib_init(&version);
  if (!OpenConfigStorage() || !OpenStorages()) {
    std::fprintf(stderr, "storages did not open\n");
    return 1;
  }
  body();
  CloseConfigStorage();
  CloseStorages();
  return 0;
}

// Runs the Google benchmarks the file registered inside the setting.
inline int RunRegisteredBenchmarks(int argc, char** argv, const char* name) {
  return RunInWindowSetting({name}, [&] {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  });
}

}  // namespace windowbench
