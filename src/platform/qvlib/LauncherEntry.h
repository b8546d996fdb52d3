// The taskbar layer for Linux docks: progress and urgency through the
// launcher-entry signal (com.canonical.Unity.LauncherEntry.Update), which
// docks and panels that show per-application progress listen to on the
// session bus.
//
// Signals go out at display rate: a change is sent at once when the last
// signal is at least 100 ms old, otherwise once that time is up (the latest
// state then); an unchanged state sends nothing. The trailing send needs
// the event loop of the thread that made the layer: the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include <QDBusConnection>
#include <QString>
#include <QTimer>

#include "platform/qvlib/Taskbar.h"

namespace qvlib {

class LauncherEntryTaskbarLayer : public TaskbarLayer {
 public:
  static constexpr char kObjectPath[] = "/io/quorvel/LauncherEntry";
  static constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";
  static constexpr char kAppUri[] = "application://quorvel.desktop";
  static constexpr std::chrono::milliseconds kMinInterval{100};

  explicit LauncherEntryTaskbarLayer(QDBusConnection connection);
  // Takes the progress off the dock when it was shown.
  ~LauncherEntryTaskbarLayer() override;

  unsigned Init(tbl_window) override { return 0; }
  bool SetImageList(tbl_window, const tbl_imagelist&) override { return true; }
  bool AddButtons(tbl_window, const std::vector<tbl_thumbbutton>&) override { return true; }
  void SetProgressValue(tbl_window window, std::uint64_t done, std::uint64_t total) override;
  void SetProgressState(tbl_window window, int state) override;
  void SetOverlay(tbl_window, tbl_icon, const std::wstring&) override {}

  // The clock the 100 ms spacing is measured on; tests set one that moves
  // only when told. The trailing send still waits on a real timer.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void SetClockForTesting(Clock clock) { clock_ = std::move(clock); }
  // A change waits for the trailing send.
  bool SendPending() const { return timer_.isActive(); }

 private:
  struct Entry {
    double progress = 0.0;
    bool visible = false;
    bool urgent = false;
    bool operator==(const Entry&) const = default;
  };

  void Changed();
  void Send();
  std::chrono::steady_clock::time_point Now() const;

  QDBusConnection connection_;
  QTimer timer_;
  Entry current_;
  Entry sent_;
  bool everSent_ = false;
  std::chrono::steady_clock::time_point lastSend_{};
  Clock clock_;
};

}  // namespace qvlib
