// One libopenmpt module instance with where its render stands, and the
// factory that makes every instance of a song alike. A song's instances
// render exactly alike (but for volume ramps, which round by read size)
// when they are made from the same bytes with the same settings.
//
// A skip of a ProTracker module renders most of its way quietly: every
// channel's volume at 0, which libopenmpt mixes five to ten times faster
// (a silent channel only moves through its sample). The channel volume is
// the player's own setting there (no MOD command changes it), so setting
// it back leaves the module as a straight render would; what the mixer
// derives from it settles within a tick and a volume ramp, so the last
// kSettleMs of a skip render aloud. Other formats skip aloud all the way:
// IT commands set and slide the channel volume, background voices take it
// over when a note moves on, an S3M note cut (^^) leaves a quiet skip
// differing, and XM has not been shown exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

namespace audiolib::detail {

// The render settings fixed at open; the loop and the channel volumes are
// applied to an instance when it is put to use.
struct RenderSettings {
  bool sinc = false;
  bool ramp = false;
  bool quietSkips = false;  // ProTracker modules only
};

// What the user set that every instance put to use must follow.
struct ModuleControls {
  bool loop = false;
  std::vector<double> volumes;  // per music channel; < 0: never set
};

class Module {
 public:
  Module(openmpt_module_ext* ext, uint32_t rate, bool quietSkips = false);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  openmpt_module* mod() const { return mod_; }
  openmpt_module_ext* ext() const { return ext_; }
  const openmpt_module_ext_interface_interactive& interactive() const { return interactive_; }

  // Frames rendered since the start, and whether the song ended there.
  uint64_t pos() const { return pos_; }
  bool ended() const { return ended_; }
  // The first frame at which this module renders as a straight render
  // does: past pos() only while a quiet skip still has to settle.
  uint64_t exactFrom() const { return exactFrom_; }
  // What a skip renders aloud at its end (a tick at the slowest tempo,
  // 78 ms, and the longest volume ramp, with room to spare).
  static constexpr uint32_t kSettleMs = 250;

  // Frames a skip renders per call: large enough that the call costs
  // nothing beside the mixing, small enough that a stop is seen soon.
  static constexpr size_t kSkipChunk = 4096;

  // Renders up to frames stereo frames aloud; fewer only at the song's end.
  size_t Render(float* out, size_t frames);
  // Renders and drops at most kSkipChunk frames toward frame; false once it
  // stands there (an ended module then stands at frame too).
  bool SkipChunk(uint64_t frame);
  // Renders and drops frames up to frame (at or past pos()). keepGoing is
  // asked between chunks; false stops early and returns false. Reaching the
  // end first is no failure: the module is then ended at frame.
  bool SkipTo(uint64_t frame, const std::function<bool()>& keepGoing = {});

  void Apply(const ModuleControls& controls);
  void SetLoop(bool on);
  void SetChannelVolume(uint32_t channel, double volume);
  double ChannelVolume(uint32_t channel) const;
  // The position is the caller's from here on (a jump to a row).
  void SetPosition(uint64_t frame) {
    pos_ = frame;
    ended_ = false;
  }

 private:
  openmpt_module_ext* ext_;
  openmpt_module* mod_;
  openmpt_module_ext_interface_interactive interactive_{};
  uint32_t rate_;
  uint64_t pos_ = 0;
  bool ended_ = false;
  bool quietSkips_;
  bool quiet_ = false;
  std::vector<double> loud_;  // the channel volumes while quiet
  uint64_t exactFrom_ = 0;

  size_t Mix(float* out, size_t frames);
  // Sets every channel's volume to 0, or back to what it was.
  void SetQuiet(bool on);
};

// Makes instances of one song from its kept bytes. Safe to call from any
// thread: it only reads what it was made with.
class ModuleMaker {
 public:
  ModuleMaker(std::shared_ptr<const std::vector<uint8_t>> bytes, RenderSettings settings,
              uint32_t rate)
      : bytes_(std::move(bytes)), settings_(settings), rate_(rate) {}
  // A new instance at the song's start, or null with the error text kept.
  std::unique_ptr<Module> Make() const;
  // Adopts an instance made elsewhere from the same bytes.
  std::unique_ptr<Module> Adopt(openmpt_module_ext* ext) const;
  uint32_t rate() const { return rate_; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  RenderSettings settings_;
  uint32_t rate_;
};

// A module straight from bytes, libopenmpt's error text kept on failure.
openmpt_module_ext* CreateModuleExt(const std::vector<uint8_t>& bytes);

}  // namespace audiolib::detail
