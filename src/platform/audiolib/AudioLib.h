// qva: the program's audio library. Decoding (FFmpeg, libopenmpt), output
// (SDL2 or a real-time null device) and the channel model the player, the
// scanners and the meters are written against.
//
// Conventions that hold for every call:
//  - Handles are 32-bit, 0 means failure, and a freed handle is never handed
//    out again for the life of the process.
//  - Lengths and positions count interleaved output samples of 2 bytes, or
//    4 bytes for a channel created with kFloat; all bits set means invalid.
//  - Every call sets the calling thread's error code (ErrorGetCode).
//  - Sync, DSP and effect procedures run on the library's threads unless a
//    comment says otherwise; they may call back into the library.
//
// Qt-free: only the standard library and plain C types cross this boundary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audiolib {

using Handle = uint32_t;

constexpr uint64_t kInvalidPos = ~uint64_t{0};
constexpr uint32_t kDataFailed = 0xFFFFFFFFu;

// Error codes. 0 and 9 are fixed by the callers (a play failing with 9 is
// retried once after Start); the rest are ours.
enum Error : int {
  kOk = 0,
  kErrMemory = 1,
  kErrFileOpen = 2,
  kErrDriver = 3,
  kErrHandle = 4,
  kErrFormat = 5,
  kErrPosition = 6,
  kErrInit = 7,
  kErrNotAvail = 8,
  kErrStart = 9,
  kErrAlready = 10,
  kErrIllegalType = 11,
  kErrIllegalParam = 12,
  kErrDevice = 13,
  kErrNoPlay = 14,
  kErrDecode = 15,
  kErrVersion = 16,
  kErrEnded = 17,
  kErrBusy = 18,  // a sync procedure asked for a lock its remover holds
  kErrUnknown = -1,
};

// Options (SetConfig / SetConfigText).
enum : uint32_t {
  kConfigCurveVol = 7,
  kConfigFloatDsp = 9,
  kConfigNetAgent = 16,
  kConfigUpdateThreads = 24,
  kConfigDevDefault = 36,
  kConfigUnicode = 42,
};

// Stream, music and sample flags.
enum : uint32_t {
  kSample8Bits = 0x1,
  kLoop = 0x4,
  kFloat = 0x100,
  kMusicRampS = 0x400,
  kMusicSurround = 0x800,
  kMusicSurround2 = 0x1000,
  kMusicPosReset = 0x8000,
  kPrescan = 0x20000,
  kMusicStopBack = 0x80000,
  kDecode = 0x200000,
  kMusicSinc = 0x800000,
  kUnicode = 0x80000000u,
};

// Channel types.
enum : uint32_t {
  kTypeSample = 1,
  kTypeStream = 0x10000,
  kTypeVorbis = 0x10002,
  kTypeMp1 = 0x10003,
  kTypeMp2 = 0x10004,
  kTypeMp3 = 0x10005,
  kTypeAiff = 0x10006,
  kTypeWma = 0x10300,
  kTypeWmaMp3 = 0x10301,
  kTypeWavPack = 0x10500,
  kTypeApe = 0x10700,
  kTypeFlac = 0x10900,
  kTypeOggFlac = 0x10901,
  kTypeMpc = 0x10A00,
  kTypeAac = 0x10B00,
  kTypeMp4 = 0x10B01,
  kTypeSpeex = 0x10C00,
  kTypeAlac = 0x10E00,
  kTypeTta = 0x10F00,
  kTypeAc3 = 0x11000,
  kTypeOpus = 0x11200,
  kTypeMusicMod = 0x20000,
  kTypeMusicMtm = 0x20001,
  kTypeMusicS3m = 0x20002,
  kTypeMusicXm = 0x20003,
  kTypeMusicIt = 0x20004,
  kTypeWave = 0x40000,  // | format tag
  kTypeWavePcm = 0x50001,
  kTypeWaveFloat = 0x50003,
};

// Attributes.
enum : uint32_t {
  kAttribFreq = 1,
  kAttribVol = 2,
  kAttribVbr = 6,
  kAttribMusicVolChan = 0x200,  // + channel
  kAttribOpusGain = 0x13001,
};

// Activity.
enum : uint32_t { kStopped = 0, kPlaying = 1, kStalled = 2, kPaused = 3 };

