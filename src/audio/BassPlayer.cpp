#include "audio/BassPlayer.h"

#include <algorithm>
#include <cmath>

#include "core/Paths.h"

namespace audio {

using namespace core;
using namespace audiolib;

namespace {

// ln(10) / 20: exp(dB x this) is 10^(dB / 20).
constexpr double kDbToNeper = 0.11512925464970228;
constexpr float kMuteThreshold = 1e-6f;

struct PluginEntry {
  pluginID_t id;
  const wchar_t* name;
};

// Load order. A channel type claimed by two plug-ins maps to the one loaded
// later.
const PluginEntry kPluginOrder[] = {
    {kPluginAac, L"bass_aac"},   {kPluginAlac, L"bass_alac"}, {kPluginApe, L"bass_ape"},
    {kPluginFlac, L"bass_flac"}, {kPluginWma, L"bass_wma"},   {kPluginWv, L"bass_wv"},
    {kPluginAc3, L"bass_ac3"},   {kPluginMpc, L"bass_mpc"},   {kPluginTta, L"bass_tta"},
    {kPluginOpus, L"bass_opus"}, {kPluginSpx, L"bass_spx"},
};

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

float DecibelToGain(float db) { return static_cast<float>(std::exp(db * kDbToNeper)); }

BassPlayer::BassPlayer() {
  drivers_[kDriverNoSound] = BassDriver{kDriverNoSound, L"No sound", {}};
  drivers_[kDriverMme] = BassDriver{kDriverMme, L"MME/DirectX", {}};
  drivers_[kDriverAsio] = BassDriver{kDriverAsio, L"ASIO", {}};
  drivers_[kDriverWasapi] = BassDriver{kDriverWasapi, L"WASAPI", {}};
  CreateStreams();
}

BassPlayer::~BassPlayer() {
  Free();
  // Streams go before the plug-ins they may decode with.
  current_ = next_ = nullptr;
  slots_[0].reset();
  slots_[1].reset();
  FreePlugins();
}

void BassPlayer::CreateStreams() {
  slots_[0] = std::make_unique<BassStream>(this, 0);
  slots_[1] = std::make_unique<BassStream>(this, 1);
  slotFlag_ = false;
  current_ = slots_[0].get();
  next_ = slots_[1].get();
}

bool BassPlayer::Setup(void* owner) {
  owner_ = owner;
  audiolib::SetConfig(audiolib::kConfigCurveVol, 0);
  audiolib::SetConfig(audiolib::kConfigFloatDsp, 1);
  audiolib::SetConfig(audiolib::kConfigUnicode, 1);
  audiolib::SetConfig(audiolib::kConfigDevDefault, 1);
  audiolib::SetConfigText(audiolib::kConfigNetAgent, L"Quorvel");
  audiolib::SetConfig(audiolib::kConfigUpdateThreads, 2);
  return true;
}

BassPlayer::SavedStreamState BassPlayer::SaveStreamState(const BassStream& stream) const {
  SavedStreamState s;
  if (stream.HasChannel() && stream.IsActive()) {
    s.active = true;
    const uint64_t pos = audiolib::ChannelGetPosition(stream.GetChannel(), audiolib::kPosByte);
    s.positionValid = pos != audiolib::kInvalidPos;
    s.position = s.positionValid ? pos : 0;
  }
  return s;
}

void BassPlayer::RestoreStreamState(BassStream& stream, const SavedStreamState& saved) {
  if (!saved.active) return;
  if (!stream.Reopen()) return;
  if (saved.positionValid && saved.position != 0 &&
      audiolib::ChannelSetPosition(stream.GetChannel(), saved.position, audiolib::kPosByte)) {
    stream.Play(false);
  } else {
    stream.Play(true);
  }
}

bool BassPlayer::Init(int device, int rate, int channels, bool useMixer) {
  // The gapless mixer mode is not built; refuse it before touching anything.
  if (useMixer) return false;
  rate_ = rate;
  channels_ = channels;
  useMixer_ = false;
  const SavedStreamState saved[2] = {SaveStreamState(*slots_[0]), SaveStreamState(*slots_[1])};
  if (initialised_) Free();
  device = std::clamp(device, -1, 128);
  channels_ = std::clamp(channels_, 1, 128);
  const uint32_t outRate = rate_ > 0 ? static_cast<uint32_t>(rate_) : 0;
  if (!audiolib::Init(device, outRate, 0, owner_)) {
    Free();
    initialised_ = false;
    return false;
  }
  deviceInfo_ = audiolib::DeviceInfo{};
  audiolib::GetInfo(deviceInfo_);
  const audiolib::Handle probe =
      audiolib::StreamCreate(outRate, static_cast<uint32_t>(channels_), audiolib::kFloat);
  floatAvailable_ = probe != 0;
  if (probe != 0) audiolib::StreamFree(probe);
  RestoreStreamState(*slots_[0], saved[0]);
  RestoreStreamState(*slots_[1], saved[1]);
  initialised_ = true;
  return true;
}

void BassPlayer::Free() {
  Stop();
  // The engine frees the calling thread's current device. When this player
  // opened nothing, that would be someone else's (the no-sound device the
  // main window decodes with), so leave it alone.
  if (initialised_) audiolib::Free();
  initialised_ = false;
}

int BassPlayer::LoadPlugins() { return LoadPlugins(GetAppPath(L"")); }

int BassPlayer::LoadPlugins(const std::wstring& baseFolder) {
  FreePlugins();
  int loaded = 0;
  for (const PluginEntry& p : kPluginOrder) {
    if (LoadPlugin(p.id, p.name, baseFolder)) ++loaded;
  }
  return loaded;
}

bool BassPlayer::LoadPlugin(pluginID_t id, const std::wstring& name,
                            const std::wstring& baseFolder) {
  std::wstring path;
  if (name.find(L'/') != std::wstring::npos) {
    path = name;
  } else {
    std::wstring base = baseFolder;
    EnsureTrailingSeparator(base);
    path = base + L"plugins/" + name + L".so";
    if (!IsFile(path)) path = base + name + L".so";
  }
  // The engine loads by absolute path only, so a relative base (or name)
  // simply fails here instead of searching the library path.
  const audiolib::Handle h = audiolib::PluginLoad(path, audiolib::kUnicode);
  if (h == 0) return false;
  audiolib::PluginInfo info;
  if (audiolib::PluginGetInfo(h, info)) {
    for (const audiolib::PluginFormat& f : info.formats) ctypes_[f.ctype] = h;
  }
  plugins_[id] = h;
  return true;
}

void BassPlayer::FreePlugins() {
  for (const auto& [id, h] : plugins_) audiolib::PluginFree(h);
  plugins_.clear();
  ctypes_.clear();
}

void BassPlayer::Stop() {
  if (slots_[0]) slots_[0]->Stop();
  if (slots_[1]) slots_[1]->Stop();
}

bool BassPlayer::Pause() { return current_ != nullptr && current_->Pause(); }

bool BassPlayer::Resume(bool restart) { return current_ != nullptr && current_->Resume(restart); }

void BassPlayer::FreeStreams() {
  slots_[0]->Free();
  slots_[1]->Free();
}

float BassPlayer::GetVolume() const { return Clamp01(volume_); }

float BassPlayer::GetMuteVolume() const { return Clamp01(muteVolume_); }

void BassPlayer::SetVolume(float value, bool relative) {
  // A NaN survives clamping and the engine refuses it, so one bad value
  // (a damaged setting, a parameter of a queued action) would leave every
  // later ApplyVolume failing. Keep the volume we have.
  if (std::isnan(value)) return;
  if (relative) value += volume_;
  volume_ = Clamp01(value);
  muted_ = volume_ <= kMuteThreshold;
}

void BassPlayer::SetMuteVolume(float value) {
  if (!std::isnan(value)) muteVolume_ = Clamp01(value);
}

void BassPlayer::RestoreMuteVolume() { volume_ = Clamp01(muteVolume_); }

bool BassPlayer::SetMuted(int mode) {
  const bool before = muted_;
  if (mode < 0) {
    muted_ = !muted_;
  } else {
    muted_ = mode > 0;
  }
  return muted_ != before;
}

void BassPlayer::SetDimDecibels(float db) {
  if (std::isnan(db)) return;
  dimDb_ = std::clamp(db, -150.0f, 0.0f);
  dimGain_ = DecibelToGain(dimDb_);
}

void BassPlayer::ClearDim() {
  dimDb_ = 0.0f;
  dimGain_ = 1.0f;
}

float BassPlayer::ComputeVolume(float v) const {
  if (muted_) return 0.0f;
  if (current_ != nullptr && current_->HasChannel() && current_->GetGainValue() != 0.0f) {
    v *= Clamp01(current_->GetGainFactor());
  }
  return Clamp01(v * v * dimGain_);
}

bool BassPlayer::ApplyVolume(int ms) {
  const float target = GetOutputVolume();
  for (const auto& slot : slots_) {
    if (!slot->HasChannel()) continue;
    const audiolib::Handle ch = slot->GetChannel();
    bool ok;
    if (ms > 0) {
      ok = audiolib::ChannelSlideAttribute(ch, audiolib::kAttribVol, target,
                                           static_cast<uint32_t>(ms));
    } else if (audiolib::ChannelIsSliding(ch, audiolib::kAttribVol)) {
      // A plain set would be overwritten by the running slide's next step.
      ok = audiolib::ChannelSlideAttribute(ch, audiolib::kAttribVol, target, 0);
    } else {
      ok = audiolib::ChannelSetAttribute(ch, audiolib::kAttribVol, target);
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace audio
