/*
 * Holds the process-wide power backend and implements the logind one over blocking bus calls.
 * GetPowerActions falls back to a backend that refuses everything when none is installed, and
 * SetPowerActions swaps ownership. Suspend, Hibernate and PowerOff first ask the manager's Can
 * method and go on only on "yes" or "challenge". LogOff and the logind lock look up this process's
 * session by pid and call it. Lock tries the desktop screen saver first. Every request goes
 * through Call, so a missing bus, an error or a time-out all read as false.
 */
#include "platform/desktop/PowerActions.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariant>

namespace desktop {

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// The fallback when nothing is installed: each request reports false without touching any bus.
class NoPowerActions : public PowerActions {
 public:
  bool Suspend() override { return false; }
  bool Hibernate() override { return false; }
  bool PowerOff() override { return false; }
  bool LogOff() override { return false; }
  bool Lock() override { return false; }
};

// A function-local static, so the slot exists on first use whatever the order of static
// initialisation.
std::unique_ptr<PowerActions>& Installed() {
  static std::unique_ptr<PowerActions> actions;
  return actions;
}

// One blocking call; the reply, or an error message when the bus is missing,
// the call failed or no answer came within the time-out.
QDBusMessage Call(QDBusConnection& bus, const QDBusMessage& message) {
  // A disconnected bus gets a local error reply instead of a call, so Succeeded treats it like any
  // refusal.
  if (!bus.isConnected())
    return message.createErrorReply(QDBusError::Disconnected, QStringLiteral("no bus"));
  return bus.call(message, QDBus::Block, LogindPowerActions::kCallTimeoutMs);
}

// Only a method reply counts; error replies, including a time-out, are false.
bool Succeeded(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }

}  // namespace

// The returned reference dangles once SetPowerActions replaces the backend and the caller drops
// the previous one.
PowerActions& GetPowerActions() {
  static NoPowerActions none;
  PowerActions* actions = Installed().get();
  return actions ? *actions : none;
}

std::unique_ptr<PowerActions> SetPowerActions(std::unique_ptr<PowerActions> actions) {
  // Moving out first hands the old backend to the caller; passing nullptr uninstalls, and
  // GetPowerActions then returns none.
  std::unique_ptr<PowerActions> previous = std::move(Installed());
  Installed() = std::move(actions);
  return previous;
}

LogindPowerActions::LogindPowerActions(QDBusConnection systemBus, QDBusConnection sessionBus,
                                       pid_t pid)
    : system_(std::move(systemBus)), session_(std::move(sessionBus)), pid_(pid) {}

bool LogindPowerActions::Suspend() { return AskThenCall(QStringLiteral("Suspend")); }
bool LogindPowerActions::Hibernate() { return AskThenCall(QStringLiteral("Hibernate")); }
bool LogindPowerActions::PowerOff() { return AskThenCall(QStringLiteral("PowerOff")); }
bool LogindPowerActions::LogOff() { return CallSession(QStringLiteral("Terminate")); }

bool LogindPowerActions::Lock() {
  QDBusMessage lock = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                     kScreenSaverService, QStringLiteral("Lock"));
  // Only when the screen saver call fails is logind asked to lock this process's session.
  if (Succeeded(Call(session_, lock))) return true;
  return CallSession(QStringLiteral("Lock"));
}

bool LogindPowerActions::AskThenCall(const QString& what) {
  QDBusMessage can = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kManager,
                                                    QStringLiteral("Can") + what);
  const QDBusMessage answer = Call(system_, can);
  // logind answers with a string; anything but "yes" or "challenge" (for example "no") ends here
  // without a second call.
  if (!Succeeded(answer) || answer.arguments().isEmpty()) return false;
  const QString verdict = answer.arguments().first().toString();
  // With "challenge" the call is still made, and it then succeeds or fails on polkit's
  // non-interactive decision.
  if (verdict != QStringLiteral("yes") && verdict != QStringLiteral("challenge")) return false;

  QDBusMessage request =
      QDBusMessage::createMethodCall(kLogindService, kLogindPath, kManager, what);
  request << false;  // not interactive: polkit decides without asking
  return Succeeded(Call(system_, request));
}

QString LogindPowerActions::OwnSessionPath() {
  QDBusMessage find = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kManager,
                                                     QStringLiteral("GetSessionByPID"));
  // The pid goes out as an unsigned 32-bit value; the answer is the session's object path.
  find << static_cast<uint>(pid_);
  const QDBusMessage answer = Call(system_, find);
  if (!Succeeded(answer) || answer.arguments().isEmpty()) return {};
  return qvariant_cast<QDBusObjectPath>(answer.arguments().first()).path();
}

bool LogindPowerActions::CallSession(const QString& method) {
  const QString path = OwnSessionPath();
  // Without a session path no second call is made, so LogOff and the logind lock are false.
  if (path.isEmpty()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, path, kSession, method);
  return Succeeded(Call(system_, call));
}

}  // namespace desktop