// Position and length modes.
enum : uint32_t { kPosByte = 0, kPosDecode = 0x10000000 };

// Sync types and their modifiers.
enum : uint32_t {
  kSyncPos = 0,
  kSyncMusicInst = 1,
  kSyncEnd = 2,
  kSyncSlide = 5,
  kSyncMixTime = 0x40000000,
  kSyncOneTime = 0x80000000u,
};

// Channel data requests.
enum : uint32_t {
  kDataFft256 = 0x80000000u,  // + k: 256 << k frames, 128 << k values
  kDataFloat = 0x40000000,
  kDataFftMaxK = 6,
};

enum : uint32_t { kFilePosCurrent = 0, kFilePosSize = 2 };
enum : uint32_t { kTagWaveFormat = 14 };
enum : uint32_t { kFxReverb = 8 };

struct DeviceInfo {
  uint32_t flags = 0;
  uint32_t latencyMs = 0;
  uint32_t minBufferMs = 0;
  uint32_t speakers = 0;
  uint32_t freq = 0;
  bool initialised = false;
};

struct ChannelInfo {
  uint32_t freq = 0;
  uint32_t chans = 0;
  uint32_t flags = 0;  // the creation flags, with the loop bit as set now
  uint32_t ctype = 0;
  uint32_t origres = 0;  // plain source bits; 0 for lossy codecs and music
  Handle plugin = 0;     // the plug-in that enabled the format, 0 built in
  Handle sample = 0;
  std::wstring filename;
};

// The wave-format record returned for kTagWaveFormat, little-endian layout
// of the WAV "fmt " chunk's first 18 bytes.
#pragma pack(push, 1)
struct WaveFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t cbSize;
};
#pragma pack(pop)

struct PluginFormat {
  uint32_t ctype = 0;
  std::string name;
  std::string exts;
};

struct PluginInfo {
  uint32_t version = 0;
  std::vector<PluginFormat> formats;
};

// Reverb parameters: input gain dB, reverb mix dB, reverb time ms, and the
// high-frequency reverb time ratio (0.001..0.999).
struct ReverbParams {
  float inGain = 0.0f;
  float reverbMix = 0.0f;
  float reverbTime = 1000.0f;
  float highFreqRtRatio = 0.001f;
};

// File procedures for StreamCreateFileUser. read returns the bytes read
// (0 at the end, kDataFailed on an error); seek returns success.
struct FileProcs {
  void (*close)(void* user);
  uint64_t (*length)(void* user);
  uint32_t (*read)(void* buffer, uint32_t length, void* user);
  bool (*seek)(uint64_t offset, void* user);
};

using SyncProc = void (*)(Handle sync, Handle channel, uint32_t data, void* user);
using DspProc = void (*)(Handle dsp, Handle channel, void* buffer, uint32_t length, void* user);

uint32_t GetVersion();
uint32_t MixerGetVersion();

// Starts loading the decoders (FFmpeg and what it needs) on a thread of
// their own and returns at once, so that they are ready by the first open.
// Every call that needs them waits for that load; without this call the
// first of them loads them. A later call does nothing.
bool PreloadDecoders();

bool SetConfig(uint32_t option, uint32_t value);
bool SetConfigText(uint32_t option, const std::wstring& value);

// device: 0 the null device, -1 the default output. rate 0 means 44100.
bool Init(int device, uint32_t rate, uint32_t flags, void* owner);
bool GetInfo(DeviceInfo& info);
bool Free();  // the calling thread's device
bool SetDevice(int device);
int GetDevice();
bool Start();
int ErrorGetCode();
// The text a library below gave with the calling thread's last error
// (FFmpeg, libopenmpt, SDL); empty when it gave none. For messages only.
std::string ErrorGetText();

Handle PluginLoad(const std::wstring& path, uint32_t flags);
bool PluginGetInfo(Handle plugin, PluginInfo& info);
bool PluginFree(Handle plugin);  // 0 frees all

// system: 0 unbuffered, 1 buffered (both read straight through the
// procedures). The close procedure runs exactly once per call: when the
// stream is freed, or before this returns 0.
Handle StreamCreateFileUser(uint32_t system, uint32_t flags, const FileProcs& procs, void* user);
// A stream without a procedure: silence, used to probe for float output.
Handle StreamCreate(uint32_t freq, uint32_t chans, uint32_t flags);
bool StreamFree(Handle stream);
uint64_t StreamGetFilePosition(Handle stream, uint32_t mode);

