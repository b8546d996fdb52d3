// Idle threads, the inert player probe and the timers that do nothing.
#include <chrono>
#include <thread>

#include "core/SharedObjects.h"
#include "mainwin/IdleThreads.h"
#include "mainwin/MainForm.h"

namespace mainwin {

using namespace core;
using namespace forms;

void TServiceThread::Execute() {
  if (!QuitRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  SetReturnValue(0);
}

void TTimerThread::Execute() {
  if (!QuitRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool WinampPlayer::Poll() {
  // No desktop here registers that window class.
  window_ = 0;
  status_ = 0;
  return false;
}

void TfrmMain::detectPlayersTimerTimer(TObject*) {
  if (detectPlayersTimer) detectPlayersTimer->SetEnabled(false);
}

}  // namespace mainwin
