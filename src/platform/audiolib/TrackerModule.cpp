/*
 * Wraps one libopenmpt module for playing and for skipping ahead, and builds such modules from
 * kept bytes. Render always mixes aloud, while SkipChunk and SkipTo mix into a per-thread scratch
 * buffer and drop the result. During a long skip, SetQuiet sets every channel's volume to 0 and
 * saves the old volumes in loud_, then restores them for the final settle stretch. Volume changes
 * made while quiet go into loud_, so the restore applies them. ModuleMaker and Adopt give every
 * instance the same render settings and start it with looping off.
 */
#include "platform/audiolib/TrackerModule.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/audiolib/Internal.h"

namespace audiolib::detail {
namespace {

// Keeps libopenmpt's text of a failed load beside the error code; the
// load itself goes on as with openmpt_error_func_ignore.
int KeepOpenmptErrorText(int error, void*) {
  // The text is copied into the kept error text before libopenmpt's string is freed; a null text
  // leaves only the prefix.
  const char* text = openmpt_error_string(error);
  SetErrorText((std::string("libopenmpt: ") + (text != nullptr ? text : "")).c_str());
  openmpt_free_string(text);
  return OPENMPT_ERROR_FUNC_RESULT_NONE;
}

void ApplyRenderSettings(openmpt_module* mod, const RenderSettings& s) {
  openmpt_module_set_repeat_count(mod, 0);
  // sinc selects the 8-tap interpolation filter, otherwise 2 taps; a ramp strength of -1 keeps
  // libopenmpt's default ramping, and 0 turns ramping off.
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                  s.sinc ? 8 : 2);
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH,
                                  s.ramp ? -1 : 0);
}

}  // namespace

openmpt_module_ext* CreateModuleExt(const std::vector<uint8_t>& bytes) {
  return openmpt_module_ext_create_from_memory(bytes.data(), bytes.size(), &openmpt_log_func_silent,
                                               nullptr, &KeepOpenmptErrorText, nullptr, nullptr,
                                               nullptr, nullptr);
}

Module::Module(openmpt_module_ext* ext, uint32_t rate, bool quietSkips)
    : ext_(ext), mod_(openmpt_module_ext_get_module(ext)), rate_(rate), quietSkips_(quietSkips) {
  // A return of 0 means the interactive interface is unavailable; zeroing leaves null function
  // pointers, which turns quiet skips off below.
  if (openmpt_module_ext_get_interface(ext_, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &interactive_,
                                       sizeof interactive_) == 0) {
    std::memset(&interactive_, 0, sizeof interactive_);
  }
  if (!interactive_.set_channel_volume || !interactive_.get_channel_volume) quietSkips_ = false;
}

Module::~Module() { openmpt_module_ext_destroy(ext_); }

size_t Module::Render(float* out, size_t frames) {
  SetQuiet(false);
  return Mix(out, frames);
}

size_t Module::Mix(float* out, size_t frames) {
  size_t done = 0;
  while (done < frames) {
    // A read may return fewer frames than asked, so the loop continues; 0 marks the song's end.
    // The output offset is done*2 because the frames are interleaved stereo.
    size_t n = openmpt_module_read_interleaved_float_stereo(mod_, int32_t(rate_), frames - done,
                                                            out + done * 2);
    if (n == 0) break;
    done += n;
  }
  pos_ += done;
  if (done < frames) ended_ = true;
  return done;
}

bool Module::SkipChunk(uint64_t frame) {
  if (pos_ < frame && !ended_) {
    thread_local std::vector<float> scratch(kSkipChunk * 2);
    // For example, at 48000 Hz the settle is 12000 frames. A skip from 0 to 100000 stays quiet
    // until pos_ reaches 88000, and the last quiet chunk sets exactFrom_ to 100000. The last 12000
    // frames then render aloud.
    const uint64_t settle = uint64_t(rate_) * kSettleMs / 1000;
    const bool quiet = quietSkips_ && frame - pos_ > settle;
    SetQuiet(quiet);
    const uint64_t until = quiet ? frame - settle : frame;
    Mix(scratch.data(), size_t(std::min<uint64_t>(kSkipChunk, until - pos_)));
    if (quiet) exactFrom_ = pos_ + settle;
  }
  if (pos_ < frame && !ended_) return true;
  SetQuiet(false);
  // Short of the target only when the song ends first: then it is over,
  // and stands at the target.
  pos_ = std::max(pos_, frame);
  return false;
}

void Module::SetQuiet(bool on) {
  if (on == quiet_) return;
  // A negative channel count is treated as 0 channels.
  const int32_t channels = std::max(0, openmpt_module_get_num_channels(mod_));
  if (on) {
    loud_.resize(size_t(channels));
    for (int32_t ch = 0; ch < channels; ++ch) {
      loud_[size_t(ch)] = interactive_.get_channel_volume(ext_, ch);
      interactive_.set_channel_volume(ext_, ch, 0.0);
    }
  } else {
    // Only the channels whose volumes were saved get restored.
    for (int32_t ch = 0; ch < channels && size_t(ch) < loud_.size(); ++ch) {
      interactive_.set_channel_volume(ext_, ch, loud_[size_t(ch)]);
    }
  }
  quiet_ = on;
}

bool Module::SkipTo(uint64_t frame, const std::function<bool()>& keepGoing) {
  while (pos_ < frame && !ended_) {
    // keepGoing is checked before each chunk, so a stop can leave the module partway.
    if (keepGoing && !keepGoing()) return false;
    SkipChunk(frame);
  }
  pos_ = std::max(pos_, frame);
  return true;
}

void Module::Apply(const ModuleControls& controls) {
  SetLoop(controls.loop);
  for (size_t ch = 0; ch < controls.volumes.size(); ++ch) {
    if (controls.volumes[ch] >= 0) SetChannelVolume(uint32_t(ch), controls.volumes[ch]);
  }
}

void Module::SetLoop(bool on) { openmpt_module_set_repeat_count(mod_, on ? -1 : 0); }

void Module::SetChannelVolume(uint32_t channel, double volume) {
  // While quiet, a new volume goes into loud_, and SetQuiet(false) applies it when the skip ends.
  if (quiet_ && channel < loud_.size()) {
    loud_[channel] = volume;  // set once the skip is over
  } else if (interactive_.set_channel_volume) {
    interactive_.set_channel_volume(ext_, int32_t(channel), volume);
  }
}

double Module::ChannelVolume(uint32_t channel) const {
  if (quiet_ && channel < loud_.size()) return loud_[channel];
  return interactive_.get_channel_volume ? interactive_.get_channel_volume(ext_, int32_t(channel))
                                         : 1.0;
}

std::unique_ptr<Module> ModuleMaker::Make() const {
  // A failed load returns null; the error text was already kept by KeepOpenmptErrorText.
  openmpt_module_ext* ext = CreateModuleExt(*bytes_);
  if (!ext) return nullptr;
  return Adopt(ext);
}

std::unique_ptr<Module> ModuleMaker::Adopt(openmpt_module_ext* ext) const {
  // The new Module owns ext and destroys it in its destructor.
  auto m = std::make_unique<Module>(ext, rate_, settings_.quietSkips);
  ApplyRenderSettings(m->mod(), settings_);
  return m;
}

}  // namespace audiolib::detail
