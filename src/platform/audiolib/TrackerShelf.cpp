#include "platform/audiolib/TrackerShelf.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/audiolib/TrackerTesting.h"

namespace qva::detail {
namespace {

// A seek renders at most this much song from a full grid: a few
// milliseconds at the hundreds of times real time libopenmpt mixes.
constexpr double kSpacingSeconds = 8;
// What the parked instances of one song may take; a long song or a large
// module gets its places spread further apart.
constexpr size_t kShelfBudgetBytes = 64u << 20;
// An instance holds the mixer's tables and buffers (about 1.5 MB) beside
// its own copy of the samples.
constexpr size_t kInstanceOverhead = 3u << 19;
constexpr size_t kMaxSpares = 2;  // when the budget leaves room

struct Hooks {
  std::mutex mutex;
  qva::testing::ModuleShelfOptions options;
  std::function<void()> seekRender;
  std::atomic<bool> haveSeekRender{false};
  // Empty grid places of the shelves whose builders run.
  std::atomic<int64_t> emptyPlaces{0};
};

Hooks& H() {
  static Hooks* hooks = new Hooks;  // outlives late threads at exit
  return *hooks;
}

qva::testing::ModuleShelfOptions CurrentOptions() {
  std::lock_guard<std::mutex> g(H().mutex);
  return H().options;
}

// Best effort: the builder only uses time nothing else wants.
void LowerThisThreadsPriority() { setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19); }

}  // namespace

void RunSeekRenderHook() {
  if (!H().haveSeekRender.load()) return;
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> g(H().mutex);
    hook = H().seekRender;
  }
  if (hook) hook();
}

ModuleShelf::Options ModuleShelf::OptionsFor(uint64_t songFrames, uint32_t rate,
                                             size_t moduleBytes) {
  const auto hooks = CurrentOptions();
  Options o;
  o.lowPriority = hooks.lowPriority;
  double seconds = hooks.spacingSeconds > 0 ? hooks.spacingSeconds : kSpacingSeconds;
  o.spacing = std::max<uint64_t>(1, uint64_t(std::llround(seconds * rate)));
  size_t instance = kInstanceOverhead + 2 * moduleBytes;
  size_t affordable = std::max<size_t>(1, kShelfBudgetBytes / instance);
  size_t wanted = size_t((songFrames + o.spacing - 1) / o.spacing);
  o.places = std::max<size_t>(1, std::min(wanted, affordable));
  if (wanted > o.places) o.spacing = (songFrames + o.places - 1) / o.places;
  // At least one: a seek prepared before the lock waits there.
  o.spares = std::clamp<size_t>(affordable - o.places, 1, kMaxSpares);
  return o;
}

ModuleShelf::ModuleShelf(ModuleMaker maker, Options options)
    : maker_(std::move(maker)), options_(options), grid_(options.places) {}

ModuleShelf::~ModuleShelf() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (builder_.joinable()) builder_.join();
  if (started_) {
    int64_t empty = std::count(grid_.begin(), grid_.end(), nullptr);
    H().emptyPlaces -= empty;
  }
}

void ModuleShelf::StartBuilding() {
  Guard g(mutex_);
  if (started_ || stop_) return;
  started_ = true;
  H().emptyPlaces += std::count(grid_.begin(), grid_.end(), nullptr);
  builder_ = std::thread([this] { Run(); });
}

size_t ModuleShelf::NextToBuild(const Guard&) const {
  // The start first: it costs nothing but the making.
  if (!grid_[0]) return 0;
  // Then the middle of the widest run of empty places (counting the song's
  // end as filled): each place costs its distance from the start whatever
  // the order, and this order halves the longest render a seek may need
  // with each round, where filling from the start up leaves the song's end
  // uncovered longest.
  size_t bestFrom = 0, bestWidth = 0;
  size_t filled = 0;
  for (size_t i = 1; i <= grid_.size(); ++i) {
    if (i < grid_.size() && !grid_[i]) continue;
    if (i - filled > bestWidth) {
      bestWidth = i - filled;
      bestFrom = filled;
    }
    filled = i;
  }
  return bestWidth > 1 ? bestFrom + bestWidth / 2 : grid_.size();
}

