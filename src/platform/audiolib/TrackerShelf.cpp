#include "platform/audiolib/TrackerShelf.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/audiolib/TrackerTesting.h"

namespace audiolib::detail {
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
// Two builders halve the time to a full grid where a second core is free;
// both run at the lowest priority, so they only take what nobody wants.
constexpr size_t kBuilders = 2;
// How long a seek waits for a builder to let go of its module between two
// chunks (a chunk takes well under a millisecond; a starved builder longer).
constexpr auto kTakeOverWait = std::chrono::milliseconds(5);

struct Hooks {
  std::mutex mutex;
  audiolib::testing::ModuleShelfOptions options;
  std::function<void()> seekRender;
  std::atomic<bool> haveSeekRender{false};
  std::function<void(double)> build;
  std::atomic<bool> haveBuild{false};
  // Empty grid places of the shelves whose builders run.
  std::atomic<int64_t> emptyPlaces{0};
};

Hooks& H() {
  static Hooks* hooks = new Hooks;  // outlives late threads at exit
  return *hooks;
}

audiolib::testing::ModuleShelfOptions CurrentOptions() {
  std::lock_guard<std::mutex> g(H().mutex);
  return H().options;
}

// The first target a module can render to exactly.
uint64_t ServesFrom(const Module& m) { return std::max(m.pos(), m.exactFrom()); }

// Tries to lock m until wait has passed (a builder holds its lock for one
// chunk at a time).
bool LockWithin(std::mutex& m, std::chrono::steady_clock::duration wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (!m.try_lock()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

// Best effort: the builder only uses time nothing else wants.
void LowerThisThreadsPriority() { setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19); }

void RunBuildHook(uint64_t pos, uint32_t rate) {
  if (!H().haveBuild.load()) return;
  std::function<void(double)> hook;
  {
    std::lock_guard<std::mutex> g(H().mutex);
    hook = H().build;
  }
  if (hook) hook(double(pos) / rate);
}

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
  o.builders = hooks.builders > 0 ? hooks.builders : kBuilders;
  // The modules on their way to a place count toward the budget.
  size_t instance = kInstanceOverhead + 2 * moduleBytes;
  size_t affordable = kShelfBudgetBytes / instance;
  affordable = affordable > o.builders ? affordable - o.builders : 1;
  size_t wanted = size_t((songFrames + o.spacing - 1) / o.spacing);
  o.places = std::max<size_t>(1, std::min(wanted, affordable));
  if (wanted > o.places) o.spacing = (songFrames + o.places - 1) / o.places;
  // At least one: a seek prepared before the lock waits there.
  o.spares = std::clamp<size_t>(affordable - o.places, 1, kMaxSpares);
  return o;
}

ModuleShelf::ModuleShelf(ModuleMaker maker, Options options)
    : maker_(std::move(maker)),
      options_(options),
      grid_(options.places),
      buildCount_(std::max<size_t>(1, options.builders)),
      builds_(std::make_unique<Build[]>(buildCount_)) {}

ModuleShelf::~ModuleShelf() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& b : builders_) b.join();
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
  for (size_t i = 0; i < buildCount_; ++i) {
    builders_.emplace_back([this, i] { Run(i); });
  }
}

bool ModuleShelf::Filled(size_t place, const Guard&) const {
  if (grid_[place]) return true;
  for (size_t i = 0; i < buildCount_; ++i) {
    if (builds_[i].place == place) return true;
  }
  return false;
}

size_t ModuleShelf::NextToBuild(const Guard& held) const {
  // The start first: it costs nothing but the making.
  if (!Filled(0, held)) return 0;
  // Then the middle of the widest run of empty places (counting the song's
  // end as filled): each place costs its distance from the start whatever
  // the order, and this order halves the longest render a seek may need
  // with each round, where filling from the start up leaves the song's end
  // uncovered longest.
  size_t bestFrom = 0, bestWidth = 0;
  size_t filled = 0;
  for (size_t i = 1; i <= grid_.size(); ++i) {
    if (i < grid_.size() && !Filled(i, held)) continue;
    if (i - filled > bestWidth) {
      bestWidth = i - filled;
      bestFrom = filled;
    }
    filled = i;
  }
  return bestWidth > 1 ? bestFrom + bestWidth / 2 : grid_.size();
}

