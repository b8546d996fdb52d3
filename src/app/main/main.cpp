// The program's entry: the start-up builds the application and the boot,
// then the main window, and returns the exit status.
#include <memory>

#include "app/Startup.h"
#include "mainwin/MainForm.h"
#include "mainwin/SplashForm.h"

using namespace forms;
using namespace mainwin;

int main(int argc, char** argv) {
  return app::RunQuorvel(argc, argv, [](const app::MainFormArgs& args) {
    return std::unique_ptr<TForm>(new TfrmMain(nullptr, args.commandLine));
  }, app::EntryHooks{{}, [] { TfrmSplash::ShowAtStartup(); }});
}