// freq: 0 plays at the device's rate; else the range Init accepts
// (1000..768000), kErrIllegalParam outside it. StreamCreate takes the same.
Handle MusicLoad(const std::wstring& path, uint64_t offset, uint32_t length, uint32_t flags,
                 uint32_t freq);
bool MusicFree(Handle music);

Handle SampleLoad(const void* memory, uint64_t offset, uint32_t length, uint32_t max,
                  uint32_t flags);
Handle SampleGetChannel(Handle sample, bool onlyNew);
bool SampleFree(Handle sample);

// What a file plays as, looked at without a device or a channel.
struct FileInfo {
  double seconds = 0;  // the length a channel of it has at its open; 0 unknown
  uint32_t freq = 0;
  uint32_t chans = 0;
  uint32_t kbps = 0;  // the average over the file's bytes; 0 for music
  uint32_t ctype = 0;
};
// A tracker module is told by libopenmpt's look at its head and described
// as MusicLoad with rate 0 would play it (44100 Hz, stereo, the song's
// duration: no pre-scan); anything else as StreamCreateFileUser would open
// it, through the same gate (the plug-ins loaded now), so a format that
// does not play here gives nothing. Regular files only. False with the
// error code when neither opens it; info is then all 0.
bool FileGetInfo(const std::wstring& path, FileInfo& info);

bool ChannelGetInfo(Handle channel, ChannelInfo& info);
const void* ChannelGetTags(Handle channel, uint32_t tags);
uint64_t ChannelGetLength(Handle channel, uint32_t mode);
uint64_t ChannelGetPosition(Handle channel, uint32_t mode);
bool ChannelSetPosition(Handle channel, uint64_t pos, uint32_t mode);
double ChannelBytes2Seconds(Handle channel, uint64_t pos);
uint64_t ChannelSeconds2Bytes(Handle channel, double seconds);
uint32_t ChannelIsActive(Handle channel);
bool ChannelPlay(Handle channel, bool restart);
bool ChannelPause(Handle channel);
bool ChannelStop(Handle channel);
// Changes the bits of mask to those of flags (only kLoop can change) and
// returns the channel's flags, or 0xFFFFFFFF on failure.
uint32_t ChannelFlags(Handle channel, uint32_t flags, uint32_t mask);
bool ChannelGetAttribute(Handle channel, uint32_t attrib, float* value);
bool ChannelSetAttribute(Handle channel, uint32_t attrib, float value);
bool ChannelSlideAttribute(Handle channel, uint32_t attrib, float value, uint32_t ms);
bool ChannelIsSliding(Handle channel, uint32_t attrib);
Handle ChannelSetSync(Handle channel, uint32_t type, uint64_t param, SyncProc proc, void* user);
// Once this returns, the sync's procedure is not running and never runs
// again, on any thread but the caller's own (a procedure may remove itself).
// A one-time sync that already fired is gone (false, kErrHandle), but if its
// procedure still runs, this waits for it too. Freeing a channel waits the
// same way for all of its syncs.
//
// A procedure that calls for the channel lock while the thread waiting for
// it holds that lock gets kErrBusy instead of a deadlock: the remover's lock
// stays whole, and the procedure, being removed, goes on without it.
bool ChannelRemoveSync(Handle channel, Handle sync);
Handle ChannelSetDSP(Handle channel, DspProc proc, void* user, int priority);
bool ChannelRemoveDSP(Handle channel, Handle dsp);
// Lock 1 holds the channel's decoding (its DSPs and mix-time syncs) until
// the same thread's Lock 0. Freeing the channel ends the caller's own holds.
bool ChannelLock(Handle channel, bool lock);
Handle ChannelSetFX(Handle channel, uint32_t type, int priority);
bool FXSetParameters(Handle fx, const void* params);
bool FXGetParameters(Handle fx, void* params);
bool ChannelRemoveFX(Handle channel, Handle fx);
// length: a byte count (with kDataFloat for floats) or kDataFft256 + k.
// Returns the bytes used, or kDataFailed.
uint32_t ChannelGetData(Handle channel, void* buffer, uint32_t length);

}  // namespace audiolib