void ModuleShelf::Run(size_t builder) {
  if (options_.lowPriority) LowerThisThreadsPriority();
  Build& build = builds_[builder];
  Guard g(mutex_);
  for (;;) {
    wake_.wait(g, [&] { return stop_ || NextToBuild(g) < grid_.size(); });
    if (stop_) return;
    const size_t place = NextToBuild(g);
    build.place = place;
    g.unlock();
    bool built = BuildPlace(build, place);
    g.lock();
    build.place = kNoPlace;
    if (!built && !stop_) {
      // libopenmpt cannot make the song again: seeks render from where
      // they can, and nothing more is built.
      return;
    }
  }
}

bool ModuleShelf::BuildPlace(Build& build, size_t place) {
  const uint64_t at = uint64_t(place) * options_.spacing;
  std::unique_ptr<Module> m = TakeReplacedSpare(at);
  if (!m) m = maker_.Make();
  if (!m) return false;
  {
    std::lock_guard<std::mutex> r(build.render);
    build.pos = ServesFrom(*m);
    build.module = std::move(m);
  }
  m = RenderToPlace(build, at);
  if (!m || stop_) return true;  // a seek took it, or the shelf goes
  std::lock_guard<std::mutex> g(mutex_);
  if (!grid_[place]) {
    grid_[place] = std::move(m);
    --H().emptyPlaces;
  }
  return true;
}

std::unique_ptr<Module> ModuleShelf::RenderToPlace(Build& build, uint64_t at) {
  for (;;) {
    RunBuildHook(build.pos.load(), maker_.rate());
    std::lock_guard<std::mutex> r(build.render);
    if (!build.module) return nullptr;
    if (stop_ || !build.module->SkipChunk(at)) {
      build.pos = kNowhere;
      return std::move(build.module);
    }
    build.pos = ServesFrom(*build.module);
  }
}

std::unique_ptr<Module> ModuleShelf::TakeFromBuilder(uint64_t frame, uint64_t from) {
  Build* best = nullptr;
  for (size_t i = 0; i < buildCount_; ++i) {
    uint64_t pos = builds_[i].pos.load();
    if (pos != kNowhere && pos <= frame && pos > from) {
      from = pos;
      best = &builds_[i];
    }
  }
  if (!best) return nullptr;
  if (!LockWithin(best->render, kTakeOverWait)) return nullptr;
  std::lock_guard<std::mutex> r(best->render, std::adopt_lock);
  if (!best->module || ServesFrom(*best->module) > frame) return nullptr;
  best->pos = kNowhere;
  return std::move(best->module);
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

uint64_t ModuleShelf::BestParked(const Guard&, uint64_t frame) const {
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

uint64_t ModuleShelf::BestStart(uint64_t frame) const {
  Guard g(mutex_);
  uint64_t best = BestParked(g, frame);
  for (size_t i = 0; i < buildCount_; ++i) {
    uint64_t pos = builds_[i].pos.load();
    if (pos != kNowhere && pos <= frame) best = std::max(best, pos);
  }
  return best;
}

std::unique_ptr<Module> ModuleShelf::Take(uint64_t frame) {
  uint64_t parked;
  {
    Guard g(mutex_);
    parked = BestParked(g, frame);
  }
  if (std::unique_ptr<Module> m = TakeFromBuilder(frame, parked)) {
    wake_.notify_all();  // its place is free again
    return m;
  }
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

}  // namespace audiolib::detail

namespace audiolib::testing {

void SetModuleShelfOptions(const ModuleShelfOptions& options) {
  std::lock_guard<std::mutex> g(detail::H().mutex);
  detail::H().options = options;
}

bool ModuleShelvesFull() { return detail::H().emptyPlaces.load() == 0; }

void SetModuleBuildHook(std::function<void(double)> hook) {
  std::lock_guard<std::mutex> g(detail::H().mutex);
  detail::H().haveBuild = bool(hook);
  detail::H().build = std::move(hook);
}

void SetModuleSeekRenderHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(detail::H().mutex);
  detail::H().haveSeekRender = bool(hook);
  detail::H().seekRender = std::move(hook);
}

}  // namespace audiolib::testing
