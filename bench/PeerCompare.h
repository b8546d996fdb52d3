// Ours beside a peer in one run: both sides alternate within every round
// (so a busy machine slows both alike), which side runs first alternates
// from round to round, each gets one untimed warm-up, the
// data is built before timing, and the best round of each side is printed
// with the ratio on one line:
//
//   <what>   ours 12.345 ms   peer 10.000 ms   ratio 1.23 (goal <= 1.00)
//
// The ratio is ours / peer: below 1 means ours is faster.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

namespace benchpeer {

struct Figures {
  double ours = std::numeric_limits<double>::infinity();
  double peer = std::numeric_limits<double>::infinity();
  double Ratio() const { return peer > 0 ? ours / peer : 0; }
};

// How one side is timed: `prepare` runs untimed before each timed `run`.
struct Side {
  template <class F>
  static double Seconds(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

struct Options {
  int rounds = 7;
  double perRun = 1;   // operations per timed run; figures are per operation
  double scale = 1e3;  // seconds -> printed unit
  const char* unit = "ms";
  double goal = 0;  // the ratio to meet; 0 prints none
};

template <class PrepareOurs, class RunOurs, class PreparePeer, class RunPeer>
Figures Alternate(const Options& o, PrepareOurs&& prepareOurs, RunOurs&& ours,
                  PreparePeer&& preparePeer, RunPeer&& peer) {
  Figures best;
  for (int round = -1; round < o.rounds; ++round) {  // round -1 warms up
    double a = 0, b = 0;
    auto runOurs = [&] {
      prepareOurs();
      a = Side::Seconds(ours);
    };
    auto runPeer = [&] {
      preparePeer();
      b = Side::Seconds(peer);
    };
    // Whichever runs second finds the caches the first left: odd rounds
    // start with the peer.
    if (round % 2 == 0) {
      runOurs();
      runPeer();
    } else {
      runPeer();
      runOurs();
    }
    if (round < 0) continue;
    best.ours = std::min(best.ours, a / o.perRun);
    best.peer = std::min(best.peer, b / o.perRun);
  }
  return best;
}

inline void Print(const std::string& what, const Figures& f, const Options& o,
                  const char* peerName) {
  std::printf("%-40s ours %10.3f %s   peer %10.3f %s   ratio %5.2f", what.c_str(), f.ours * o.scale,
              o.unit, f.peer * o.scale, o.unit, f.Ratio());
  if (o.goal > 0) std::printf(" (goal <= %.2f)", o.goal);
  std::printf("   [peer: %s]\n", peerName);
  std::fflush(stdout);
}

// Alternate, then print; for sides with nothing to prepare.
template <class RunOurs, class RunPeer>
Figures Compare(const std::string& what, const char* peerName, const Options& o, RunOurs&& ours,
                RunPeer&& peer) {
  auto none = [] {};
  Figures f = Alternate(o, none, std::forward<RunOurs>(ours), none, std::forward<RunPeer>(peer));
  Print(what, f, o, peerName);
  return f;
}

}  // namespace benchpeer
