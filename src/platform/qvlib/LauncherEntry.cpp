/*
 * Keeps the wanted dock state in current_ and the last signalled one in sent_. Each setter updates
 * current_ and calls Changed. Changed sends at once, arms the single-shot timer for the rest of
 * the 100 ms gap, or stops the timer when nothing differs. Send emits the Update signal with the
 * application URI and a map of progress, visibility and urgency.
 */
#include "platform/qvlib/LauncherEntry.h"

#include <algorithm>
#include <utility>

#include <QDBusMessage>
#include <QVariantMap>

namespace qvlib {

LauncherEntryTaskbarLayer::LauncherEntryTaskbarLayer(QDBusConnection connection)
    : connection_(std::move(connection)) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Send(); });
}

LauncherEntryTaskbarLayer::~LauncherEntryTaskbarLayer() {
  timer_.stop();
  // Sends a blank entry so that a dock does not keep showing progress or urgency after the layer
  // is gone.
  if (everSent_ && (sent_.visible || sent_.urgent)) {
    current_ = Entry();
    Send();
  }
}

void LauncherEntryTaskbarLayer::SetProgressValue(tbl_window, std::uint64_t done,
                                                 std::uint64_t total) {
  // A zero total gives 0 instead of dividing by zero. For example, 3 of 4 gives 0.75, and done
  // above total is clamped to 1.
  double progress = total ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
  current_.progress = std::clamp(progress, 0.0, 1.0);
  Changed();
}

void LauncherEntryTaskbarLayer::SetProgressState(tbl_window, int state) {
  current_.visible = state != kTblNoProgress;
  current_.urgent = state == kTblError;
  Changed();
}

void LauncherEntryTaskbarLayer::Changed() {
  if (everSent_ && current_ == sent_) {
    timer_.stop();
    return;
  }
  if (timer_.isActive()) return;  // the pending send takes the latest state
  const auto now = Now();
  const auto since = now - lastSend_;
  if (!everSent_ || since >= kMinInterval) {
    Send();
    return;
  }
  // For example, with the last send 30 ms ago the timer waits 70 ms. The wait is at least 1 ms, so
  // a rest under a millisecond still arms the timer.
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kMinInterval - since);
  timer_.start(std::max<int>(1, static_cast<int>(wait.count())));
}

void LauncherEntryTaskbarLayer::Send() {
  if (everSent_ && current_ == sent_) return;
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kInterface, "Update");
  QVariantMap properties;
  properties.insert(QStringLiteral("progress"), current_.progress);
  properties.insert(QStringLiteral("progress-visible"), current_.visible);
  properties.insert(QStringLiteral("urgent"), current_.urgent);
  signal << QString::fromLatin1(kAppUri) << properties;
  connection_.send(signal);
  sent_ = current_;
  everSent_ = true;
  lastSend_ = Now();
}

std::chrono::steady_clock::time_point LauncherEntryTaskbarLayer::Now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

}  // namespace qvlib
