// Worker threads that exist in the window's thread set but do no work: each
// ends almost at once. They are started and stopped with the others, so the
// thread count and the start and stop order stay complete. Also the inert
// probe of another running player, which nothing polls.
#pragma once

#include <string>

#include "platform/threads/Thread.h"

namespace mainwin {

// Sleeps 100 ms once unless the quit event is already set, then ends.
class TServiceThread : public threads::TThread {
 protected:
  void Execute() override;
};

// Sleeps 1 ms once unless the quit event is already set, then ends.
class TTimerThread : public threads::TThread {
 protected:
  void Execute() override;
};

// The painting thread: returns at once.
class TPaintThread : public threads::TThread {
 protected:
  void Execute() override {}
};

// A probe of another running player. The base answers false to everything.
class ExternalPlayer {
 public:
  virtual ~ExternalPlayer() = default;
  virtual bool Poll() { return false; }
  virtual bool IsRunning() { return false; }
  virtual bool IsPlaying() { return false; }
  virtual bool IsPaused() { return false; }
  virtual bool IsStopped() { return false; }
};

// The probe of a player window found by its class name. There is no such
// window on this desktop: Poll finds none and reports stopped.
class WinampPlayer : public ExternalPlayer {
 public:
  bool Poll() override;
  bool IsRunning() override { return window_ != 0; }
  bool IsPlaying() override { return status_ == 1; }
  bool IsPaused() override { return status_ > 1; }
  bool IsStopped() override { return status_ == 0; }
  static constexpr const wchar_t* kWindowClass = L"Winamp v1.x";

 private:
  uintptr_t window_ = 0;
  int32_t status_ = 0;
};

}  // namespace mainwin
