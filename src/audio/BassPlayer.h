// The player the main window owns: output device set-up, format plug-ins,
// two stream slots (one current), and the user's volume, mute and dim
// turned into the channel volume.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "audio/BassStream.h"
#include "platform/audiolib/AudioLib.h"

namespace audio {

enum driverID_e : int {
  kDriverNoSound = 0,
  kDriverMme = 1,
  kDriverAsio = 2,
  kDriverWasapi = 3,
};

struct BassDevice {
  std::wstring name;
};

struct BassDriver {
  driverID_e id = kDriverNoSound;
  std::wstring name;
  std::deque<BassDevice> devices;
};

// Plug-in identifiers; the file of each is "bass_" + the name below.
using pluginID_t = int;
enum : pluginID_t {
  kPluginAac = 1,
  kPluginAc3 = 2,
  kPluginAlac = 3,
  kPluginApe = 4,
  kPluginFlac = 6,
  kPluginMpc = 8,
  kPluginWma = 10,
  kPluginWv = 11,
  kPluginOpus = 12,
  kPluginSpx = 13,
  kPluginTta = 14,
};

using BassPluginMap = std::map<pluginID_t, audiolib::Handle>;
using BassCTypeMap = std::map<uint32_t, audiolib::Handle>;

class BassPlayer {
 public:
  static constexpr float kDefaultVolume = 0.75f;
  static constexpr int kDefaultRate = 44100;
  static constexpr int kDefaultChannels = 2;

  BassPlayer();
  ~BassPlayer();
  BassPlayer(const BassPlayer&) = delete;
  BassPlayer& operator=(const BassPlayer&) = delete;

  // Library options, in a fixed order. The owner is kept but unused.
  bool Setup(void* owner);
  // Opens the output device (-1 the default) and probes float output.
  // Streams that were playing are reopened at their position. The gapless
  // mixer mode is not supported: useMixer gives false and changes nothing.
  bool Init(int device, int rate, int channels, bool useMixer);
  // Frees the output; both slots are stopped first.
  void Free();

  // Loads the format plug-ins in their fixed order from baseFolder (the
  // executable's folder by default): "<base>/plugins/<name>.so", or, when
  // that file does not exist, "<base>/<name>.so". Returns how many loaded.
  int LoadPlugins();
  int LoadPlugins(const std::wstring& baseFolder);
  // A name containing "/" is taken as the path itself.
  bool LoadPlugin(pluginID_t id, const std::wstring& name, const std::wstring& baseFolder);
  void FreePlugins();
  const BassPluginMap& GetPlugins() const { return plugins_; }
  const BassCTypeMap& GetChannelTypes() const { return ctypes_; }

  void Stop();
  bool Pause();
  bool Resume(bool restart);
  void FreeStreams();
  BassStream* GetCurrentStream() const { return current_; }
  BassStream* GetNextStream() const { return next_; }
  BassStream* GetStream(int slot) const { return slots_[slot & 1].get(); }

  // ---- Volume ---------------------------------------------------------------
  float GetVolume() const;
  float GetMuteVolume() const;
  // Clamped to [0, 1]; a volume at or below 1e-6 counts as muted. Channels
  // are not touched: ApplyVolume does that. A NaN changes nothing, here, in
  // SetMuteVolume and in SetDimDecibels.
  void SetVolume(float value, bool relative);
  void SetMuteVolume(float value);
  void RememberMuteVolume() { muteVolume_ = volume_; }
  void RestoreMuteVolume();
  bool IsMuted() const { return muted_; }
  // < 0 toggles, > 0 mutes, 0 unmutes; true when the flag changed.
  bool SetMuted(int mode);
  // Clamped to [-150, 0] dB.
  void SetDimDecibels(float db);
  void ClearDim();
  bool IsDimmed() const { return dimGain_ < 1.0f; }
  float GetDimDecibels() const { return dimDb_; }
  float GetDimGain() const { return dimGain_; }
  // The channel volume for a user volume v: v squared (a perceptual
  // curve on the linear engine volume) times the dim gain; 0 when muted.
  float ComputeVolume(float v) const;
  float GetOutputVolume() const { return ComputeVolume(volume_); }
  // Moves every open channel to the output volume: a slide over ms, or at
  // once for ms <= 0 (replacing a slide in progress). Stops at the first
  // slot that fails and returns false.
  bool ApplyVolume(int ms);

  // ---- Device -----------------------------------------------------------------
  bool IsInitialised() const { return initialised_; }
  bool HasFloatOutput() const { return floatAvailable_; }
  int GetOutputRate() const { return rate_; }
  int GetOutputChannels() const { return channels_; }
  const audiolib::DeviceInfo& GetDeviceInfo() const { return deviceInfo_; }
  const std::map<driverID_e, BassDriver>& GetDrivers() const { return drivers_; }

 private:
  struct SavedStreamState {
    bool active = false;
    uint64_t position = 0;
    bool positionValid = false;
  };

  void CreateStreams();
  SavedStreamState SaveStreamState(const BassStream& stream) const;
  void RestoreStreamState(BassStream& stream, const SavedStreamState& saved);

  std::map<driverID_e, BassDriver> drivers_;
  std::unique_ptr<BassStream> slots_[2];
  bool slotFlag_ = false;
  BassStream* current_ = nullptr;
  BassStream* next_ = nullptr;
  void* owner_ = nullptr;
  // The gapless mode's fields. Nothing switches it on; they are kept so a
  // later mixer mode has its place.
  bool useMixer_ = false;
  audiolib::Handle mixer_ = 0;
  std::wstring nextPath_;
  int rate_ = kDefaultRate;
  int channels_ = kDefaultChannels;
  bool initialised_ = false;
  bool floatAvailable_ = false;
  float volume_ = kDefaultVolume;
  float muteVolume_ = kDefaultVolume;
  bool muted_ = false;
  float dimDb_ = 0.0f;
  float dimGain_ = 1.0f;
  BassPluginMap plugins_;
  BassCTypeMap ctypes_;
  audiolib::DeviceInfo deviceInfo_;
};

// 10^(dB/20).
float DecibelToGain(float db);

}  // namespace audio
