// The window's adapters between its owned objects: the fade sink over the
// action queue, the player as the painted controls see it, and the engine
// as the analyzer and the level meter read it.
#pragma once

#include "audio/BassPlayer.h"
#include "audio/FadeController.h"
#include "commands/Actions.h"
#include "controls/PlayerView.h"
#include "mainwin/MainForm.h"
#include "platform/audiolib/AudioLib.h"
#include "render/ChannelData.h"

namespace mainwin {

// Called on the engine's threads, under the channel lock: a short queue
// push and a posted wake-up, never a wait.
class TfrmMain::FadeSink : public audio::FadeActionSink {
 public:
  // Builds the item the way TfrmMain::QueueFrontAndRun does, with state 1, but only pushes it.
  // Nothing runs here, so no lock is taken beyond the queue's own.
  void PushFront(int actionType, const config::FlexibleParmMap& params) override {
    commands::ActItem item;
    item.id = actionType;
    item.params = params;
    item.state = 1;
    commands::GetPendingActions().Push(std::move(item), true);
  }
  // Kept apart from PushFront so the engine decides when the main form is prompted, for example
  // once after several pushes.
  void Wake() override { commands::PostActionWakeupToMainForm(); }
};

// Passes every call straight to the player, and turns SetMuted's bool into the player's 1 or 0.
class TfrmMain::PlayerViewAdapter : public controls::TPlayerView {
 public:
  explicit PlayerViewAdapter(audio::BassPlayer& player) : player_(player) {}
  float GetVolume() const override { return player_.GetVolume(); }
  float GetMuteVolume() const override { return player_.GetMuteVolume(); }
  bool IsMuted() const override { return player_.IsMuted(); }
  float GetDim() const override { return player_.GetDimGain(); }
  float GetOutputVolume() const override { return player_.GetOutputVolume(); }
  void SetVolume(float volume, bool relative) override { player_.SetVolume(volume, relative); }
  void ApplyVolume(int ms) override { player_.ApplyVolume(ms); }
  void SetMuteVolume(float volume) override { player_.SetMuteVolume(volume); }
  void SetMuted(bool muted) override { player_.SetMuted(muted ? 1 : 0); }
  bool StreamActive() const override {
    const audio::BassStream* stream = player_.GetCurrentStream();
    // No current stream counts as inactive.
    return stream && stream->IsActive();
  }
  bool StreamPosition(double& seconds) const override {
    const audio::BassStream* stream = player_.GetCurrentStream();
    uint64_t bytes = 0;
    // Fails without a stream, a channel or a position. The byte position is then turned into
    // seconds on that stream's channel.
    if (!stream || !stream->HasChannel() || !stream->GetPosition(bytes)) return false;
    seconds = audiolib::ChannelBytes2Seconds(stream->GetChannel(), bytes);
    // A negative conversion is reported as failure, even though seconds has already been written.
    return seconds >= 0.0;
  }
  double StreamLength() const override {
    const audio::BassStream* stream = player_.GetCurrentStream();
    // No stream gives a length of 0.0, not a failure.
    return stream ? stream->GetLengthSeconds() : 0.0;
  }

 private:
  audio::BassPlayer& player_;
};

class TfrmMain::ChannelSource : public render::ChannelDataSource {
 public:
  // Handle 0 is refused here before any engine call, as in every method of this class.
  bool IsActive(Handle channel) const override {
    return channel != 0 && audiolib::ChannelIsActive(channel) != 0;
  }
  bool GetInfo(Handle channel, Info& info) const override {
    audiolib::ChannelInfo engine;
    if (channel == 0 || !audiolib::ChannelGetInfo(channel, engine)) return false;
    // The engine's frequency and channel count are narrowed to int for the renderer.
    info.frequency = static_cast<int>(engine.freq);
    info.channels = static_cast<int>(engine.chans);
    return true;
  }
  std::int64_t GetData(Handle channel, void* buffer, std::uint32_t length) override {
    if (channel == 0) return -1;
    const uint32_t got = audiolib::ChannelGetData(channel, buffer, length);
    // The engine's 0xFFFFFFFF return becomes -1. Any other count is widened to the signed result,
    // so 0 stays a valid empty read.
    return got == 0xFFFFFFFFu ? -1 : static_cast<std::int64_t>(got);
  }
  std::uint64_t SecondsToBytes(Handle channel, double seconds) const override {
    // Handle 0 gives 0 bytes and skips the engine.
    return channel == 0 ? 0 : audiolib::ChannelSeconds2Bytes(channel, seconds);
  }
};

}  // namespace mainwin