void ModuleShelf::Run() {
  if (options_.lowPriority) LowerThisThreadsPriority();
  Guard g(mutex_);
  for (;;) {
    wake_.wait(g, [&] { return stop_ || NextToBuild(g) < grid_.size(); });
    if (stop_) return;
    size_t place = NextToBuild(g);
    g.unlock();
    bool built = Build(place);
    g.lock();
    if (!built && !stop_) {
      // libopenmpt cannot make the song again: seeks render from where
      // they can, and nothing more is built.
      return;
    }
  }
}

bool ModuleShelf::Build(size_t place) {
  const uint64_t at = uint64_t(place) * options_.spacing;
  std::unique_ptr<Module> m = TakeReplacedSpare(at);
  if (!m) m = maker_.Make();
  if (!m) return false;
  if (!m->SkipTo(at, [&] { return !stop_.load(); })) return true;
  std::lock_guard<std::mutex> g(mutex_);
  if (!grid_[place]) {
    grid_[place] = std::move(m);
    --H().emptyPlaces;
  }
  return true;
}

std::unique_ptr<Module> ModuleShelf::TakeReplacedSpare(uint64_t frame) {
  std::unique_ptr<Module> taken;
  std::lock_guard<std::mutex> g(mutex_);
  auto best = spares_.end();
  for (auto it = spares_.begin(); it != spares_.end(); ++it) {
    if (it->kind == Spare::kReplaced && it->module->pos() <= frame &&
        (best == spares_.end() || it->module->pos() > best->module->pos())) {
      best = it;
    }
  }
  if (best == spares_.end()) return nullptr;
  taken = std::move(best->module);
  spares_.erase(best);
  return taken;
}

uint64_t ModuleShelf::BestStart(uint64_t frame) const {
  std::lock_guard<std::mutex> g(mutex_);
  uint64_t best = 0;
  for (size_t i = 0; i < grid_.size(); ++i) {
    uint64_t at = uint64_t(i) * options_.spacing;
    if (grid_[i] && at <= frame) best = std::max(best, at);
  }
  for (auto& s : spares_) {
    if (s.module->pos() <= frame) best = std::max(best, s.module->pos());
  }
  return best;
}

std::unique_ptr<Module> ModuleShelf::Take(uint64_t frame) {
  std::unique_ptr<Module> taken;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // A spare first: one rendered for this seek stands at its very target.
    auto spare = spares_.end();
    for (auto it = spares_.begin(); it != spares_.end(); ++it) {
      if (it->module->pos() <= frame &&
          (spare == spares_.end() || it->module->pos() > spare->module->pos())) {
        spare = it;
      }
    }
    size_t place = grid_.size();
    for (size_t i = 0; i < grid_.size(); ++i) {
      uint64_t at = uint64_t(i) * options_.spacing;
      if (grid_[i] && at <= frame && (spare == spares_.end() || at > spare->module->pos()) &&
          (place == grid_.size() || at > uint64_t(place) * options_.spacing)) {
        place = i;
      }
    }
    if (place < grid_.size()) {
      taken = std::move(grid_[place]);
      if (started_) ++H().emptyPlaces;
    } else if (spare != spares_.end()) {
      taken = std::move(spare->module);
      spares_.erase(spare);
    }
  }
  wake_.notify_all();
  return taken ? std::move(taken) : maker_.Make();
}

void ModuleShelf::Park(std::unique_ptr<Module> module, Spare kind) {
  if (!module || module->ended()) return;
  std::unique_ptr<Module> dropped;
  std::lock_guard<std::mutex> g(mutex_);
  spares_.push_back({std::move(module), kind});
  if (spares_.size() > options_.spares) {
    dropped = std::move(spares_.front().module);  // destroyed after the lock
    spares_.pop_front();
  }
}

}  // namespace qva::detail

namespace qva::testing {

void SetModuleShelfOptions(const ModuleShelfOptions& options) {
  std::lock_guard<std::mutex> g(detail::H().mutex);
  detail::H().options = options;
}

bool ModuleShelvesFull() { return detail::H().emptyPlaces.load() == 0; }

void SetModuleSeekRenderHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(detail::H().mutex);
  detail::H().haveSeekRender = bool(hook);
  detail::H().seekRender = std::move(hook);
}

}  // namespace qva::testing
