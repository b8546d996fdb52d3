// Reports user volumes (see IsVolumeMount) that appear in or leave the mount
// table. The table is re-read and compared with the last copy whenever the
// kernel flags /proc/self/mountinfo as changed; Poll does the same on demand,
// which is how tests drive it with fixtures.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell/MountTable.h"

class QSocketNotifier;

namespace shell {

enum class MountChange { Arrival, Removal };

// The volumes added and removed between two tables: removals first, then
// arrivals, each in table order. A volume remounted at the same point is
// no change.
std::vector<std::pair<MountChange, MountEntry>> DiffVolumes(const std::vector<MountEntry>& before,
                                                            const std::vector<MountEntry>& after);

class MountWatcher {
 public:
  // Reads the table once as the starting point; no change is reported for
  // what is mounted already.
  explicit MountWatcher(const MountSource& source);
  virtual ~MountWatcher();
  MountWatcher(const MountWatcher&) = delete;
  MountWatcher& operator=(const MountWatcher&) = delete;

  // Watches /proc/self/mountinfo from the Qt event loop (a mount or unmount
  // raises an exception condition on it). False when it cannot be opened;
  // Poll still works then.
  bool Start();
  // Re-reads the table and reports each change through OnChange.
  void Poll();

  std::function<void(MountChange kind, const MountEntry& mount)> OnChange;

 private:
  const MountSource& source_;
  std::vector<MountEntry> last_;
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace shell
