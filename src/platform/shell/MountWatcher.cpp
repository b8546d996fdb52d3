/*
 * Keeps the last parsed mount table and reports volume changes against it. DiffVolumes filters
 * both tables to volumes and compares them by mount point alone, so a new source or type at the
 * same point is not reported. Start opens the mountinfo file and has a QSocketNotifier call Poll
 * on its exception condition. Poll reads the source, diffs it and stores the new table before
 * calling OnChange for each change.
 */
#include "platform/shell/MountWatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace shell {

namespace {

std::vector<MountEntry> Volumes(const std::vector<MountEntry>& all) {
  std::vector<MountEntry> out;
  for (const MountEntry& e : all)
    if (IsVolumeMount(e)) out.push_back(e);
  return out;
}

bool Contains(const std::vector<MountEntry>& list, const MountEntry& entry) {
  for (const MountEntry& e : list)
    if (e.mountPoint == entry.mountPoint) return true;
  return false;
}

}  // namespace

std::vector<std::pair<MountChange, MountEntry>> DiffVolumes(const std::vector<MountEntry>& before,
                                                            const std::vector<MountEntry>& after) {
  const std::vector<MountEntry> a = Volumes(before);
  const std::vector<MountEntry> b = Volumes(after);
  std::vector<std::pair<MountChange, MountEntry>> changes;
  for (const MountEntry& e : a)
    if (!Contains(b, e)) changes.emplace_back(MountChange::Removal, e);
  for (const MountEntry& e : b)
    if (!Contains(a, e)) changes.emplace_back(MountChange::Arrival, e);
  return changes;
}

MountWatcher::MountWatcher(const MountSource& source)
    : source_(source), last_(ParseMountInfo(source.Read())) {}

MountWatcher::~MountWatcher() {
  // The notifier goes before its descriptor is closed.
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}

bool MountWatcher::Start() {
  // A second Start keeps the existing watch and opens nothing.
  if (notifier_) return true;
  fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Exception);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { Poll(); });
  return true;
}

void MountWatcher::Poll() {
  std::vector<MountEntry> now = ParseMountInfo(source_.Read());
  const auto changes = DiffVolumes(last_, now);
  // last_ is replaced before the callbacks run, so a Poll from inside OnChange compares against
  // the new table.
  last_ = std::move(now);
  for (const auto& [kind, entry] : changes)
    if (OnChange) OnChange(kind, entry);
}

}  // namespace shell
