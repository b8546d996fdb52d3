#pragma once
// Power requests of the sleep timer: suspend, hibernate, power off, log off
// and lock. The program asks through one process-wide object; start-up
// installs the logind backend when a system bus is there, tests install a
// recording fake. Every request answers only true (asked and accepted) or
// false (refused, not offered, no bus, no reply within the time-out).
//
// The logind backend never forces anything: it asks logind without
// interaction, so polkit decides and inhibitors are respected, and logging off
// ends the login the normal way (the program receives SIGTERM and closes
// its window, saving its settings).

#include <sys/types.h>

#include <memory>

#include <QDBusConnection>
#include <QString>

namespace desktop {

class PowerActions {
 public:
  virtual ~PowerActions() = default;
  virtual bool Suspend() = 0;
  virtual bool Hibernate() = 0;
  virtual bool PowerOff() = 0;
  virtual bool LogOff() = 0;
  virtual bool Lock() = 0;
};

// The installed backend; without one every request is false. Main thread only.
PowerActions& GetPowerActions();
// Installs a backend (nullptr: none) and returns the previous one.
std::unique_ptr<PowerActions> SetPowerActions(std::unique_ptr<PowerActions> actions);

// logind on the system bus, the screen saver on the desktop bus.
class LogindPowerActions : public PowerActions {
 public:
  static constexpr int kCallTimeoutMs = 3000;

  // pid: the process whose login LogOff and the logind lock act on.
  LogindPowerActions(QDBusConnection systemBus, QDBusConnection sessionBus, pid_t pid);

  bool Suspend() override;
  bool Hibernate() override;
  bool PowerOff() override;
  bool LogOff() override;
  bool Lock() override;

 private:
  // Asks Can<what>, then calls <what>(false) when the answer is "yes" or "challenge".
  bool AskThenCall(const QString& what);
  // The object path of this process's login session, empty when there is none.
  QString OwnSessionPath();
  bool CallSession(const QString& method);

  QDBusConnection system_;
  QDBusConnection session_;
  pid_t pid_;
};

}  // namespace desktop
